/*
 * Turns the raw texts of the fault options into one PlantFaults value and works out from it when
 * the first timed fault is due. The small readers build on each other: a number, a number with a
 * start time, a channel list, then whole options, which also write the error message.
 * parsePlantFaults chains them so that the first failure ends the parse. An option that was not
 * given leaves its start time or threshold at infinity, and the two queries at the end rely on
 * that.
 */
#include "plantfaults.h"

#include <algorithm>

namespace {

// The error text in readChannelValues spells out "0 to 23", so the two have to change together.
constexpr int kChannels = 24;
// Upper limit for every start time, in plant seconds; 2e6 is about 23 days.
constexpr double kLongestRunS = 2e6;

// Both limits are inclusive, and *out is left untouched on failure, so a default held there
// survives.
bool readDouble(const QString &text, double low, double high, double *out)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || value < low || value > high)
        return false;
    *out = value;
    return true;
}

// "<value>[@<s>]": the value and the plant second it holds from (0 without "@").
bool readTimed(const QString &text, double low, double high, PlantFaults::Timed *out)
{
    // "60@300" gives value 60 from second 300, and plain "60" holds from 0. With "60@" the part
    // behind the sign is empty, which is no number, so the whole text is refused.
    const int at = text.indexOf(QLatin1Char('@'));
    const QString value = at < 0 ? text : text.left(at);
    out->fromSeconds = 0.0;
    return readDouble(value, low, high, &out->value) &&
           (at < 0 || readDouble(text.mid(at + 1), 0.0, kLongestRunS, &out->fromSeconds));
}

// "all", "3", "0-5", "0-5,7".
bool readChannels(const QString &text, QList<int> *out)
{
    // "all" counts only as the whole text; "all,3" goes on to the list below and fails there.
    if (text.trimmed() == QLatin1String("all")) {
        for (int i = 0; i < kChannels; ++i)
            out->append(i);
        return true;
    }
    const QStringList items = text.split(QLatin1Char(','));
    for (const QString &item : items) {
        // "0-5" splits into two ends and "7" into one, which then serves as both. "-3" splits into
        // an empty first end and is refused, as are "5-0" and "1-2-3".
        const QStringList ends = item.split(QLatin1Char('-'));
        bool firstOk = false;
        bool lastOk = false;
        const int first = ends.first().trimmed().toInt(&firstOk);
        const int last = ends.size() == 2 ? ends.last().trimmed().toInt(&lastOk) : first;
        if (ends.size() > 2 || !firstOk || (ends.size() == 2 && !lastOk) || first < 0 ||
            last >= kChannels || first > last)
            return false;
        // Items before a bad one have already been appended when the function fails, so the caller
        // must drop the list then.
        for (int i = first; i <= last; ++i)
            out->append(i);
    }
    return true;
}

// Each "<channels>=<value>[@<s>]" of a repeatable option.
bool readChannelValues(const QString &option, const QStringList &texts, double low, double high,
                       QMap<int, PlantFaults::Timed> *out, QString *error)
{
    for (const QString &text : texts) {
        const int equals = text.indexOf(QLatin1Char('='));
        QList<int> channels;
        PlantFaults::Timed timed;
        if (equals < 0 || !readChannels(text.left(equals), &channels) ||
            !readTimed(text.mid(equals + 1), low, high, &timed)) {
            *error = QStringLiteral("--%1: expected <channels>=<value>[@<plant s>] with channels "
                                    "0 to 23 and a value from %2 to %3, got '%4'")
                         .arg(option)
                         .arg(low)
                         .arg(high)
                         .arg(text);
            return false;
        }
        // insert() replaces an earlier entry, so the last mention of a channel wins: "0-5=60@300"
        // followed by "3=80" leaves channel 3 at 80 from second 0.
        for (const int channel : channels)
            out->insert(channel, timed);
    }
    return true;
}

