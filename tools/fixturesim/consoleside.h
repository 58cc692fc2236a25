#pragma once

#include "consolereply.h"
#include "plantfaults.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QQueue>
#include <QRandomGenerator>
#include <QSet>

class QTimer;
class ThermalModel;

// The BMC console: a root shell with terminal echo that knows the poll
// command of the memory thermal readout and `stty`, and takes Ctrl-C. At a set
// plant time it can log the shell out, leaving a login prompt, or stall. Bytes
// come in through receive() and go out through output().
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
        QByteArray prompt = console::kPrompt;
        double logoutAfterS = 0.0; // plant seconds until a login prompt takes over; 0: never
        double stallAfterS = 0.0;  // plant seconds until it falls silent for good; 0: never
        PlantFaults faults;        // stuck channels and a frozen reply are the console's
        FaultOnset *onset = nullptr;
        QByteArray boardSerial = console::kBoardSerial; // in the FRU; empty: none
    };

    struct Counters
    {
        qint64 linesReceived = 0;
        qint64 pollReplies = 0;
        qint64 emptyLines = 0;
        qint64 sttyLines = 0;
        qint64 fruLines = 0;
        qint64 notFoundReplies = 0;
        qint64 noiseLines = 0;
        qint64 kernelMessages = 0;
        qint64 interrupts = 0;
        qint64 loginAttempts = 0;
        qint64 mostLinesUnanswered = 0; // typed lines whose answer had not gone out, at once
    };

    ConsoleSide(ThermalModel *model, const Settings &settings, QObject *parent = nullptr);

    // Shows the first prompt and, with noise on, starts the kernel messages.
    void start();

    void receive(const QByteArray &bytes);

    // Logs out, stalls, sticks channels or freezes its reply once the plant's time has come.
    void followPlantTime();

    // From now on lines are still read but get no answer; replies held back by --late and
    // the kernel messages are dropped, so the line falls quiet.
    void stopAnswering();

    const Counters &counters() const { return m_counters; }

signals:
    void output(const QByteArray &bytes);

private:
    enum class Session { Shell, Login, Password };

    struct PendingReply
    {
        qint64 dueMs;
        QByteArray text;
        bool poll;
    };

    void send(const QByteArray &bytes);
    void runLine(const QByteArray &line);
    void runShellLine(const QString &command);
    void runLoginLine(const QString &line);
    void interrupt();
    void dropPendingReplies();
    void logOut();
    QByteArray pollResponse();
    double channelReading(int channel);
    void followFaults(double now);
    void noteFault(double now);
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
    bool m_stalled = false;
    Session m_session = Session::Shell;
    bool m_lastWasCr = false;
    QQueue<PendingReply> m_pendingReplies;
    qint64 m_busyUntilMs = 0;
    QElapsedTimer m_clock;
    QTimer *m_lateTimer;
    QTimer *m_noiseTimer;
    QRandomGenerator m_random;
    QSet<int> m_stuckSeen;
    // Set once the reply is to freeze; the frozen reply is the first poll's answer after it.
    bool m_freezeDue = false;
    QByteArray m_frozenReply;
};
