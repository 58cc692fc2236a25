/*
 * Builds the heater checks' limits from built-in defaults and at most one ini file. One table ties
 * each key to its range and its member of SafetyLimits; loading, the log line and the default file
 * text all loop over it, so a new limit needs a member and a row. Loading takes the first
 * candidate that passes the owner and permission test, lays its accepted values over the defaults,
 * then checks the two temperature bounds against each other. Messages gather in logLines for the
 * caller to print.
 */
#include "safetylimits.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <unistd.h>

namespace {

const char group[] = "Safety";
const char prefix[] = "limits.ini: ";

// One limit: its key, what it means, its unit and the values it may take. Temperatures and
// duties are kept as they are; times are seconds in the file, milliseconds in memory.
struct Entry
{
    const char *key;
    const char *meaning;
    const char *unit;
    double lowest;
    double highest;
    // Exactly one of the two member pointers is set in a row; it picks both the type and the
    // scale. lowest and highest are in the file's unit, so seconds for times.
    double SafetyLimits::*degrees;
    qint64 SafetyLimits::*ms;
};

// Row order is the order of the file text and the log line. Some meanings run on into the next row
// (gain-min into gain-period, hysteresis into hysteresis-period), so such rows must stay together.
const Entry entries[] = {
    {"max-temperature", "any channel or the board's sensor at or above this trips", "°C", 30, 150,
     &SafetyLimits::maxTemperatureC, nullptr},
    {"min-temperature", "a control channel below this trips (a failed sensor)", "°C", -40, 40,
     &SafetyLimits::minTemperatureC, nullptr},
    {"max-rate", "a control channel changing faster than this per second trips", "°C/s", 0.1, 100,
     &SafetyLimits::maxRateCPerS, nullptr},
    {"rate-slack", "the change any two readings may show besides max-rate", "°C", 0, 50,
     &SafetyLimits::rateSlackC, nullptr},
    {"hard-duty", "a heater duty from this on heats hard", "%", 1, 100,
     &SafetyLimits::hardDutyPercent, nullptr},
    {"gain-min", "heating hard, the control temperature rises at least this much", "°C", 0.5, 50,
     &SafetyLimits::gainMinC, nullptr},
    {"gain-period", "within this time, or the check trips", "s", 5, 3600, nullptr,
     &SafetyLimits::gainPeriodMs},
    {"hysteresis", "at its stage, the control temperature more than this under it", "°C", 1, 50,
     &SafetyLimits::hysteresisC, nullptr},
    {"hysteresis-period", "for this time while heating hard trips", "s", 5, 3600, nullptr,
     &SafetyLimits::hysteresisPeriodMs},
    {"preheat-limit", "a pre-heat longer than this trips", "s", 60, 24 * 3600, nullptr,
     &SafetyLimits::preheatLimitMs},
    {"stale-period", "replies the same byte for byte this long are no readings", "s", 5, 3600,
     nullptr, &SafetyLimits::stalePeriodMs},
    {"stuck-period", "a control channel or the board's sensor unchanged this long trips", "s", 5,
     3600, nullptr, &SafetyLimits::stuckPeriodMs},
    {"stuck-follow", "if the other control channels moved this much meanwhile", "°C", 1, 50,
     &SafetyLimits::stuckFollowC, nullptr},
};

double valueOf(const SafetyLimits &limits, const Entry &entry)
{
    return entry.degrees ? limits.*entry.degrees : (limits.*entry.ms) / 1000.0;
}

// Seconds are rounded to whole milliseconds: 12.3456 becomes 12346.
void setValue(SafetyLimits &limits, const Entry &entry, double value)
{
    if (entry.degrees)
        limits.*entry.degrees = value;
    else
        limits.*entry.ms = qRound64(value * 1000);
}

QString number(double value)
{
    return QString::number(value, 'g', 10);
}

// Why a limits file may not be trusted, empty if it may: limits another user could change
// would let them switch the checks off.
QString distrust(const QString &path)
{
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    const uint me = ::getuid();
    // The folder is tested like the file, since whoever can write it could put another file under
    // the same name. Mode 0644 passes, 0664 does not.
    for (const QFileInfo &info : {file, folder}) {
        if (info.ownerId() != 0 && info.ownerId() != me)
            return QString("%1 belongs to %2").arg(info.absoluteFilePath(), info.owner());
        if (info.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther))
            return QString("%1 can be written by others").arg(info.absoluteFilePath());
    }
    return QString();
}

} // namespace

QStringList limitsFileCandidates(const QString &applicationDir)
{
    return {applicationDir + "/limits.ini", QStringLiteral("/etc/fixturepanel/limits.ini")};
}

