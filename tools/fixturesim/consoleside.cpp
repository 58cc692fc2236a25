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
constexpr char kInterrupt = '\x03';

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
    send(prompt());
    if (m_settings.noise)
        scheduleNoise();
}

void ConsoleSide::receive(const QByteArray &bytes)
{
    QByteArray echo;
    for (const char c : bytes) {
        if (c == kInterrupt) {
            send(echo);
            echo.clear();
            m_lastWasCr = false;
            interrupt();
            continue;
        }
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
        send(echo);
        echo.clear();
        const QByteArray line = m_line;
        m_line.clear();
        runLine(line);
    }
    send(echo);
}

void ConsoleSide::followPlantTime()
{
    const double now = m_model->plantSeconds();
    followFaults(now);
    if (m_settings.stallAfterS > 0.0 && now >= m_settings.stallAfterS && !m_stalled) {
        qCInfo(lcBmc, "console stalled at t=%.0f s: input is read and dropped", now);
        dropPendingReplies();
        m_noiseTimer->stop();
        m_stalled = true;
    }
    if (m_settings.logoutAfterS > 0.0 && now >= m_settings.logoutAfterS &&
        m_session == Session::Shell)
        logOut();
}

void ConsoleSide::followFaults(double now)
{
    const PlantFaults &faults = m_settings.faults;
    for (auto stuck = faults.stuckChannels.cbegin(); stuck != faults.stuckChannels.cend();
         ++stuck) {
        if (now >= stuck.value().fromSeconds && !m_stuckSeen.contains(stuck.key())) {
            m_stuckSeen.insert(stuck.key());
            qCInfo(lcBmc, "channel %d stuck at %.1f C from t=%.0f s", stuck.key(),
                   stuck.value().value, now);
            noteFault(now);
        }
    }
    if (m_freezeDue)
        return;
    double controlMean = 0.0;
    for (int channel = 0; channel < ThermalModel::kChannelsPerFan; ++channel)
        controlMean += m_model->channelTemperature(channel) / ThermalModel::kChannelsPerFan;
    if (now >= faults.freezeAtSeconds || controlMean > faults.freezeAboveCelsius) {
        m_freezeDue = true;
        qCInfo(lcBmc, "reply freezes at t=%.0f s, control channels at %.1f C", now, controlMean);
        noteFault(now);
    }
}

void ConsoleSide::noteFault(double now)
{
    if (m_settings.onset)
        m_settings.onset->note(now);
}

// A stalled console writes nothing at all, not even the terminal's echo.
void ConsoleSide::send(const QByteArray &bytes)
{
    if (!m_stalled && !bytes.isEmpty())
        emit output(bytes);
}

void ConsoleSide::stopAnswering()
{
    m_answering = false;
    dropPendingReplies();
    m_noiseTimer->stop();
}

void ConsoleSide::dropPendingReplies()
{
    m_pendingReplies.clear();
    m_lateTimer->stop();
    m_busyUntilMs = 0;
}

// The terminal's INTR: the line typed so far, the commands typed ahead and the one running
// are gone (the tty flushes its queues, the shell kills its child), and a fresh prompt comes.
void ConsoleSide::interrupt()
{
    ++m_counters.interrupts;
    m_line.clear();
    dropPendingReplies();
    if (!m_answering || m_stalled)
        return;
    qCInfo(lcBmc, "Ctrl-C");
    const QByteArray shown = m_echo ? "^C\r\n" : "\r\n";
    if (m_session == Session::Shell) {
        send(shown + prompt());
        return;
    }
    m_session = Session::Login;
    m_echo = true;
    send(shown + console::kLoginPrompt);
}

// The shell's idle timeout ends the session; getty brings up login, which sets the terminal
// back to echo.
void ConsoleSide::logOut()
{
    qCInfo(lcBmc, "shell logged out at t=%.0f s: login prompt", m_model->plantSeconds());
    dropPendingReplies();
    m_line.clear();
    m_session = Session::Login;
    m_echo = true;
    send(QByteArray("\r\n") + console::kAutoLogout + "\r\n\r\n" + console::kLoginPrompt);
}

