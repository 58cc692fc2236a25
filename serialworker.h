#pragma once

#include "consolefaults.h"
#include "consoletext.h"
#include "cpldparser.h"
#include "feedbackoutage.h"
#include "fixturefault.h"
#include "fixturestatus.h"
#include "heatersafety.h"
#include "pid.h"
#include "pollpacer.h"
#include "stages.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QVector>
#include <cstdint>

class PositionSaver;
class QSerialPort;
class QTimer;

// The fixture controller. Lives in the port thread and owns everything that talks to the
// fixture's CPLD board and to the server board's BMC console: the test sequence and its
// timers, both links, the control frame, the PID records and the lift position.
class SerialWorker : public QObject
{
    Q_OBJECT
public:
    explicit SerialWorker(QObject *parent = nullptr);
    ~SerialWorker() override;

    void openBMCSerial(const QString &portname);
    void openCPLDSerial(const QString &portname);
    void onStartTest(int index);

    // The parse steps of the two readyRead handlers, reachable without a port.
    void handleCpldBytes(const QByteArray &bytes);
    void handleBmcBytes(const QByteArray &bytes);

signals:
    void signalNewTemps(QVector<double> values);
    // A fault raised or cleared; queued to the window, which shows it on the chart.
    void signalFault(FixtureFault fault);
    // What the fixture is doing changed; queued to the window's status line.
    void signalStatus(FixtureStatus status);

public slots:
    void onReadyReadBMC();
    void onReadyReadCPLD();
    void start();

private:
    void parsePIDData(const QByteArray &data);
    void controlHeat(const PanelStage &stage, const QVector<double> &temps);
    void initFrame();
    // Why the frame did not reach the board; empty once it did.
    QString sendSnapshot();
    uint16_t crc16(const uint8_t *data, uint16_t len);
    void sendDownCmd();
    void sendUpCmd();
    void saveMotorPosition();
    void savePositionOfStep();

    void preheatTick();
    void onSensorTemperature(int temperature);
    void startRegulation();
    void pollBMC();
    QString writeToCpld(const char *frame, qint64 size);
    void applyControlStep(double duty, double fanDuty);
    // Why the safe frame did not reach the board; empty once it did.
    QString sendSafeState();
    void stopSafely();
    void armLastGasp();
    void readingAccepted();
    void onReadingSilence();
    bool boardTemperatureIsFresh();
    void boardTemperatureArrived();
    bool stepLift(const QByteArray &dataX, const QByteArray &dataY);
    void setDuties(double heaterDuty, double fanDuty);
    void clearBmcInput();
    void discardBmcPortInput();
    void clearCpldInput();
    void handleBmcReply(const uint8_t *digits, int count);
    void noteBmcLogin();
    void interruptBmc();
    void noteBmcSilence(const QString &line);
    void noteBmcReplyTime(const PollPacer::Answer &answer);
    void noteBmcPrompt(double promptlessSeconds);
    void forgetBmcConsole();
    void beginBoardFru();
    void onReadyReadFru();
    void boardFruPrompt(bool fullReading);
    void onBoardFruSilence();
    bool boardFruLetsPoll();
    void endBoardFru(const QString &line);
    void stopBoardFru();
    void raiseFault(FixtureFault::Kind kind, bool raised, double seconds,
                    const QString &detail = QString());
    // The faults that turn the heaters off: raised with why the safe frame did not reach the
    // board, if it did not.
    void raiseHeatersOff(FixtureFault::Kind kind, double seconds, const QString &notSent);

    // ---- Heater checks ----
    qint64 nowMs() const { return m_clock.elapsed(); }
    // The console's input from a start request on: polls and readings as in regulation.
    void startReading();
    // A test ends: its regulation, its pending switch and its trip.
    void endTest();
    // From the frame that ends pre-heat on, readings run the stage's law.
    bool regulating() const
    {
        return (m_phase == Phase::SwitchPending || m_phase == Phase::Regulation) &&
               !m_safety.tripped();
    }
    void heaterDutySent(double duty, const QString &notSent);
    void noteTrip(const std::optional<SafetyTrip> &trip);
    void repeatTripSafeState();
    QSerialPort *openLinkPort(const QString &portname, qint32 baudRate, QSerialPort *&own,
                              const QSerialPort *other, FixtureFault::Kind failure);
    void reportStatus();
    void reportSensorTemperature(int temperature);
    void reportHeatersOff(FixtureFault::Kind kind, bool raised);
    void reportLinkDevice(QString &link, const QString &device);

    // The one monotonic clock of the worker's timing rules, which are given its time.
    QElapsedTimer m_clock;
    QSerialPort *m_portBMC;
    QSerialPort *m_portCPLD;
    QByteArray m_buffer;
    QByteArray m_cpldBuffer;
    QVector<PID> m_pid;
    QTimer *pidTimer;
    QTimer *preTimer;
    uint8_t txFrame[cpld::controlFrameLength];
    int m_position;
    int m_tempIndex;

    // Once regulation has begun every BMC port is read, also one opened later.
    bool m_readingBMC = false;
    // What the console has shown since its last prompt is in m_buffer; m_console has read it.
    ConsoleText m_console;
    PollPacer m_pacer;
    ConsoleFaults m_consoleFaults;

    // At each connect the board names itself: once the console has answered "stty -echo" with
    // a root prompt, its FRU is printed, and no poll is typed until that ends, at the latest
    // after fruTimer's limit. Meanwhile the FRU's reading looks at what the port holds and
    // takes it only through the prompts it answers; the rest goes the way it would without it.
    enum class FruStep { Off, AwaitEchoOff, AwaitReply };
    FruStep m_fruStep = FruStep::Off;
    ConsoleText m_fruConsole;
    // How much of what the port holds m_fruConsole has read.
    int m_fruScanned = 0;
    QByteArray m_fruText;
    QTimer *fruTimer = nullptr;

    // Saves m_position once a step's control frame is out.
    PositionSaver *m_positionSaver = nullptr;

    // Without feedback the heaters stay off: in regulation no accepted reading, in pre-heat no
    // good temperature frame. readingWatch fires once the readings have been silent for the
    // limit, and then repeats the safe frame while the outage lasts.
    FeedbackOutage m_readingOutage;
    FeedbackOutage m_boardOutage;
    QTimer *readingWatch = nullptr;
    CpldParser m_cpldParser;

    // Where the test is. A start request begins pre-heat and ends what ran before, so only
    // one law drives the heaters; more temperature frames in regulation change nothing.
    enum class Phase { Idle, Preheat, SwitchPending, Regulation };
    Phase m_phase = Phase::Idle;
    QTimer *regulationDelay = nullptr;
    // A tripped check holds the heaters off until the next start request; tripRepeat sends the
    // safe frame again while it holds.
    HeaterSafety m_safety;
    QTimer *tripRepeat = nullptr;
    // What the window's status line was last told.
    FixtureStatus m_status;
};
