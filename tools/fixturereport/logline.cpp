/*
 * Takes one line of the panel's log apart: timestamp, boot clock, then the message, which is
 * sorted into a PanelLine kind with its numbers and texts. parseLogLine() strips the two clocks,
 * lets todaysForm() rewrite an older wording and passes the result to classify(), which hands what
 * it does not know to classifyStateLine(). The parsers work on a pointer and a size and copy
 * little, so the texts in a LogLine point into the caller's buffer or into the one static string
 * of todaysForm(). Two statics hold state between lines, which ties parsing to one thread.
 */
#include "logline.h"

#include "logtexts.h"
#include "stages.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTextCodec>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr int stampLength = 23; // "YYYY-MM-DD hh:mm:ss.zzz"
constexpr qint64 msPerDay = 86400000;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int digits(const char *p, int n)
{
    // Checks nothing: the caller has made sure that these are n digits and that the number fits an
    // int.
    int v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 10 + (p[i] - '0');
    return v;
}

// Dates repeat from line to line; each is read once.
qint64 dayOf(const char *p)
{
    static char lastDate[10] = {};
    static qint64 lastDay = -1;
    // lastDay stays -1 until a date has been read, so the zeroed lastDate is not compared before
    // then. A date that is not valid leaves the remembered one in place.
    if (lastDay >= 0 && std::memcmp(p, lastDate, 10) == 0)
        return lastDay;
    const QDate date = QDate::fromString(QString::fromLatin1(p, 10), Qt::ISODate);
    if (!date.isValid())
        return -1;
    std::memcpy(lastDate, p, 10);
    lastDay = date.toJulianDay();
    return lastDay;
}

// The stamp as milliseconds counted from Julian day 0 in the log's own local time, with no time
// zone applied; stampToDateTime() turns it back. -1 when the line does not begin with a stamp.
qint64 parseStamp(const char *p, int size)
{
    // The stamp and its blank need 24 bytes. These cheap looks at fixed places turn away most
    // lines without a stamp before Qt has to parse anything.
    if (size < stampLength + 1 || p[stampLength] != ' ' || p[10] != ' ' || !isDigit(p[0]))
        return -1;
    const QTime time = QTime::fromString(QString::fromLatin1(p + 11, 12), Qt::ISODateWithMs);
    if (!time.isValid())
        return -1;
    const qint64 day = dayOf(p);
    if (day < 0)
        return -1;
    return day * msPerDay + time.msecsSinceStartOfDay();
}

// "%{time boot}" writes the seconds since boot as printf's "%6d.%03d": blanks in front of
// small numbers, then the number, then the pattern's blank.
qint64 parseBoot(const char *p, int size, int *length)
{
    int i = 0;
    while (i < size && p[i] == ' ')
        ++i;
    const int from = i;
    while (i < size && isDigit(p[i]))
        ++i;
    const int whole = i - from;
    // The size is tested before the bytes behind the number are looked at, so nothing past the
    // line's end is read. "    12.345 " has its point at i = 6 and gives 12345 ms and a length of
    // 11, the blank included. On -1 the length is left alone, and parseLogLine() counts on that.
    if (whole < 1 || whole > 10 || i + 5 > size || p[i] != '.' || !isDigit(p[i + 1]) ||
        !isDigit(p[i + 2]) || !isDigit(p[i + 3]) || p[i + 4] != ' ')
        return -1;
    qint64 seconds = 0;
    for (int k = from; k < from + whole; ++k)
        seconds = seconds * 10 + (p[k] - '0');
    *length = i + 5;
    return seconds * 1000 + digits(p + i + 1, 3);
}

bool startsWith(const char *p, int size, const char *prefix, int prefixSize)
{
    return size >= prefixSize && std::memcmp(p, prefix, prefixSize) == 0;
}

// N comes from the array and includes the closing zero, hence N - 1. It works for arrays and
// literals; a plain pointer has lost its length and needs the overload above.
template <int N> bool startsWith(const char *p, int size, const char (&prefix)[N])
{
    return startsWith(p, size, prefix, N - 1);
}

template <int N> bool equals(const char *p, int size, const char (&text)[N])
{
    return size == N - 1 && std::memcmp(p, text, N - 1) == 0;
}