void ConsoleSide::runLine(const QByteArray &line)
{
    ++m_counters.linesReceived;
    if (!m_answering || m_stalled)
        return;
    const QString command = QString::fromLatin1(line).simplified();
    if (m_session == Session::Shell)
        runShellLine(command);
    else
        runLoginLine(command);
}

// login answers at once: it is not the shell, whose commands --slow and --late hold back.
void ConsoleSide::runLoginLine(const QString &line)
{
    if (m_session == Session::Password) {
        m_session = Session::Login;
        m_echo = true;
        send(QByteArray("\r\n") + console::kLoginIncorrect + "\r\n" + console::kLoginPrompt);
        return;
    }
    if (line.isEmpty()) {
        send(console::kLoginPrompt);
        return;
    }
    ++m_counters.loginAttempts;
    qCInfo(lcBmc, "login attempt: %s", qPrintable(line));
    m_session = Session::Password;
    m_echo = false;
    send(console::kPasswordPrompt);
}

void ConsoleSide::runShellLine(const QString &command)
{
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
    } else if (command == QLatin1String(console::kFruCommand)) {
        ++m_counters.fruLines;
        qCInfo(lcBmc, "%s: board serial %s", console::kFruCommand,
               m_settings.boardSerial.isEmpty() ? "none" : m_settings.boardSerial.constData());
        reply(console::fruPrint(m_settings.boardSerial) + prompt());
    } else {
        ++m_counters.notFoundReplies;
        qCInfo(lcBmc, "unknown command: %s", qPrintable(command));
        reply(console::commandNotFound(command) + prompt());
    }
}

// A stuck sensor reads its value without noise; an absent one stays absent.
double ConsoleSide::channelReading(int channel)
{
    if (m_settings.absentChannels.contains(channel))
        return std::numeric_limits<double>::quiet_NaN();
    if (m_stuckSeen.contains(channel))
        return m_settings.faults.stuckChannels.value(channel).value;
    return m_model->readChannel(channel);
}

QByteArray ConsoleSide::pollResponse()
{
    // A cache in front of the sensors hands out its one reply byte for byte.
    if (!m_frozenReply.isEmpty())
        return m_frozenReply;
    QVector<double> readings;
    for (int channel = 0; channel < ThermalModel::kChannels; ++channel)
        readings.append(channelReading(channel));
    QByteArray text = console::formatRawResponse(console::encodeChannelBytes(readings));
    if (m_settings.kernelMessages) {
        // At a line boundary of the dump: before it, between two lines or after it.
        int at = 0;
        for (int lines = m_random.bounded(4); lines > 0; --lines)
            at = text.indexOf('\n', at) + 1;
        text.insert(at, console::kernelMessage(m_clock.elapsed(), int(m_counters.kernelMessages)));
        ++m_counters.kernelMessages;
    }
    if (m_freezeDue)
        m_frozenReply = text;
    return text;
}

QByteArray ConsoleSide::prompt() const
{
    return m_settings.escapeCodes ? console::escapedPrompt(m_settings.prompt) : m_settings.prompt;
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
    m_counters.mostLinesUnanswered =
        qMax(m_counters.mostLinesUnanswered, qint64(m_pendingReplies.size()));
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
    send(pending.text);
}

void ConsoleSide::sendNoiseLine()
{
    const QStringList &lines = console::noiseLines();
    const QString line = lines.at(m_random.bounded(lines.size()));
    ++m_counters.noiseLines;
    qCDebug(lcBmc, "noise: %s", qPrintable(line));
    send("\r\n" + line.toLatin1() + "\r\n");
    scheduleNoise();
}

void ConsoleSide::scheduleNoise()
{
    m_noiseTimer->start(m_random.bounded(kNoiseMinMs, kNoiseMaxMs));
}
