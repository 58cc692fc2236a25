#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QQueue>
#include <QRandomGenerator>
#include <QSet>

class QTimer;
class ThermalModel;

// The BMC console: a root shell with terminal echo that knows the poll
// command of the memory thermal readout and `stty`. Bytes come in through
// receive() and go out through output().
class ConsoleSide : public QObject
{
    Q_OBJECT

public:
    struct Settings
    {
        QSet<int> absentChannels;
        int lateMs = 0;     // every command's output comes this much later
        bool noise = false; // spontaneous kernel messages between replies
        quint32 seed = 1;
        bool escapeCodes = false;    // readline's and a coloured prompt's control sequences
        bool echoStaysOn = false;    // "stty -echo" does not take, as after a reboot
        bool kernelMessages = false; // a timestamped kernel message inside every poll reply
        int slowMs = 0;              // every command runs this long, one after the other
    };

    struct Counters
    {
        qint64 linesReceived = 0;
        qint64 pollReplies = 0;
        qint64 emptyLines = 0;
        qint64 sttyLines = 0;
        qint64 notFoundReplies = 0;
        qint64 noiseLines = 0;
        qint64 kernelMessages = 0;
    };

    ConsoleSide(ThermalModel *model, const Settings &settings, QObject *parent = nullptr);

    // Shows the first prompt and, with noise on, starts the kernel messages.
    void start();

    void receive(const QByteArray &bytes);

    // From now on lines are still read but get no answer; replies held back by --late and
    // the kernel messages are dropped, so the line falls quiet.
    void stopAnswering();

    const Counters &counters() const { return m_counters; }

signals:
    void output(const QByteArray &bytes);

private:
    struct PendingReply
    {
        qint64 dueMs;
        QByteArray text;
        bool poll;
    };

    void runLine(const QByteArray &line);
    QByteArray pollResponse();
    QByteArray prompt() const;
    void reply(const QByteArray &text, bool poll = false);
    void deliver(const PendingReply &pending);
    void sendDueReplies();
    void sendNoiseLine();
    void scheduleNoise();

    ThermalModel *m_model;
    Settings m_settings;
    Counters m_counters;
    QByteArray m_line;
    bool m_echo = true;
    bool m_answering = true;
    bool m_lastWasCr = false;
    QQueue<PendingReply> m_pendingReplies;
    qint64 m_busyUntilMs = 0;
    QElapsedTimer m_clock;
    QTimer *m_lateTimer;
    QTimer *m_noiseTimer;
    QRandomGenerator m_random;
};
