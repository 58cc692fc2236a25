#include "logline.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>
#include <cstring>

namespace {

constexpr int stampLength = 23; // "YYYY-MM-DD hh:mm:ss.zzz"
constexpr qint64 msPerDay = 86400000;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int digits(const char *p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 10 + (p[i] - '0');
    return v;
}

// Dates repeat from line to line; the day number is worked out once per date.
qint64 dayOf(const char *p)
{
    static char lastDate[10] = {};
    static qint64 lastDay = -1;
    if (lastDay >= 0 && std::memcmp(p, lastDate, 10) == 0)
        return lastDay;
    const QDate date(digits(p, 4), digits(p + 5, 2), digits(p + 8, 2));
    if (!date.isValid())
        return -1;
    std::memcpy(lastDate, p, 10);
    lastDay = date.toJulianDay();
    return lastDay;
}

qint64 parseStamp(const char *p, int size)
{
    if (size < stampLength + 1 || p[stampLength] != ' ')
        return -1;
    static const char shape[] = "dddd-dd-dd dd:dd:dd.ddd";
    for (int i = 0; i < stampLength; ++i) {
        if (shape[i] == 'd' ? !isDigit(p[i]) : p[i] != shape[i])
            return -1;
    }
    const int hour = digits(p + 11, 2), minute = digits(p + 14, 2), second = digits(p + 17, 2);
    if (hour > 23 || minute > 59 || second > 59)
        return -1;
    const qint64 day = dayOf(p);
    if (day < 0)
        return -1;
    return day * msPerDay + ((hour * 60 + minute) * 60 + second) * 1000 + digits(p + 20, 3);
}

bool startsWith(const char *p, int size, const char *prefix, int prefixSize)
{
    return size >= prefixSize && std::memcmp(p, prefix, prefixSize) == 0;
}

template <int N> bool startsWith(const char *p, int size, const char (&prefix)[N])
{
    return startsWith(p, size, prefix, N - 1);
}

template <int N> bool equals(const char *p, int size, const char (&text)[N])
{
    return size == N - 1 && std::memcmp(p, text, N - 1) == 0;
}

// A whole number, optionally negative, and nothing else.
bool parseInteger(const char *p, int size, int *value)
{
    const bool negative = size > 0 && p[0] == '-';
    const int from = negative ? 1 : 0;
    if (size - from < 1 || size - from > 9)
        return false;
    for (int i = from; i < size; ++i)
        if (!isDigit(p[i]))
            return false;
    *value = negative ? -digits(p + 1, size - 1) : digits(p, size);
    return true;
}

// A number as QDebug writes a double: digits, a point, an exponent, or nan/inf. Read in the C
// locale whatever the environment's, as the panel writes it.
bool parseNumber(const char *p, int size, double *value)
{
    if (size == 0 || size > 40)
        return false;
    if (equals(p, size, "nan")) {
        *value = qQNaN();
        return true;
    }
    bool ok = false;
    *value = QByteArray::fromRawData(p, size).toDouble(&ok);
    return ok || equals(p, size, "inf") || equals(p, size, "-inf");
}

bool looksNumeric(const char *p, int size)
{
    double ignored;
    return parseNumber(p, size, &ignored);
}

bool parseTemperature(const char *p, int size, float *value)
{
    int whole;
    if (parseInteger(p, size, &whole)) {
        *value = float(whole);
        return true;
    }
    double number;
    if (!parseNumber(p, size, &number))
        return false;
    *value = float(number);
    return true;
}

bool parseReading(const char *p, int size, LogLine *line)
{
    int channel = 0;
    int pos = 0;
    while (pos <= size) {
        const char *blank = static_cast<const char *>(std::memchr(p + pos, ' ', size - pos));
        const int end = blank ? int(blank - p) : size;
        if (channel == recordChannelCount ||
            !parseTemperature(p + pos, end - pos, &line->temps[channel]))
            return false;
        ++channel;
        pos = end + 1;
    }
    return channel == recordChannelCount;
}

bool parseDuties(const char *p, int size, LogLine *line)
{
    static const char between[] = " fanDuty = ";
    const int betweenSize = sizeof(between) - 1;
    for (int i = 0; i + betweenSize <= size; ++i) {
        if (std::memcmp(p + i, between, betweenSize) != 0)
            continue;
        line->first = {p, i};
        line->second = {p + i + betweenSize, size - i - betweenSize};
        return looksNumeric(line->first.data, line->first.size) &&
               looksNumeric(line->second.data, line->second.size);
    }
    return false;
}

bool isHexDigits(const char *p, int size)
{
    for (int i = 0; i < size; ++i) {
        const char c = p[i];
        if (!isDigit(c) && !(c >= 'a' && c <= 'f') && !(c >= 'A' && c <= 'F'))
            return false;
    }
    return true;
}

// A hang-up line: the prefix, then nothing or a blank and Qt's error text.
bool isHangUp(const char *p, int size, const char *prefix, int prefixSize)
{
    return startsWith(p, size, prefix, prefixSize) && (size == prefixSize || p[prefixSize] == ' ');
}

void classify(const char *p, int size, LogLine *line)
{
    PanelLine &kind = line->kind;
    const auto well = [&kind](bool ok, PanelLine what) {
        kind = ok ? what : PanelLine::Malformed;
    };
    if (size == 0)
        return;
    if (isDigit(p[0]) || (p[0] == '-' && size > 1 && isDigit(p[1]))) {
        if (parseInteger(p, size, &line->number)) {
            kind = PanelLine::Position;
            line->first = {p, size};
        }
    } else if (startsWith(p, size, "a = ")) {
        well(parseInteger(p + 4, size - 4, &line->number) && line->number > 0, PanelLine::Tick);
    } else if (startsWith(p, size, "temps ")) {
        well(parseReading(p + 6, size - 6, line), PanelLine::Reading);
    } else if (startsWith(p, size, "duty = ")) {
        well(parseDuties(p + 7, size - 7, line), PanelLine::Duties);
    } else if (startsWith(p, size, "温度帧:")) {
        const int prefix = sizeof("温度帧:") - 1;
        well(size - prefix == 70 && isHexDigits(p + prefix, 70), PanelLine::TemperatureFrame);
    } else if (equals(p, size, "CRC错误")) {
        kind = PanelLine::CrcError;
    } else if (startsWith(p, size, "sensor温度:")) {
        const int prefix = sizeof("sensor温度:") - 1;
        well(parseInteger(p + prefix, size - prefix, &line->number), PanelLine::Sensor);
    } else if (equals(p, size, "bmc串口打开成功")) {
        kind = PanelLine::BmcOpened;
    } else if (equals(p, size, "bmc串口打开失败")) {
        kind = PanelLine::BmcOpenFailed;
    } else if (isHangUp(p, size, "bmc串口断开", sizeof("bmc串口断开") - 1)) {
        kind = PanelLine::BmcHangUp;
    } else if (startsWith(p, size, "bmc串口 ")) {
        kind = PanelLine::BmcOpenError;
    } else if (equals(p, size, "cpld串口打开成功")) {
        kind = PanelLine::CpldOpened;
    } else if (equals(p, size, "cpld串口打开失败")) {
        kind = PanelLine::CpldOpenFailed;
    } else if (isHangUp(p, size, "cpld串口断开", sizeof("cpld串口断开") - 1)) {
        kind = PanelLine::CpldHangUp;
    } else if (startsWith(p, size, "cpld串口 ")) {
        kind = PanelLine::CpldOpenError;
    } else if (startsWith(p, size, "motor.ini保存失败:")) {
        kind = PanelLine::PositionSaveFailed;
    }
}

} // namespace

LogLine parseLogLine(const char *data, int size)
{
    LogLine line;
    line.stampMs = parseStamp(data, size);
    if (line.stampMs >= 0) {
        data += stampLength + 1;
        size -= stampLength + 1;
    }
    classify(data, size, &line);
    return line;
}

bool isUtf8(const char *data, int size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    int i = 0;
    while (i < size) {
        const unsigned char c = p[i];
        int follow;
        unsigned int lowest;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            follow = 1;
            lowest = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            follow = 2;
            lowest = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            follow = 3;
            lowest = 0x10000;
        } else {
            return false;
        }
        if (i + follow >= size)
            return false;
        unsigned int code = c & (0x3F >> follow);
        for (int k = 1; k <= follow; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += follow + 1;
    }
    return true;
}

QDateTime stampToDateTime(qint64 stampMs)
{
    if (stampMs < 0)
        return QDateTime();
    return QDateTime(QDate::fromJulianDay(stampMs / msPerDay),
                     QTime::fromMSecsSinceStartOfDay(int(stampMs % msPerDay)));
}
