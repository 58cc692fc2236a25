/*
 * Turns the command line into a SimOptions value, an error text or a help text. Qt's parser splits
 * the arguments; the helpers then check each value's range and write it over the default already
 * in SimOptions, so an option left out changes nothing. Fault options go as raw text to
 * parsePlantFaults. The first problem found ends the parse, and nothing here prints or exits,
 * which leaves both to the caller.
 */
#include "simoptions.h"

#include <algorithm>

#include <QCommandLineParser>
#include <QDir>
#include <unistd.h>

namespace {

// Per user: a folder shared in /tmp would let only its first user start the simulator.
QString defaultLinkDirectory()
{
    // An empty variable is treated like a missing one.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return QDir(runtime).filePath(QStringLiteral("fixturesim"));
    // The user id keeps the names apart: user 1000 gets /tmp/fixturesim-1000.
    return QStringLiteral("/tmp/fixturesim-%1").arg(getuid());
}

// Returns true for an option that is not set and leaves *out alone, so the caller has to put the
// default there beforehand. The limits are inclusive, and *out is not written on failure.
bool readNumber(const QCommandLineParser &parser, const QString &name, double low, double high,
                double *out, QString *error)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const double value = parser.value(name).toDouble(&ok);
    if (!ok || value < low || value > high) {
        *error = QStringLiteral("--%1: expected a number from %2 to %3, got '%4'")
                     .arg(name)
                     .arg(low)
                     .arg(high)
                     .arg(parser.value(name));
        return false;
    }
    *out = value;
    return true;
}

// Same contract as readNumber, for whole numbers: "3.5" is refused, not rounded. It works in 64
// bits because the largest seed, 4294967295, does not fit an int; the caller narrows the result
// afterwards.
bool readInteger(const QCommandLineParser &parser, const QString &name, qint64 low, qint64 high,
                 qint64 *out, QString *error)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const qint64 value = parser.value(name).toLongLong(&ok);
    if (!ok || value < low || value > high) {
        *error = QStringLiteral("--%1: expected a whole number from %2 to %3, got '%4'")
                     .arg(name)
                     .arg(low)
                     .arg(high)
                     .arg(parser.value(name));
        return false;
    }
    *out = value;
    return true;
}

// Takes single indexes only; a range such as "0-5", which --stuck understands, is an error here.
// Repeated channels collapse in the set.
bool readChannelList(const QString &text, QSet<int> *out, QString *error)
{
    // Skipping empty parts makes the empty text of an unset option a valid empty list, and lets
    // "3,,5" pass as 3 and 5.
    for (const QString &item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int channel = item.trimmed().toInt(&ok);
        if (!ok || channel < 0 || channel > 23) {
            *error = QStringLiteral("--absent: '%1' is not a channel index 0 to 23").arg(item);
            return false;
        }
        out->insert(channel);
    }
    return true;
}

} // namespace

