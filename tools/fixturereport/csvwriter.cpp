#include "csvwriter.h"

#include "channels.h"
#include "durationtext.h"
#include "logline.h"

#include <QDateTime>
#include <QSaveFile>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

QByteArray field(const QString &text)
{
    return csvField(text);
}

} // namespace

// A field is quoted when it holds a comma, a double quote or a line break; quotes double.
QByteArray csvField(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') ||
        bytes.contains('\r')) {
        bytes.replace('"', "\"\"");
        bytes = '"' + bytes + '"';
    }
    return bytes;
}

QByteArray csvTextField(const QString &text)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    return csvField(!text.isEmpty() && formulaStarts.contains(text.front()) ? '\'' + text : text);
}

namespace {

QByteArray headerRow()
{
    QByteArray row = "reading,timestamp,time_s";
    for (const PanelChannel &c : panelChannels)
        row += ',' + field(QString::fromLatin1(c.name));
    return row + ",heater_duty,fan_duty,lift_position,phase\r\n";
}

const char *phaseText(ReadingPhase phase)
{
    switch (phase) {
    case ReadingPhase::Preheat:
        return "preheat";
    case ReadingPhase::HeatersOff:
        return "heaters-off";
    case ReadingPhase::NotSent:
        return "not-sent";
    case ReadingPhase::Regulation:
        break;
    }
    return "regulation";
}

void appendInteger(QByteArray &out, long long value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, int(end - digits));
}

// Temperatures are whole degrees, and a day has 172,800 rows of 24: formatting them the
// general way would be most of the tool's time.
void appendTemperature(QByteArray &out, float t)
{
    if (t == std::trunc(t) && std::abs(t) < 1e9f)
        appendInteger(out, static_cast<long long>(t));
    else
        out += QByteArray::number(double(t), 'g', 9);
}

// Seconds with the milliseconds of the timestamps.
void appendSeconds(QByteArray &out, double seconds)
{
    const long long ms = std::llround(seconds * 1000);
    if (ms < 0)
        out += '-';
    appendInteger(out, std::llabs(ms) / 1000);
    char fraction[5];
    std::snprintf(fraction, sizeof fraction, ".%03lld", std::llabs(ms) % 1000);
    out += fraction;
}

// The moment of a reading as ISO 8601 with the offset from UTC of the clock the log was kept on.
// The date and time are formatted once a minute of the log: a day of readings would otherwise
// spend its time in Qt's formatting.
class Timestamps
{
public:
    explicit Timestamps(int offsetS) : m_offset(offsetText(offsetS).toLatin1()) {}
    void append(QByteArray &out, qint64 wallMs)
    {
        const qint64 minute = wallMs / 60000;
        if (minute != m_minute) {
            m_minute = minute;
            m_prefix = stampToDateTime(minute * 60000)
                           .toString(QStringLiteral("yyyy-MM-ddThh:mm:"))
                           .toLatin1();
        }
        const int ms = int(wallMs % 60000);
        char seconds[16];
        std::snprintf(seconds, sizeof seconds, "%02d.%03d", ms / 1000, ms % 1000);
        out += m_prefix;
        out += seconds;
        out += m_offset;
    }

private:
    qint64 m_minute = -1;
    QByteArray m_prefix;
    QByteArray m_offset;
};

void appendRow(QByteArray &out, int number, const Reading &r, Timestamps &timestamps)
{
    appendInteger(out, number);
    out += ',';
    if (r.wallMs >= 0)
        timestamps.append(out, r.wallMs);
    out += ',';
    if (!std::isnan(r.timeS))
        appendSeconds(out, r.timeS);
    for (const float t : r.temps) {
        out += ',';
        if (!std::isnan(t))
            appendTemperature(out, t);
    }
    out += ',' + field(r.heaterDuty) + ',' + field(r.fanDuty) + ',' + field(r.liftPosition);
    out += ',';
    out += phaseText(r.phase);
    out += "\r\n";
}

} // namespace

bool writeReadingsCsv(const TestRecord &test, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk = headerRow();
    constexpr int flushAt = 1 << 20;
    Timestamps timestamps(test.zone.offsetS);
    for (int i = 0; i < test.readings.size(); ++i) {
        appendRow(chunk, i + 1, test.readings[i], timestamps);
        if (chunk.size() >= flushAt) {
            if (file.write(chunk) != chunk.size())
                return false;
            chunk.clear();
        }
    }
    // Whatever write failed, commit fails too and leaves nothing under the name.
    return file.write(chunk) == chunk.size() && file.commit();
}