bool readOptionalTimed(const QString &option, const QString &text, double low, double high,
                       double *value, double *fromSeconds, QString *error)
{
    // A null text means the option was not given, and the outputs keep their defaults. An empty
    // text that is not null is parsed, and refused.
    if (text.isNull())
        return true;
    // Read into a local first, so that value and start time change together or not at all.
    PlantFaults::Timed timed;
    if (!readTimed(text, low, high, &timed)) {
        *error = QStringLiteral("--%1: expected <value>[@<plant s>] with a value from %2 to %3, "
                                "got '%4'")
                     .arg(option)
                     .arg(low)
                     .arg(high)
                     .arg(text);
        return false;
    }
    *value = timed.value;
    *fromSeconds = timed.fromSeconds;
    return true;
}

bool readOptional(const QString &option, const QString &text, double low, double high, double *out,
                  QString *error)
{
    if (text.isNull() || readDouble(text, low, high, out))
        return true;
    *error = QStringLiteral("--%1: expected a number from %2 to %3, got '%4'")
                 .arg(option)
                 .arg(low)
                 .arg(high)
                 .arg(text);
    return false;
}

} // namespace

double PlantFaults::firstScheduledSeconds() const
{
    // freezeAboveCelsius stays out because it is a temperature and must not be compared with
    // seconds.
    double first = std::min({freezeAtSeconds, sensorStuckFromSeconds, sensorOffsetFromSeconds,
                             ignoreFramesFromSeconds, reportFromSeconds});
    for (const Timed &timed : stuckChannels)
        first = std::min(first, timed.fromSeconds);
    for (const Timed &timed : stuckHeaters)
        first = std::min(first, timed.fromSeconds);
    return first;
}

bool PlantFaults::any() const
{
    // A timed fault has a finite start, so it pulls the minimum below infinity; the freeze above a
    // temperature needs its own test.
    return firstScheduledSeconds() != never || freezeAboveCelsius != never;
}

// Writes *error only on failure and does not clear it, so the caller must pass an empty string to
// tell success by it.
PlantFaults parsePlantFaults(const PlantFaultOptions &options, QString *error)
{
    PlantFaults faults;
    // The readers deliver doubles while the field is an int, hence the detour. The conversion
    // drops a fraction: 250.7 becomes 250 ms.
    double reportEvery = 0.0;
    const bool valid =
        readChannelValues(QStringLiteral("stuck"), options.stuck, 0.0, 254.0, &faults.stuckChannels,
                          error) &&
        readChannelValues(QStringLiteral("heater-stuck"), options.heaterStuck, 0.0, 100.0,
                          &faults.stuckHeaters, error) &&
        readOptional(QStringLiteral("freeze-at"), options.freezeAt, 0.0, kLongestRunS,
                     &faults.freezeAtSeconds, error) &&
        readOptional(QStringLiteral("freeze-above"), options.freezeAbove, -40.0, 254.0,
                     &faults.freezeAboveCelsius, error) &&
        readOptionalTimed(QStringLiteral("sensor-stuck"), options.sensorStuck, 0.0, 254.0,
                          &faults.sensorStuckCelsius, &faults.sensorStuckFromSeconds, error) &&
        readOptionalTimed(QStringLiteral("sensor-offset"), options.sensorOffset, -100.0, 100.0,
                          &faults.sensorOffsetCelsius, &faults.sensorOffsetFromSeconds, error) &&
        readOptional(QStringLiteral("ignore-frames"), options.ignoreFrames, 0.0, kLongestRunS,
                     &faults.ignoreFramesFromSeconds, error) &&
        readOptionalTimed(QStringLiteral("report-every"), options.reportEvery, 10.0, 60000.0,
                          &reportEvery, &faults.reportFromSeconds, error);
    // Values read before the failure are thrown away, so the caller gets no half-filled set of
    // faults.
    if (!valid)
        return PlantFaults();
    faults.reportEveryMs = int(reportEvery);
    return faults;
}
