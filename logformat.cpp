/*
 * Turns frames, readings, port failures, console text and the clock's zone into log text, keeping
 * no state between calls. The temperature and reading functions fill a stack buffer sized from the
 * prefix itself and pass it to qDebug through "%s", so its content is never read as a format. An
 * open failure is logged and also returned as a fault with the same detail, while the console and
 * clock functions only return their text.
 */
#include "logformat.h"

#include "cpldframes.h"
#include "logtexts.h"
#include "portlock.h"

#include <QDateTime>
#include <QDebug>
#include <QSerialPort>
#include <QTimeZone>
#include <cstdlib>
#include <cstring>

namespace logformat {

namespace {

// The console's last line in a fault: enough to tell the prompt it shows.
constexpr int shownLineLength = 80;

// A blank, then the whole degrees, or "nan" for 0xFF.
char *appendReading(char *out, uint8_t intPart)
{
    *out++ = ' ';
    if (intPart == 0xFF) {
        std::memcpy(out, "nan", 3);
        return out + 3;
    }
    if (intPart >= 100)
        *out++ = char('0' + intPart / 100);
    // The test looks at the whole value, so 105 keeps its middle zero (105 / 10 % 10 = 0), while 7
    // gives one digit.
    if (intPart >= 10)
        *out++ = char('0' + intPart / 10 % 10);
    *out++ = char('0' + intPart % 10);
    return out;
}

} // namespace

// The frame must hold cpld::temperatureFrameLength bytes; each becomes two digits, high nibble
// first, so 0x3A is written as 3a.
void logTemperatureFrame(const uint8_t *frame)
{
    static const char digits[] = "0123456789abcdef";
    // A reference keeps the array type, so sizeof counts the text's bytes and its terminator; a
    // pointer would give only its own size.
    const auto &prefix = logtext::temperatureFrame;
    char line[sizeof(prefix) + 2 * cpld::temperatureFrameLength];
    char *out = line + sizeof(prefix) - 1;
    std::memcpy(line, prefix, sizeof(prefix) - 1);
    for (int i = 0; i < cpld::temperatureFrameLength; ++i) {
        *out++ = digits[frame[i] >> 4];
        *out++ = digits[frame[i] & 0x0F];
    }
    *out = '\0';
    qDebug("%s", line);
}

void logSensorTemperature(int temperature)
{
    const auto &prefix = logtext::sensor;
    // Room for three digits besides the text and its terminator, which suits values from 0 to 999.
    char line[sizeof(prefix) + 3];
    std::memcpy(line, prefix, sizeof(prefix) - 1);
    char *out = line + sizeof(prefix) - 1;
    if (temperature >= 100)
        *out++ = char('0' + temperature / 100);
    if (temperature >= 10)
        *out++ = char('0' + temperature / 10 % 10);
    *out++ = char('0' + temperature % 10);
    *out = '\0';
    qDebug("%s", line);
}

void logReadings(const uint8_t (&intParts)[panelChannelCount])
{
    // A channel takes at most four characters, a blank and three digits; sizeof also counts the
    // literal's terminator, so this is an upper bound.
    char line[sizeof(logtext::temps) + panelChannelCount * sizeof(" 254")];
    std::memcpy(line, logtext::temps, sizeof(logtext::temps) - 1);
    char *end = line + sizeof(logtext::temps) - 1;
    for (const uint8_t intPart : intParts)
        end = appendReading(end, intPart);
    *end = '\0';
    qDebug("%s", line);
}

FixtureFault logOpenFailure(const char *line, const char *link, const QString &portname,
                            const QSerialPort &port, FixtureFault::Kind kind)
{
    QString detail = QString("%1: %2").arg(portname, port.errorString());
    // Qt names no lock file; a lock that another operator's dead panel left needs root.
    if (port.error() == QSerialPort::PermissionError) {
        const QString lock = portlock::holderAndRemedy(portlock::lockFilePath(portname));
        if (!lock.isEmpty())
            detail += ": " + lock;
    }
    qDebug() << line;
    qDebug().noquote() << QString("%1 %2").arg(link, detail);
    return FixtureFault{kind, true, 0, detail};
}

void logNotSent(const char *what, const QString &why)
{
    if (!why.isEmpty())
        qDebug().noquote().nospace() << logtext::notSent << what << " (" << why << ")";
}

QString shownLastLine(const QByteArray &text)
{
    int end = text.size();
    // Without a line break lastIndexOf gives -1, so the line starts at 0.
    int start = text.lastIndexOf('\n', end - 1) + 1;
    // Text that ends in a line break leaves an empty last line, so "login:\r\n" steps back to
    // "login:".
    if (text.mid(start).trimmed().isEmpty() && start > 0) {
        end = start - 1;
        start = text.lastIndexOf('\n', end - 1) + 1;
    }
    while (end > start && text[end - 1] == '\r')
        --end;
    // The tail is kept because a prompt stands at the end of its line. The limit counts bytes
    // before escaping, so the result can be longer.
    start = qMax(start, end - shownLineLength);
    QByteArray shown;
    for (int i = start; i < end; ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and be escaped as control
        // characters; as uint8_t they pass through as UTF-8.
        const auto c = uint8_t(text[i]);
        if (c < 0x20 || c == 0x7F)
            shown += "\\x" + QByteArray::number(c, 16).rightJustified(2, '0');
        else
            shown += char(c);
    }
    return QString::fromUtf8(shown);
}

QString clockZoneLine(int offsetFromUtcSeconds, const QByteArray &zoneName)
{
    // The sign is written separately, so the split needs the magnitude: -12600 s is 210 minutes,
    // shown as -03:30.
    const int minutes = std::abs(offsetFromUtcSeconds) / 60;
    return QString(logtext::clockZone) + (offsetFromUtcSeconds < 0 ? '-' : '+') +
           QString::asprintf("%02d:%02d ", minutes / 60, minutes % 60) +
           (zoneName.isEmpty() ? QStringLiteral("unknown") : QString::fromUtf8(zoneName));
}

QString clockZoneLine(const QDateTime &at)
{
    // The offset is the one in force at that moment, daylight saving time included.
    return clockZoneLine(at.toLocalTime().offsetFromUtc(), QTimeZone::systemTimeZoneId());
}

} // namespace logformat
