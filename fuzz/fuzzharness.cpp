#include "fuzzharness.h"

#include "fixturetraffic.h"
#include "logtexts.h"
#include "serialworker.h"
#include "stages.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

void fail(const char *what, const QString &detail = QString())
{
    std::fprintf(stderr, "fuzz check failed: %s %s\n", what, qPrintable(detail));
    std::abort();
}

void check(bool ok, const char *what, const QString &detail = QString())
{
    if (!ok)
        fail(what, detail);
}

// What the log and the signal told during one run.
struct Watch
{
    QByteArray pendingFrame; // a logged temperature frame waiting for its verdict
    int frames = 0;
    int readings = 0;
    int dutyLines = 0;
    int notSentLines = 0;
    // A heater check tripped: from then on no control step, only the safe state.
    bool tripped = false;
    QStringList loggedTemps;  // values of each "temps" line
    QStringList emittedTemps; // the same, as signalNewTemps carried them
    size_t cpldBytes = 0;
    int bmcHashes = 0;
    int stage = -1;
    bool quiet = false; // the lines of the reference run go unchecked
    QtMessageHandler previous = nullptr;
};

Watch *watch = nullptr;

// The temperature frame's verdict line must match its own CRC and sensor byte.
void checkVerdict(const QString &line)
{
    const QByteArray frame = watch->pendingFrame;
    watch->pendingFrame.clear();
    const auto *b = reinterpret_cast<const uint8_t *>(frame.constData());
    const bool crcOk = FixtureTraffic::crc16(b + 2, 31) == uint16_t(b[33] | (b[34] << 8));
    if (line == "CRC错误") {
        check(!crcOk, "CRC error logged for a frame whose CRC matches", frame.toHex());
        return;
    }
    check(crcOk, "sensor temperature logged for a frame whose CRC fails", frame.toHex());
    check(line == "sensor温度:" + QString::number(b[25]), "wrong sensor temperature", line);
}

void checkTemps(const QString &line)
{
    const QStringList parts = line.split(' ');
    check(parts.size() == 25 && parts[0] == "temps", "temps line not 24 values", line);
    for (int i = 1; i < parts.size(); ++i) {
        bool ok = false;
        const int v = parts[i].toInt(&ok);
        check(parts[i] == "nan" || (ok && v >= 0 && v <= 254), "channel value out of range", line);
    }
    watch->loggedTemps << parts.mid(1).join(' ');
    ++watch->readings;
}

void checkLine(const QString &line)
{
    static const QRegularExpression frameLine("^温度帧:[0-9a-f]{70}$");
    static const QRegularExpression bareNumber("^-?[0-9]+$");
    if (!watch->pendingFrame.isEmpty())
        return checkVerdict(line);
    static const QString frameHead = QStringLiteral("温度帧:");
    if (line.startsWith(frameHead)) {
        check(frameLine.match(line).hasMatch(), "frame line not 70 hex digits", line);
        const QByteArray frame = QByteArray::fromHex(line.mid(frameHead.size()).toLatin1());
        check(frame.startsWith("\xA5\x5A") && frame.at(4) == 0x10 && frame.at(5) == 0x1B,
              "logged frame is no temperature frame", line);
        watch->pendingFrame = frame;
        ++watch->frames;
        return;
    }
    if (line.startsWith("temps"))
        return checkTemps(line);
    if (line.startsWith("duty = ")) {
        const PanelStage *stage = stageOfRow(watch->stage);
        check(stage, "control step without a stage", line);
        check(!watch->tripped, "control step after a safety trip", line);
        check(!stage || stage->law != StageLaw::FansOnly || line.startsWith("duty = 0 fanDuty = "),
              "heater on in a fans-only stage", line);
        ++watch->dutyLines;
        return;
    }
    if (line.startsWith(logtext::safetyTrip)) {
        check(line.endsWith(": heaters off until the next start"), "safety trip line unended",
              line);
        check(!watch->tripped, "a second safety trip in one test", line);
        watch->tripped = true;
        return;
    }
    if (line == logtext::notSent + QStringLiteral("safe state (no CPLD port)")) {
        check(watch->tripped, "safe state without a trip or an outage", line);
        return;
    }
    if (line.startsWith(logtext::notSent)) {
        // The worker has no board link: every control step says its frame did not go out.
        check(line == logtext::notSent + QStringLiteral("control step (no CPLD port)"),
              "unexpected not-sent line", line);
        check(watch->notSentLines < watch->dutyLines, "not-sent line without a control step", line);
        ++watch->notSentLines;
        return;
    }
    // Without a poll timer the console gets nothing typed: only its login prompt is noted.
    if (line == logtext::consoleLogin)
        return;
    if (line.startsWith(logtext::startRequest)) {
        // The request names the stage it was given.
        const int row = watch->stage;
        const PanelStage *stage = stageOfRow(row);
        const QString expected = stage
                                     ? logtext::startRequest + QString(stage->name)
                                     : logtext::startRequest + QString(logtext::startRequestIndex) +
                                           QString::number(row);
        check(line == expected, "start request line names another stage", line);
        return;
    }
    // Each start request names the clock's zone after it.
    static const QRegularExpression zoneLine("^clock zone: [+-][0-9]{2}:[0-9]{2} \\S+$");
    if (line.startsWith(logtext::clockZone)) {
        check(zoneLine.match(line).hasMatch(), "clock zone line not offset and name", line);
        return;
    }
    check(bareNumber.match(line).hasMatch(), "unexpected log line", line);
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (type == QtDebugMsg && watch)
        return watch->quiet ? void() : checkLine(msg);
    if (watch && watch->previous)
        watch->previous(type, context, msg);
}

