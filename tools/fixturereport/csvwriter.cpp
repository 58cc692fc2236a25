#include "csvwriter.h"

#include "channels.h"

#include <QFile>
#include <QSaveFile>
#include <cmath>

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

void appendRow(QByteArray &out, int number, const Reading &r)
{
    out += QByteArray::number(number);
    out += ',';
    if (!std::isnan(r.timeS))
        out += QByteArray::number(r.timeS, 'f', 3);
    for (const float t : r.temps) {
        out += ',';
        if (!std::isnan(t))
            out += QByteArray::number(double(t), 'g', 9);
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