template <int N> constexpr int length(const char (&)[N])
{
    return N - 1;
}

// A whole number, optionally negative, and nothing else.
bool parseInteger(const char *p, int size, int *value)
{
    const bool negative = size > 0 && p[0] == '-';
    const int from = negative ? 1 : 0;
    // At least one digit, so "-" alone is refused, and at most nine, so the value fits an int. On
    // failure *value is not touched.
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
    // NaN is a valid result here and stands for a reading without a value; it does not make the
    // line malformed.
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
    // Whole degrees take the short way; anything else, "nan" included, goes through the slower
    // general parser.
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
    // The loop also runs at pos == size, so a blank at the line's end leaves an empty last field,
    // which is refused, just like two blanks in a row. In "40 41" the fields end at 2 and 5, and
    // pos = 6 ends the loop.
    while (pos <= size) {
        const char *blank = static_cast<const char *>(std::memchr(p + pos, ' ', size - pos));
        const int end = blank ? int(blank - p) : size;
        // The count is tested first: a number too many is refused before it could be written
        // behind the last channel.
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
    const char *between = logtext::fanDuty;
    const int betweenSize = sizeof(logtext::fanDuty) - 1;
    // The first place where the text between the two duties stands splits the line. Both sides
    // must read as numbers but are kept as text, with the digits the panel wrote.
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
    // The byte after the prefix is looked at only when the line is longer than the prefix.
    return startsWith(p, size, prefix, prefixSize) && (size == prefixSize || p[prefixSize] == ' ');
}

// A start request's stage index: a stage's name ("40", "70") or "index=N".
bool parseStartRequest(const char *p, int size, int *index)
{
    // The result is the row in panelStages, not the temperature. The N of "index=N" is passed on
    // as written, so it can lie outside the table.
    for (int row = 0; row < panelStageCount; ++row) {
        const char *name = panelStages[row].name;
        if (size == int(std::strlen(name)) && std::memcmp(p, name, size) == 0) {
            *index = row;
            return true;
        }
    }
    return startsWith(p, size, logtext::startRequestIndex) &&
           parseInteger(p + sizeof(logtext::startRequestIndex) - 1,
                        size - int(sizeof(logtext::startRequestIndex) - 1), index);
}

// "<what> (<why>)" after the not-sent text.
bool parseNotSent(const char *p, int size, LogLine *line)
{
    const char *open = static_cast<const char *>(std::memchr(p, '(', size));
    // An empty rest has no "(" and so returns before p[size - 1] is read. "lift (no link)" gives
    // "lift" and "no link"; as only the last ")" is dropped, the reason may hold brackets of its
    // own.
    if (!open || open == p || open[-1] != ' ' || p[size - 1] != ')')
        return false;
    line->first = {p, int(open - p) - 1};
    line->second = {open + 1, int(p + size - open) - 2};
    return true;
}

// "+08:00 Asia/Shanghai": the offset as ±HH:MM, a blank, the zone's name.
bool parseClockZone(const char *p, int size, LogLine *line)
{
    // Seven bytes of offset and blank, and at least one of the zone's name.
    if (size < 8 || (p[0] != '+' && p[0] != '-') || !isDigit(p[1]) || !isDigit(p[2]) ||
        p[3] != ':' || !isDigit(p[4]) || !isDigit(p[5]) || p[6] != ' ')
        return false;
    const int hours = digits(p + 1, 2);
    const int minutes = digits(p + 4, 2);
    if (hours > 18 || minutes > 59)
        return false;
    // The sign applies to hours and minutes together: "-05:30" is -19800 s, "+08:00" is 28800 s.
    line->number = (p[0] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
    line->first = {p + 7, size - 7};
    return true;
}

// The lines on the panel's feedback, its console and its safe state.
void classifyStateLine(const char *p, int size, LogLine *line)
{
    using namespace logtext;
    struct Prefixed
    {
        const char *text;
        int size;
        PanelLine kind;
    };
    // Searched from the top, and the first prefix that fits wins: a text that begins with another
    // one of the table has to stand above it.
    static const Prefixed prefixed[] = {
        {noReading, length(noReading), PanelLine::NoReading},
        {readingsBack, length(readingsBack), PanelLine::ReadingsBack},
        {noBoardTemperature, length(noBoardTemperature), PanelLine::NoBoardTemperature},
        {boardTemperatureBack, length(boardTemperatureBack), PanelLine::BoardTemperatureBack},
        {consoleSlow, length(consoleSlow), PanelLine::ConsoleSlow},
        {noRootPrompt, length(noRootPrompt), PanelLine::NoRootPrompt},
        {boardFru, length(boardFru), PanelLine::BoardFru},
        {safetyTrip, length(safetyTrip), PanelLine::SafetyTrip},
    };
    // A line that fits nothing in this function keeps the kind it came with, so an unknown message
    // is not an error.
    if (equals(p, size, consoleLogin)) {
        line->kind = PanelLine::ConsoleLogin;
    } else if (equals(p, size, consoleInterrupt) || equals(p, size, consoleResync)) {
        line->kind = PanelLine::ConsoleInterrupt;
    } else if (equals(p, size, safeStop)) {
        line->kind = PanelLine::SafeStop;
    } else if (startsWith(p, size, clockZone)) {
        line->kind = parseClockZone(p + length(clockZone), size - length(clockZone), line)
                         ? PanelLine::ClockZone
                         : PanelLine::Malformed;
    } else if (startsWith(p, size, notSent)) {
        line->kind = parseNotSent(p + length(notSent), size - length(notSent), line)
                         ? PanelLine::NotSent
                         : PanelLine::Malformed;
    } else {
        for (const Prefixed &text : prefixed) {
            if (startsWith(p, size, text.text, text.size)) {
                line->kind = text.kind;
                line->first = {p + text.size, size - text.size};
                return;
            }
        }
    }
}

void classify(const char *p, int size, LogLine *line)
{
    using namespace logtext;
    PanelLine &kind = line->kind;
    // For a line whose beginning is known: if the rest does not parse it becomes Malformed, which
    // keeps a damaged line apart from one that is merely unknown.
    const auto well = [&kind](bool ok, PanelLine what) {
        kind = ok ? what : PanelLine::Malformed;
    };
    if (size == 0)
        return;
    // Unlike the kinds below, a position text without a whole number behind it is not Malformed;
    // it goes on to the later tests.
    if (startsWith(p, size, position) &&
        parseInteger(p + length(position), size - length(position), &line->number)) {
        kind = PanelLine::Position;
        line->first = {p + length(position), size - length(position)};
    } else if (startsWith(p, size, tick)) {
        // A tick counts from 1, so zero and negative numbers are Malformed.
        well(parseInteger(p + length(tick), size - length(tick), &line->number) && line->number > 0,
             PanelLine::Tick);
    } else if (startsWith(p, size, temps) && size > length(temps) && p[length(temps)] == ' ') {
        well(parseReading(p + length(temps) + 1, size - length(temps) - 1, line),
             PanelLine::Reading);
    } else if (startsWith(p, size, duty)) {
        well(parseDuties(p + length(duty), size - length(duty), line), PanelLine::Duties);
    } else if (startsWith(p, size, startRequest)) {
        well(
            parseStartRequest(p + length(startRequest), size - length(startRequest), &line->number),
            PanelLine::StartRequest);
    } else if (startsWith(p, size, panelStart)) {
        // Set before the check, so a Malformed start line carries its text in first as well.
        line->first = {p + length(panelStart), size - length(panelStart)};
        well(line->first.size > 0 && line->first.size <= 40 && isDigit(line->first.data[0]),
             PanelLine::PanelStart);
    } else if (startsWith(p, size, temperatureFrame)) {
        well(size - length(temperatureFrame) == 70 && isHexDigits(p + length(temperatureFrame), 70),
             PanelLine::TemperatureFrame);
    } else if (equals(p, size, crcError)) {
        kind = PanelLine::CrcError;
    } else if (startsWith(p, size, sensor)) {
        well(parseInteger(p + length(sensor), size - length(sensor), &line->number),
             PanelLine::Sensor);
    } else if (equals(p, size, bmcOpened)) {
        kind = PanelLine::BmcOpened;
    } else if (equals(p, size, bmcOpenFailed)) {
        kind = PanelLine::BmcOpenFailed;
    } else if (isHangUp(p, size, bmcHangUp, length(bmcHangUp))) {
        kind = PanelLine::BmcHangUp;
    } else if (startsWith(p, size, bmcLink) && size > length(bmcLink) &&
               p[length(bmcLink)] == ' ') {
        // Takes any line with the link's text and a blank, whatever follows. The exact texts and
        // the hang-up are therefore tested before it; the CPLD's tests below keep the same order.
        kind = PanelLine::BmcOpenError;
    } else if (equals(p, size, cpldOpened)) {
        kind = PanelLine::CpldOpened;
    } else if (equals(p, size, cpldOpenFailed)) {
        kind = PanelLine::CpldOpenFailed;
    } else if (isHangUp(p, size, cpldHangUp, length(cpldHangUp))) {
        kind = PanelLine::CpldHangUp;
    } else if (startsWith(p, size, cpldLink) && size > length(cpldLink) &&
               p[length(cpldLink)] == ' ') {
        kind = PanelLine::CpldOpenError;
    } else if (startsWith(p, size, positionSaveFailed)) {
        kind = PanelLine::PositionSaveFailed;
    } else if (startsWith(p, size, positionFileNote)) {
        kind = PanelLine::PositionFileNote;
    } else {
        // Last, because the tests above are the ones with a fixed place in the order; the rest are
        // looked up in classifyStateLine().
        classifyStateLine(p, size, line);
    }
}

// The line in today's form when it begins with an older form of a text; nullptr otherwise.
// The parsed line's texts point into it until the next line is parsed: the report reads one
// line at a time, on one thread. (Not thread_local: that would make the program need the
// dynamic loader by name, a library the package's Depends cannot name.)
const std::string *todaysForm(const char *p, int size, logtext::OlderForms olderForms)
{
    static std::string today;
    for (const logtext::OlderForm &form : olderForms) {
        const int olderSize = int(std::strlen(form.older));
        if (startsWith(p, size, form.older, olderSize)) {
            // Today's wording replaces the older one and the rest of the line is carried over
            // unchanged, so classify() needs to know one form of each text. The first older form
            // that fits is taken.
            today.assign(form.text);
            today.append(p + olderSize, size - olderSize);
            return &today;
        }
    }
    return nullptr;
}

} // namespace

LogLine parseLogLine(const char *data, int size, logtext::OlderForms olderForms)
{
    LogLine line;
    line.stampMs = parseStamp(data, size);
    if (line.stampMs >= 0) {
        data += stampLength + 1;
        size -= stampLength + 1;
        // Stays 0 when there is no boot clock, and the two lines below then move nothing. The boot
        // clock is looked for only behind a timestamp.
        int bootLength = 0;
        line.bootMs = parseBoot(data, size, &bootLength);
        data += bootLength;
        size -= bootLength;
    }
    // The message as the log has it, without the clocks. It is set before an older form is
    // rewritten, so it shows the original words even when the kind came from today's.
    line.message = {data, size};
    if (const std::string *today = todaysForm(data, size, olderForms))
        classify(today->data(), int(today->size()), &line);
    else
        classify(data, size, &line);
    return line;
}

bool isUtf8(const char *data, int size)
{
    // Most of the panel's lines are ASCII, which is UTF-8 as it stands.
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    if (std::all_of(p, p + size, [](unsigned char c) { return c < 0x80; }))
        return true;
    static QTextCodec *const utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state;
    utf8->toUnicode(data, size, &state);
    // A text cut off inside a character of several bytes has no invalid characters, only bytes
    // left over, so both counts must be zero.
    return state.invalidChars == 0 && state.remainingChars == 0;
}

// The reverse of parseStamp(): the quotient is the Julian day, the remainder the time of day. A
// negative stamp, the mark of a line without one, gives an invalid QDateTime.
QDateTime stampToDateTime(qint64 stampMs)
{
    if (stampMs < 0)
        return QDateTime();
    return QDateTime(QDate::fromJulianDay(stampMs / msPerDay),
                     QTime::fromMSecsSinceStartOfDay(int(stampMs % msPerDay)));
}