// Files are not merged: a missing candidate is passed over silently, a refused one leaves a log
// line, and the next is tried. With none left the defaults stand.
LoadedLimits loadSafetyLimits(const QStringList &candidates)
{
    LoadedLimits loaded;
    for (const QString &path : candidates) {
        if (!QFileInfo(path).isFile())
            continue;
        const QString why = distrust(path);
        if (!why.isEmpty()) {
            loaded.logLines << QString("%1%2 not read: %3").arg(prefix, path, why);
            continue;
        }
        loaded.path = path;
        break;
    }
    if (!loaded.path.isEmpty()) {
        QSettings file(loaded.path, QSettings::IniFormat);
        if (file.status() != QSettings::NoError)
            loaded.logLines
                << QString("%1%2 cannot be read: defaults kept").arg(prefix, loaded.path);
        file.beginGroup(group);
        QStringList keys = file.childKeys();
        for (const Entry &entry : entries) {
            // What is left in keys after the loop is unknown. The key is taken out before its
            // value is checked, so that a bad value is not reported as an unknown key too.
            keys.removeAll(entry.key);
            if (!file.contains(entry.key))
                continue;
            // QSettings reads an unquoted comma as a list separator, so 9,5 arrives as a list of
            // two whose toString() is empty; it is logged as bad and the default stays.
            const QString text = file.value(entry.key).toString().trimmed();
            bool ok = false;
            const double value = text.toDouble(&ok);
            if (!ok || value < entry.lowest || value > entry.highest) {
                loaded.logLines << QString("%1bad %2 \"%3\" (%4 to %5 %6): default %7 stays")
                                       .arg(prefix, entry.key, text, number(entry.lowest),
                                            number(entry.highest), entry.unit,
                                            number(valueOf(loaded.limits, entry)));
                continue;
            }
            setValue(loaded.limits, entry, value);
        }
        for (const QString &key : keys)
            loaded.logLines << QString("%1unknown key %2/%3 ignored").arg(prefix, group, key);
        file.endGroup();
        // The two ranges overlap from 30 to 40, so min-temperature 40 and max-temperature 35 each
        // pass alone; the pair can be judged only after the loop. Both then return to 10 and 95.
        if (loaded.limits.minTemperatureC >= loaded.limits.maxTemperatureC) {
            const SafetyLimits defaults;
            loaded.logLines << QString("%1min-temperature %2 is not under max-temperature %3: "
                                       "defaults %4 and %5 stay")
                                   .arg(prefix, number(loaded.limits.minTemperatureC),
                                        number(loaded.limits.maxTemperatureC),
                                        number(defaults.minTemperatureC),
                                        number(defaults.maxTemperatureC));
            loaded.limits.minTemperatureC = defaults.minTemperatureC;
            loaded.limits.maxTemperatureC = defaults.maxTemperatureC;
        }
    }
    loaded.logLines << limitsLine(loaded.limits,
                                  loaded.path.isEmpty() ? QStringLiteral("defaults") : loaded.path);
    return loaded;
}

const LoadedLimits &panelSafetyLimits()
{
    // Loaded at the first call, by one thread even if several arrive together. The application
    // object must exist by then, for its folder; later edits of the file count only after a
    // restart.
    static const LoadedLimits loaded =
        loadSafetyLimits(limitsFileCandidates(QCoreApplication::applicationDirPath()));
    return loaded;
}

QString defaultLimitsText()
{
    const SafetyLimits defaults;
    QString text = QStringLiteral(
        "# Limits of fixturepanel's heater checks. A check that trips sends heaters 0 and fans\n"
        "# 100 to the board and holds them until the next start. A value outside its range is\n"
        "# logged and its default kept. Times are in seconds.\n");
    text += QString("[%1]\n").arg(group);
    // Values are written in the unit that loading expects: the default gain period of 60000 ms
    // comes out as gain-period=60.
    for (const Entry &entry : entries)
        text += QString("# %1 (%2, %3 to %4)\n%5=%6\n")
                    .arg(entry.meaning, entry.unit, number(entry.lowest), number(entry.highest),
                         entry.key, number(valueOf(defaults, entry)));
    return text;
}

QString limitsLine(const SafetyLimits &limits, const QString &from)
{
    QStringList parts;
    for (const Entry &entry : entries)
        parts << QString("%1 %2 %3").arg(entry.key, number(valueOf(limits, entry)), entry.unit);
    return QString("safety limits (%1): %2").arg(from, parts.join(", "));
}
