#pragma once

#include "logtexts.h"
#include "testrecord.h"

#include <QtGlobal>
#include <array>

// What one line of the log says. A timestamped line starts with "YYYY-MM-DD hh:mm:ss.zzz ",
// optionally followed by the seconds since boot and a blank (what
// QT_MESSAGE_PATTERN='%{time yyyy-MM-dd hh:mm:ss.zzz} %{time boot} %{message}' writes); the
// rest is the message, which is one of the panel's lines or foreign.
enum class PanelLine {
    Foreign,
    PanelStart,   // "fixturepanel <version>", the panel's first line
    StartRequest, // "开始测试 40", "开始测试 70", "开始测试 index=N"
    // Looks like a line of the panel's, but its values do not parse (cut off, mixed up).
    Malformed,
    Position, // a bare integer: the loaded lift position or the result of a lift step
    Tick,     // "a = N"
    TemperatureFrame,
    CrcError,
    Sensor,
    Reading, // "temps v0 … v23"
    Duties,  // "duty = X fanDuty = Y"
    BmcOpened,
    BmcOpenFailed,
    BmcOpenError, // the device and Qt's error text after a failed open
    BmcHangUp,
    CpldOpened,
    CpldOpenFailed,
    CpldOpenError,
    CpldHangUp,
    PositionSaveFailed,
    PositionFileNote, // "motor.ini: …": a link refused, a save waiting for a lock
    // The panel without feedback holds the heaters off, and its end.
    NoReading,
    ReadingsBack,
    NoBoardTemperature,
    BoardTemperatureBack,
    ConsoleSlow,
    ConsoleLogin,
    ConsoleInterrupt,
    NoRootPrompt,
    SafeStop, // the window closed during a test
    // A frame that never reached the board; first: what ("control step", "safe state",
    // "pre-heat tick"), second: why.
    NotSent,
    // "clock zone: +08:00 Asia/Shanghai": number the offset from UTC in seconds, first the name.
    ClockZone,
    // "board FRU: …": first what follows the fixed text.
    BoardFru,
    // "safety trip: …": first what follows the fixed text.
    SafetyTrip,
};

struct TextSpan
{
    const char *data = nullptr;
    int size = 0;
};

struct LogLine
{
    // Milliseconds of the line's timestamp on a local clock without time zone (Julian day
    // times 86,400,000 plus the time of day); -1 without a timestamp.
    qint64 stampMs = -1;
    // Milliseconds since boot, as %{time boot} writes them (on a 32-bit count, which wraps
    // after 49.7 days); -1 without.
    qint64 bootMs = -1;
    PanelLine kind = PanelLine::Foreign;
    // The tick count, the position, the sensor temperature or a start request's stage index
    // (0 for "40", 1 for "70").
    int number = 0;
    // Reading: NaN where the log wrote "nan".
    std::array<float, recordChannelCount> temps;
    // Position: the number as written; Duties: both duties as written; PanelStart: the
    // version; NotSent: what and why; the console's and the outages' lines: what follows the
    // fixed text. They point into the line given to parseLogLine, or for a line in an older
    // form into today's form of it, which lasts until the next parseLogLine.
    TextSpan first;
    TextSpan second;
    // The message after the timestamps, as written.
    TextSpan message;
};

// A line in an older form of a text (logtexts.h) is read as the same line in today's form.
LogLine parseLogLine(const char *data, int size,
                     logtext::OlderForms olderForms = logtext::olderForms);

// Whether the bytes are valid UTF-8 (Qt's codec decides).
bool isUtf8(const char *data, int size);

// The timestamp of stampMs as a local date and time.
QDateTime stampToDateTime(qint64 stampMs);
