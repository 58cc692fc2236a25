#include "consoleside.h"

#include "consolereply.h"
#include "simlog.h"
#include "thermalmodel.h"

#include <QTimer>

#include <limits>

namespace {

// Kernel messages come every few seconds, as on a chatty BMC.
constexpr int kNoiseMinMs = 2000;
constexpr int kNoiseMaxMs = 8000;

} // namespace

ConsoleSide::ConsoleSide(ThermalModel *model, const Settings &settings, QObject *parent)
    : QObject(parent), m_model(model), m_settings(settings), m_lateTimer(new QTimer(this)),
      m_noiseTimer(new QTimer(this)), m_random(settings.seed)
{
    m_clock.start();
    m_lateTimer->setSingleShot(true);
    m_lateTimer->setTimerType(Qt::PreciseTimer);
    connect(m_lateTimer, &QTimer::timeout, this, &ConsoleSide::sendDueReplies);
    m_noiseTimer->setSingleShot(true);
    connect(m_noiseTimer, &QTimer::timeout, this, &ConsoleSide::sendNoiseLine);
}

void ConsoleSide::start()
{
    emit output(prompt());
    if (m_settings.noise)
        scheduleNoise();
}

void ConsoleSide::receive(const QByteArray &bytes)
{
    QByteArray echo;
    for (const char c : bytes) {
        // CR LF from a terminal program is one line end, not two.
        if (c == '\n' && m_lastWasCr) {
            m_lastWasCr = false;
            continue;
        }
        m_lastWasCr = c == '\r';
        if (c != '\r' && c != '\n') {
            m_line.append(c);
            if (m_echo)
                echo.append(c);
            continue;
        }
        if (m_echo)
            echo.append("\r\n");
        if (!echo.isEmpty())
            emit output(echo);
        echo.clear();
        const QByteArray line = m_line;
        m_line.clear();
        runLine(line);
    }
    if (!echo.isEmpty())
        emit output(echo);
}

void ConsoleSide::stopAnswering()
{
    m_answering = false;
    m_pendingReplies.clear();
    m_lateTimer->stop();
    m_noiseTimer->stop();
}

void ConsoleSide::runLine(const QByteArray &line)
{
    ++m_counters.linesReceived;
    if (!m_answering)
        return;
    const QString command = QString::fromLatin1(line).simplified();
    if (command.isEmpty()) {
        ++m_counters.emptyLines;
        reply(prompt());
    } else if (command.compare(QLatin1String(console::kPollCommand), Qt::CaseInsensitive) == 0) {
        qCDebug(lcBmc, "poll answered");
        reply(pollResponse() + prompt(), true);
    } else if (command == QLatin1String("stty -echo") || command == QLatin1String("stty echo")) {
        ++m_counters.sttyLines;
        m_echo = command == QLatin1String("stty echo") || m_settings.echoStaysOn;
        qCInfo(lcBmc, "%s: echo %s", qPrintable(command), m_echo ? "on" : "off");
        reply(prompt());
    } else {
        ++m_counters.notFoundReplies;
        qCInfo(lcBmc, "unknown command: %s", qPrintable(command));
        reply(console::commandNotFound(command) + prompt());
    }
}

QByteArray ConsoleSide::pollResponse()
{
    QVector<double> readings;
    for (int channel = 0; channel < ThermalModel::kChannels; ++channel) {
        readings.append(m_settings.absentChannels.contains(channel)
                            ? std::numeric_limits<double>::quiet_NaN()
                            : m_model->readChannel(channel));
    }
    QByteArray text = console::formatRawResponse(console::encodeChannelBytes(readings));
    if (m_settings.kernelMessages) {
        // At a line boundary of the dump: before it, between two lines or after it.
        int at = 0;
        for (int lines = m_random.bounded(4); lines > 0; --lines)
            at = text.indexOf('\n', at) + 1;
        text.insert(at, console::kernelMessage(m_clock.elapsed(), int(m_counters.kernelMessages)));
        ++m_counters.kernelMessages;
    }
    return text;
}

QByteArray ConsoleSide::prompt() const
{
    return m_settings.escapeCodes ? console::kEscapedPrompt : console::kPrompt;
}

void ConsoleSide::reply(const QByteArray &text, bool poll)
{
    const qint64 now = m_clock.elapsed();
    // A slow shell runs one command at a time: a line typed meanwhile waits its turn.
    const qint64 startMs = qMax(now, m_busyUntilMs);
    m_busyUntilMs = startMs + m_settings.slowMs;
    const QByteArray lineRead = m_settings.escapeCodes ? console::kLineRead : "";
    const PendingReply pending{m_busyUntilMs + m_settings.lateMs, lineRead + text, poll};
    if (pending.dueMs <= now && m_pendingReplies.isEmpty()) {
        deliver(pending);
        return;
    }
    m_pendingReplies.enqueue(pending);
    if (!m_lateTimer->isActive())
        m_lateTimer->start(static_cast<int>(pending.dueMs - now));
}

void ConsoleSide::sendDueReplies()
{
    const qint64 now = m_clock.elapsed();
    while (!m_pendingReplies.isEmpty() && m_pendingReplies.head().dueMs <= now)
        deliver(m_pendingReplies.dequeue());
    if (!m_pendingReplies.isEmpty())
        m_lateTimer->start(static_cast<int>(m_pendingReplies.head().dueMs - now));
}

// A reply counts once it is on its way, so the summary never counts one that a shutdown
// dropped while --late held it back.
void ConsoleSide::deliver(const PendingReply &pending)
{
    if (pending.poll)
        ++m_counters.pollReplies;
    emit output(pending.text);
}

void ConsoleSide::sendNoiseLine()
{
    const QStringList &lines = console::noiseLines();
    const QString line = lines.at(m_random.bounded(lines.size()));
    ++m_counters.noiseLines;
    qCDebug(lcBmc, "noise: %s", qPrintable(line));
    emit output("\r\n" + line.toLatin1() + "\r\n");
    scheduleNoise();
}

void ConsoleSide::scheduleNoise()
{
    m_noiseTimer->start(m_random.bounded(kNoiseMinMs, kNoiseMaxMs));
}
