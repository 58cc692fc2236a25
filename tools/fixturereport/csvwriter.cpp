#include "csvwriter.h"

#include "channels.h"

#include <QFile>
#include <QSaveFile>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// A field is quoted when it holds a comma, a double quote or a line break; quotes double.
QByteArray field(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') ||
        bytes.contains('\r')) {
        bytes.replace('"', "\"\"");
        bytes = '"' + bytes + '"';
    }
    return bytes;
}

QByteArray headerRow()
{
    QByteArray row = "reading,time_s";
    for (const PanelChannel &c : panelChannels)
        row += ',' + field(QString::fromLatin1(c.name));
    return row + ",heater_duty,fan_duty,lift_position\r\n";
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

void appendRow(QByteArray &out, int number, const Reading &r)
{
    appendInteger(out, number);
    out += ',';
    if (!std::isnan(r.timeS))
        appendSeconds(out, r.timeS);
    for (const float t : r.temps) {
        out += ',';
        if (!std::isnan(t))
            appendTemperature(out, t);
    }
    out += ',' + field(r.heaterDuty) + ',' + field(r.fanDuty) + ',' + field(r.liftPosition);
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
    for (int i = 0; i < test.readings.size(); ++i) {
        appendRow(chunk, i + 1, test.readings[i]);
        if (chunk.size() >= flushAt) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
    return file.commit();
}
