#pragma once

#include <initializer_list>

// The texts of the panel's log lines that fixturereport reads back. The panel writes them and
// the report recognises them from this one list, so the two cannot drift apart.
namespace logtext {

// At start-up, before anything else: "fixturepanel <version>".
inline constexpr char panelStart[] = "fixturepanel ";
// On every start request: "开始测试 40", "开始测试 70", or "开始测试 index=N" for any other
// index of the stage box.
inline constexpr char startRequest[] = "开始测试 ";
inline constexpr char startRequestIndex[] = "index=";
// A pre-heat tick: "a = N".
inline constexpr char tick[] = "a = ";
// A reading: "temps" and the 24 channels, each after a blank.
inline constexpr char temps[] = "temps";
// A control step: "duty = X fanDuty = Y".
inline constexpr char duty[] = "duty = ";
inline constexpr char fanDuty[] = " fanDuty = ";
inline constexpr char temperatureFrame[] = "温度帧:";
inline constexpr char crcError[] = "CRC错误";
inline constexpr char sensor[] = "sensor温度:";
inline constexpr char bmcOpened[] = "bmc串口打开成功";
inline constexpr char bmcOpenFailed[] = "bmc串口打开失败";
inline constexpr char bmcHangUp[] = "bmc串口断开";
// After a failed open: the link, the device and Qt's error text.
inline constexpr char bmcLink[] = "bmc串口";
inline constexpr char cpldOpened[] = "cpld串口打开成功";
inline constexpr char cpldOpenFailed[] = "cpld串口打开失败";
inline constexpr char cpldHangUp[] = "cpld串口断开";
inline constexpr char cpldLink[] = "cpld串口";
// The lift position, at start-up and after every step: the bare number, "3", with no text
// before it.
inline constexpr char position[] = "";
inline constexpr char positionSaveFailed[] = "motor.ini保存失败:";
// What became of the position file: a link refused, a save waiting for another panel's lock.
inline constexpr char positionFileNote[] = "motor.ini: ";

// The panel without feedback, and back. Each outage logs its first line once, and its end once.
// Regulation: "no BMC reading for 10 s: heaters off", then "BMC readings back after 23.5 s".
inline constexpr char noReading[] = "no BMC reading for ";
inline constexpr char readingsBack[] = "BMC readings back after ";
// Pre-heat: "no board temperature for 10 s: heaters off", then
// "board temperature back after 12.0 s: full power".
inline constexpr char noBoardTemperature[] = "no board temperature for ";
inline constexpr char boardTemperatureBack[] = "board temperature back after ";
// What the console does: "BMC console slow: 3.1 s a reply"; the login prompt; no prompt for
// 10 s, so Ctrl-C is typed; no root prompt, with the console's last line.
inline constexpr char consoleSlow[] = "BMC console slow: ";
inline constexpr char consoleLogin[] = "BMC console asks for a login: polls stopped";
inline constexpr char consoleInterrupt[] = "no BMC prompt for 10 s: Ctrl-C";
inline constexpr char noRootPrompt[] = "BMC console gives no root prompt: ";
// The prompts showed that the console lost an answer: Ctrl-C sets its input and the count of
// polls straight.
inline constexpr char consoleResync[] = "lost BMC answer: Ctrl-C to resync the polls";
// The console repeats one reply byte for byte: "BMC replies unchanged for 30 s: no reading".
// Until a reply differs none is a reading, so the outage's safe state follows.
inline constexpr char staleReplies[] = "BMC replies unchanged for ";
// The window closed during a test: the board is left with its heaters off.
inline constexpr char safeStop[] = "closing during a test: heaters off, fans 100";
// A frame that could not reach the board, after the lines of its step:
// "not sent to the board: <what> (<why>)", what being "control step", "safe state" or
// "pre-heat tick".
inline constexpr char notSent[] = "not sent to the board: ";

// The clock the log's wall times are read on, at start-up (right after the first line) and on
// every start request: "clock zone: +08:00 Asia/Shanghai" (the offset from UTC as ±HH:MM, then
// the zone's IANA name, or "unknown").
inline constexpr char clockZone[] = "clock zone: ";
// The board under test, as the BMC's FRU names it, once at each BMC connect:
// "board FRU: serial <S>; part <P>; product <N>" (a field the FRU lacks as "-"; control
// characters dropped and ";" made "," in a value), or "board FRU: none (<why>)".
inline constexpr char boardFru[] = "board FRU: ";
inline constexpr char boardFruNone[] = "none (";
// A plausibility check tripped: "safety trip: <check>: <what it saw>: heaters off until the
// next start". The heaters stay off (latched) until the next start request.
inline constexpr char safetyTrip[] = "safety trip: ";

// A text of an earlier release that a text above replaced: the report reads a line that begins
// with the older form as one that begins with today's text, so the logs of that release stay
// readable. When a text above changes, its old form goes into olderForms, e.g.
// {tick, "a= "}.
struct OlderForm
{
    const char *text; // today's, one of the texts above
    const char *older;
};
using OlderForms = std::initializer_list<OlderForm>;
inline constexpr OlderForms olderForms = {};

} // namespace logtext