// The arguments must start with the program name, as QCommandLineParser expects. Check error and
// earlyExit before using the options: on an early return they can be partly filled or still at
// their defaults.
SimOptionsResult parseSimOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Stands in for the fixture's CPLD board and the server board's BMC console on two "
        "pseudo-terminals, with a thermal model of the memory channels."));
    const QCommandLineOption help = parser.addHelpOption();
    // An entry with a value name as its third part takes a value; one without is a plain switch.
    // Only "dir" has its default registered with the parser. The other defaults live in
    // SimOptions, so a default quoted in a help text must be kept in step by hand.
    parser.addOptions({
        {QStringLiteral("dir"), QStringLiteral("Folder for the links 'bmc' and 'cpld'."),
         QStringLiteral("path"), defaultLinkDirectory()},
        {QStringLiteral("ambient"), QStringLiteral("Ambient temperature in C (default 25)."),
         QStringLiteral("C")},
        {QStringLiteral("start"),
         QStringLiteral("Start temperature of channels and sensor (default: ambient)."),
         QStringLiteral("C")},
        {QStringLiteral("absent"),
         QStringLiteral("Comma-separated channels 0-23 that report no reading."),
         QStringLiteral("list")},
        {QStringLiteral("time-scale"),
         QStringLiteral("Plant runs N times faster than the wall clock."), QStringLiteral("N")},
        {QStringLiteral("seed"),
         QStringLiteral("Seed of channel spread, noise and faults (default 1)."),
         QStringLiteral("N")},
        {QStringLiteral("lift"), QStringLiteral("Start lift position 0-9 (default 0)."),
         QStringLiteral("N")},
        {QStringLiteral("garbage"),
         QStringLiteral("Send random bytes in front of temperature frames.")},
        {QStringLiteral("bad-crc"),
         QStringLiteral("Share 0-1 of temperature frames sent with a wrong CRC."),
         QStringLiteral("rate")},
        {QStringLiteral("split"), QStringLiteral("Write both links one byte at a time.")},
        {QStringLiteral("noise"),
         QStringLiteral("Hex-free kernel messages on the console between replies.")},
        {QStringLiteral("late"), QStringLiteral("Console answers every line this many ms late."),
         QStringLiteral("ms")},
        {QStringLiteral("escape-codes"),
         QStringLiteral("Console prints readline's and a coloured prompt's control sequences.")},
        {QStringLiteral("echo"), QStringLiteral("Console keeps its echo on after 'stty -echo'.")},
        {QStringLiteral("kernel-messages"),
         QStringLiteral("A timestamped kernel message inside every poll reply.")},
        {QStringLiteral("slow"),
         QStringLiteral("Console runs every command this many ms, one after the other."),
         QStringLiteral("ms")},
        {QStringLiteral("prompt"),
         QStringLiteral("The console's shell prompt (default 'root@bmc:~# ')."),
         QStringLiteral("text")},
        {QStringLiteral("board-serial"),
         QStringLiteral("The board serial in the console's FRU (default 'SIM0000001'; empty: "
                        "none)."),
         QStringLiteral("S")},
        {QStringLiteral("logout-after"),
         QStringLiteral("After this many seconds of plant time a login prompt replaces the "
                        "shell."),
         QStringLiteral("s")},
        {QStringLiteral("stall-after"),
         QStringLiteral("After this many seconds of plant time the console answers nothing."),
         QStringLiteral("s")},
        {QStringLiteral("stuck"),
         QStringLiteral("Channels read a fixed value from a plant time on (repeatable)."),
         QStringLiteral("channels=C[@s]")},
        {QStringLiteral("freeze-at"),
         QStringLiteral("From this plant second on every poll gets the same reply."),
         QStringLiteral("s")},
        {QStringLiteral("freeze-above"),
         QStringLiteral("Once channels 0-5 pass this mean, every poll gets the same reply."),
         QStringLiteral("C")},
        {QStringLiteral("sensor-stuck"),
         QStringLiteral("The board's sensor reads a fixed value from a plant time on."),
         QStringLiteral("C[@s]")},
        {QStringLiteral("sensor-offset"),
         QStringLiteral("The board's sensor reads this much off from a plant time on."),
         QStringLiteral("C[@s]")},
        {QStringLiteral("ignore-frames"),
         QStringLiteral("From this plant second on control and lift frames have no effect."),
         QStringLiteral("s")},
        {QStringLiteral("heater-stuck"),
         QStringLiteral("Heaters run at a fixed duty from a plant time on (repeatable)."),
         QStringLiteral("heaters=duty[@s]")},
        {QStringLiteral("report-every"),
         QStringLiteral("The board sends temperature frames unasked every N ms."),
         QStringLiteral("ms[@s]")},
        {QStringLiteral("duration"), QStringLiteral("Exit after this many seconds of wall time."),
         QStringLiteral("s")},
        {QStringLiteral("quiet"), QStringLiteral("Log warnings and the summary only.")},
        {QStringLiteral("verbose"), QStringLiteral("Log every frame and every poll.")},
    });

    SimOptionsResult result;
    // parse() reports a bad command line through its return value, where process() would print the
    // message and end the program itself.
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    // parse() does not act on --help, so it is handled here. Coming before the value checks, it
    // still works next to an unusable value such as "--lift 99"; an unknown option has already
    // failed above.
    if (parser.isSet(help)) {
        result.earlyExit = parser.helpText();
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.error =
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first());
        return result;
    }

    // References into result, so each early return below carries the error without copying it.
    SimOptions &options = result.options;
    QString &error = result.error;
    options.linkDirectory = parser.value(QStringLiteral("dir"));
    // Wide copies for readInteger, preloaded with the defaults so that an unset option comes back
    // unchanged.
    qint64 seed = options.seed;
    qint64 lift = options.liftPosition;
    qint64 late = options.lateMs;
    qint64 slow = options.slowMs;
    bool valid =
        readNumber(parser, QStringLiteral("ambient"), -40.0, 100.0, &options.ambient, &error);
    // Must stand between reading --ambient and reading --start, since it supplies the default of
    // the latter. "--ambient 30" alone starts at 30; with "--start 80" added, the start is 80.
    options.start = options.ambient;
    // The && chain stops at the first failure, so a later reader cannot overwrite its message. The
    // three times in seconds begin at 0.001 because 0 means "not used" in SimOptions: leaving the
    // option out is the way to get that, and typing 0 is an error.
    valid =
        valid &&
        readNumber(parser, QStringLiteral("start"), -40.0, 250.0, &options.start, &error) &&
        readNumber(parser, QStringLiteral("time-scale"), 0.01, 10000.0, &options.timeScale,
                   &error) &&
        readInteger(parser, QStringLiteral("seed"), 0, 0xFFFFFFFFLL, &seed, &error) &&
        readInteger(parser, QStringLiteral("lift"), 0, 9, &lift, &error) &&
        readNumber(parser, QStringLiteral("bad-crc"), 0.0, 1.0, &options.badCrcRate, &error) &&
        readInteger(parser, QStringLiteral("late"), 0, 60000, &late, &error) &&
        readInteger(parser, QStringLiteral("slow"), 0, 60000, &slow, &error) &&
        readNumber(parser, QStringLiteral("duration"), 0.001, 2e6, &options.durationSeconds,
                   &error) &&
        readNumber(parser, QStringLiteral("logout-after"), 0.001, 2e6, &options.logoutAfterSeconds,
                   &error) &&
        readNumber(parser, QStringLiteral("stall-after"), 0.001, 2e6, &options.stallAfterSeconds,
                   &error) &&
        readChannelList(parser.value(QStringLiteral("absent")), &options.absentChannels, &error);
    if (!valid)
        return result;
    PlantFaultOptions faults;
    // values() returns every occurrence of a repeatable option in the order given, which matters
    // because later entries replace earlier ones for the same channel.
    faults.stuck = parser.values(QStringLiteral("stuck"));
    faults.heaterStuck = parser.values(QStringLiteral("heater-stuck"));
    // Gives a null string for an option that is not set, the mark by which parsePlantFaults tells
    // "not given" from a text it has to read.
    const auto optional = [&parser](const char *name) {
        return parser.isSet(QLatin1String(name)) ? parser.value(QLatin1String(name)) : QString();
    };
    faults.freezeAt = optional("freeze-at");
    faults.freezeAbove = optional("freeze-above");
    faults.sensorStuck = optional("sensor-stuck");
    faults.sensorOffset = optional("sensor-offset");
    faults.ignoreFrames = optional("ignore-frames");
    faults.reportEvery = optional("report-every");
    options.faults = parsePlantFaults(faults, &error);
    // The error text is the only sign of failure here. The test works because error is still empty
    // when the call is made: every earlier failure has returned.
    if (!error.isEmpty())
        return result;
    // Tested with isSet() so that the default prompt from SimOptions stays when the option is
    // absent.
    if (parser.isSet(QStringLiteral("prompt"))) {
        const QString prompt = parser.value(QStringLiteral("prompt"));
        // A prompt has to be visible text on a single line, so an empty one is refused along with
        // line breaks.
        if (prompt.isEmpty() || prompt.contains(QLatin1Char('\r')) ||
            prompt.contains(QLatin1Char('\n'))) {
            error = QStringLiteral("--prompt: expected text on one line, got '%1'").arg(prompt);
            return result;
        }
        options.prompt = prompt.toUtf8();
    }
    // Unlike the prompt, an empty serial is accepted: it asks for a FRU without one, while leaving
    // the option out keeps the default serial.
    if (parser.isSet(QStringLiteral("board-serial"))) {
        const QString serial = parser.value(QStringLiteral("board-serial"));
        // The category covers tab, line breaks and escape. For an empty serial any_of finds
        // nothing, so it passes.
        if (std::any_of(serial.begin(), serial.end(),
                        [](QChar c) { return c.category() == QChar::Other_Control; })) {
            error = QStringLiteral("--board-serial: expected text without control characters, "
                                   "got '%1'")
                        .arg(serial);
            return result;
        }
        options.boardSerial = serial.toUtf8();
    }
    if (parser.isSet(QStringLiteral("quiet")) && parser.isSet(QStringLiteral("verbose"))) {
        error = QStringLiteral("--quiet and --verbose exclude each other");
        return result;
    }

    // The casts lose nothing, because readInteger has held each value to a range that fits: the
    // seed to 32 bits without sign, the lift to 0-9, both delays to 60000 ms.
    options.seed = static_cast<quint32>(seed);
    options.liftPosition = static_cast<int>(lift);
    options.lateMs = static_cast<int>(late);
    options.slowMs = static_cast<int>(slow);
    // Switches carry no value, so being present is all that counts and none of these can fail.
    options.escapeCodes = parser.isSet(QStringLiteral("escape-codes"));
    options.echo = parser.isSet(QStringLiteral("echo"));
    options.kernelMessages = parser.isSet(QStringLiteral("kernel-messages"));
    options.garbage = parser.isSet(QStringLiteral("garbage"));
    options.split = parser.isSet(QStringLiteral("split"));
    options.noise = parser.isSet(QStringLiteral("noise"));
    options.quiet = parser.isSet(QStringLiteral("quiet"));
    options.verbose = parser.isSet(QStringLiteral("verbose"));
    return result;
}
