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
    emit output(console::kPrompt);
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

void ConsoleSide::runLine(const QByteArray &line)
{
    ++m_counters.linesReceived;
    const QString command = QString::fromLatin1(line).simplified();
    if (command.isEmpty()) {
        ++m_counters.emptyLines;
        reply(console::kPrompt);
    } else if (command.compare(QLatin1String(console::kPollCommand), Qt::CaseInsensitive) == 0) {
        ++m_counters.pollReplies;
        qCDebug(lcBmc, "poll answered");
        reply(pollResponse() + console::kPrompt);
    } else if (command == QLatin1String("stty -echo") || command == QLatin1String("stty echo")) {
        ++m_counters.sttyLines;
        m_echo = command == QLatin1String("stty echo");
        qCInfo(lcBmc, "%s: echo %s", qPrintable(command), m_echo ? "on" : "off");
        reply(console::kPrompt);
    } else {
        ++m_counters.notFoundReplies;
        qCInfo(lcBmc, "unknown command: %s", qPrintable(command));
        reply(console::commandNotFound(command) + console::kPrompt);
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
    return console::formatRawResponse(console::encodeChannelBytes(readings));
}

void ConsoleSide::reply(const QByteArray &text)
{
    if (m_settings.lateMs <= 0) {
        emit output(text);
        return;
    }
    m_pendingReplies.enqueue({m_clock.elapsed() + m_settings.lateMs, text});
    if (!m_lateTimer->isActive())
        m_lateTimer->start(m_settings.lateMs);
}

void ConsoleSide::sendDueReplies()
{
    const qint64 now = m_clock.elapsed();
    while (!m_pendingReplies.isEmpty() && m_pendingReplies.head().dueMs <= now)
        emit output(m_pendingReplies.dequeue().text);
    if (!m_pendingReplies.isEmpty())
        m_lateTimer->start(static_cast<int>(m_pendingReplies.head().dueMs - now));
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