// The worker finds its position file through the application object; a replaying test
// brings its own.
void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "fixturepanel_fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// A vector as the "temps" line lists it, without the word.
QString readingText(const QVector<double> &values)
{
    QStringList shown;
    for (double v : values)
        shown << (std::isnan(v) ? "nan" : QString::number(v));
    return shown.join(' ');
}

// The readings that the console bytes give in one read, from a worker without a test, so that
// no control step runs.
QStringList readingsInOneRead(const QByteArray &console)
{
    QStringList shown;
    SerialWorker worker;
    worker.start();
    QObject::connect(&worker, &SerialWorker::signalNewTemps,
                     [&shown](const QVector<double> &values) { shown << readingText(values); });
    watch->quiet = true;
    worker.handleBmcBytes(console);
    watch->quiet = false;
    return shown;
}

// Past this many bytes without a prompt the collector drops old bytes, which depends on
// where the reads end.
constexpr int bmcBufferCap = 64 * 1024;

} // namespace

FuzzRun::FuzzRun(const uint8_t *data, size_t size)
{
    ensureApplication();
    watch = new Watch;
    watch->previous = qInstallMessageHandler(handler);
    if (size == 0)
        return;
    const uint8_t control = data[0];
    m_body = data + 1;
    m_bodySize = size - 1;
    m_readSize = control >> 2;
    // -1: no start request at all; the last, a row past the stage table.
    const int requests[] = {rowOfStage(40), rowOfStage(70), -1, panelStageCount};
    m_stage = requests[control & 3];
    watch->stage = m_stage;

    m_worker.reset(new SerialWorker);
    m_worker->start();
    if ((control & 3) != 2)
        m_worker->onStartTest(m_stage);
    QObject::connect(m_worker.get(), &SerialWorker::signalNewTemps,
                     [](const QVector<double> &values) {
                         check(values.size() == 24, "vector not 24 channels");
                         watch->emittedTemps << readingText(values);
                     });
}

FuzzRun::~FuzzRun()
{
    m_worker.reset();
    // Lets the stage switch's expired single shots go, so they do not pile up across inputs.
    QCoreApplication::processEvents();

    check(watch->pendingFrame.isEmpty(), "temperature frame without a verdict");
    check(size_t(watch->frames) * 35 <= watch->cpldBytes, "more frames than bytes");
    check(watch->emittedTemps == watch->loggedTemps, "emitted vectors differ from temps lines",
          watch->emittedTemps.join('|'));
    check(watch->readings <= watch->bmcHashes, "more readings than prompts");
    // Every reply is read as soon as its prompt is in: where the reads end changes nothing.
    if (m_readSize != 0 && m_bmcStream.size() <= bmcBufferCap)
        check(readingsInOneRead(m_bmcStream) == watch->emittedTemps,
              "readings depend on where the reads end", watch->emittedTemps.join('|'));
    check(watch->dutyLines <= watch->readings, "more control steps than readings");
    check(watch->notSentLines == watch->dutyLines, "a control step without its not-sent line");
    qInstallMessageHandler(watch->previous);
    delete watch;
    watch = nullptr;
}

template <typename Parse> void FuzzRun::feed(const uint8_t *data, size_t size, Parse parse)
{
    const size_t step = m_readSize ? m_readSize : size;
    for (size_t at = 0; at < size; at += step) {
        const size_t n = qMin(step, size - at);
        parse(QByteArray(reinterpret_cast<const char *>(data + at), int(n)));
    }
}

void FuzzRun::feedCpld(const uint8_t *data, size_t size)
{
    if (!m_worker)
        return;
    watch->cpldBytes += size;
    feed(data, size, [this](const QByteArray &bytes) { m_worker->handleCpldBytes(bytes); });
}

void FuzzRun::feedBmc(const uint8_t *data, size_t size)
{
    if (!m_worker)
        return;
    watch->bmcHashes += int(std::count(data, data + size, uint8_t('#')));
    m_bmcStream.append(reinterpret_cast<const char *>(data), int(size));
    feed(data, size, [this](const QByteArray &bytes) { m_worker->handleBmcBytes(bytes); });
}
