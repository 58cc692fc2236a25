/*
 * Writes the closing state of a run as "summary: key=value" lines, one per figure. printSummary
 * gathers the numbers from the board, the console, the thermal model, both links and the fault
 * onset, and passes each to a line() overload chosen by its type. It only reads, so the figures
 * are those at the moment of the call.
 */
#include "simsummary.h"

#include "boardside.h"
#include "consoleside.h"
#include "plantfaults.h"
#include "ptylink.h"
#include "thermalmodel.h"

#include <QByteArray>
#include <QStringList>

namespace {

// The value's type picks the overload. A plain int would convert equally well to long long and to
// double and not compile, so it needs a cast first.
void line(std::FILE *out, const char *key, long long value)
{
    std::fprintf(out, "summary: %s=%lld\n", key, value);
}

// Rounds to one decimal: 61.27 prints as 61.3.
void line(std::FILE *out, const char *key, double value)
{
    std::fprintf(out, "summary: %s=%.1f\n", key, value);
}

// Joins the entries with commas and no spaces; an empty list leaves nothing after the equals sign.
// The temporary byte array lives until fprintf returns, so its pointer stays valid for the call.
void line(std::FILE *out, const char *key, const QStringList &values)
{
    std::fprintf(out, "summary: %s=%s\n", key,
                 values.join(QLatin1Char(',')).toLatin1().constData());
}

} // namespace

// Every pointer in parts is used without a test, so all must be set and their objects still alive.
void printSummary(std::FILE *out, const SimSummaryParts &parts)
{
    const BoardSide::Counters &board = parts.board->counters();
    const ConsoleSide::Counters &console = parts.console->counters();
    const ThermalModel &model = *parts.model;

    line(out, "wall-seconds", parts.wallSeconds);
    line(out, "plant-seconds", model.plantSeconds());

    line(out, "request-frames-accepted", board.requestFrames);
    line(out, "control-frames-accepted", board.controlFrames);
    line(out, "lift-frames-accepted", board.liftFrames);
    line(out, "frames-rejected", board.rejectedTotal());
    line(out, "rejected-unknown-cmd", board.rejectedUnknownCommand);
    line(out, "rejected-bad-length", board.rejectedBadLength);
    line(out, "rejected-bad-crc", board.rejectedBadCrc);
    line(out, "rejected-bad-head", board.rejectedBadHead);
    line(out, "rejected-bad-payload", board.rejectedBadPayload);
    line(out, "rejected-lift-y-without-x", board.rejectedYWithoutX);
    line(out, "rejected-lift-x-without-y", board.rejectedXWithoutY);
    line(out, "rejected-lift-direction-mismatch", board.rejectedDirectionMismatch);
    line(out, "garbage-bytes-skipped", board.garbageBytesSkipped);
    line(out, "lift-steps-up", board.liftStepsUp);
    line(out, "lift-steps-down", board.liftStepsDown);
    line(out, "lift-steps-blocked", board.liftStepsBlocked);
    line(out, "temperature-frames-valid", board.temperatureFramesValid);
    line(out, "temperature-frames-corrupted", board.temperatureFramesCorrupted);
    line(out, "garbage-bytes-sent", board.garbageBytesSent);
    line(out, "control-frames-ignored", board.controlFramesIgnored);
    line(out, "lift-frames-ignored", board.liftFramesIgnored);
    line(out, "temperature-frames-unasked", board.temperatureFramesUnasked);

    line(out, "console-lines-received", console.linesReceived);
    line(out, "poll-replies-sent", console.pollReplies);
    line(out, "stty-lines", console.sttyLines);
    line(out, "fru-lines", console.fruLines);
    line(out, "empty-lines", console.emptyLines);
    line(out, "not-found-replies-sent", console.notFoundReplies);
    line(out, "noise-lines-sent", console.noiseLines);
    line(out, "kernel-messages-sent", console.kernelMessages);
    line(out, "interrupts-received", console.interrupts);
    line(out, "login-attempts", console.loginAttempts);
    line(out, "most-lines-unanswered", console.mostLinesUnanswered);
    // Covers both links. Output still pending when a link closes joins its count only in close(),
    // so a summary printed earlier leaves those bytes out.
    line(out, "bytes-dropped", parts.bmcLink->bytesDropped() + parts.cpldLink->bytesDropped());

    line(out, "lift-position", static_cast<long long>(parts.board->liftPosition()));
    // The position in the list is the heater's index: "0,0,40" at the start means heater 2 runs at
    // 40. The fan list below works the same way.
    QStringList heaters;
    for (int i = 0; i < ThermalModel::kChannels; ++i)
        heaters.append(QString::number(model.heaterDuty(i)));
    line(out, "heater-duties", heaters);
    QStringList fans;
    for (int i = 0; i < ThermalModel::kFans; ++i)
        fans.append(QString::number(model.fanDuty(i)));
    line(out, "fan-duties", fans);
    line(out, "heaters-off-since", parts.board->heatersOffSince());
    line(out, "mean-temperature", model.meanTemperature());
    line(out, "sensor-temperature", model.sensorTemperature());
    line(out, "plant-max-temperature", model.highestTemperature());
    // Without a fault seconds() is infinity, so -1.0 is printed to keep the field an ordinary
    // number.
    line(out, "fault-onset-plant-seconds", parts.onset->began() ? parts.onset->seconds() : -1.0);
    line(out, "heaters-off-after-fault", parts.board->heatersOffAfterFault());
    // Output to a pipe or a file is buffered, so this hands the lines over now and not at some
    // later point of the exit.
    std::fflush(out);
}
