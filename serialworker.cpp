#include "serialworker.h"

#include "boardfru.h"
#include "channels.h"
#include "consoletext.h"
#include "controltemperature.h"
#include "cpldframes.h"
#include "lastgasp.h"
#include "liftlimits.h"
#include "logformat.h"
#include "logtexts.h"
#include "pollperiod.h"
#include "portlock.h"
#include "positionsaver.h"
#include "safetylimits.h"
#include "stagelaw.h"
#include "stages.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QSerialPort>
#include <QTimer>
#include <cmath>

namespace {

const char pollCommand[] = "ipmitool raw 0x36 0x6c 0xdf 0xdd 0x00 0x03\r";
// Ctrl-C, as an operator types it at a prompt that does not return.
const char interruptKey[] = "\x03";
constexpr int bmcReplyLength = 48;
static_assert(ConsoleText::replyDigitCapacity == 2 * bmcReplyLength, "two digits a byte");
// Replies slower than this are a fault the operator sees.
constexpr qint64 slowReplyMs = 2000;
constexpr int bmcBufferCap = 64 * 1024;
constexpr int bmcBufferKeep = 4 * 1024;
// The most the BMC port keeps unread: before regulation nothing reads it.
constexpr qint64 bmcReadBufferSize = 64 * 1024;

constexpr int preheatPeriodMs = 1000;
constexpr int regulationDelayMs = 200;
// The safe frame of an outage is sent again this often, so that a board that lost one (or was
// reset) still gets it well within 5 s.
constexpr int safeRepeatMs = 4000;
// The safe frame at close must leave before the port closes.
constexpr int safeStopDrainMs = 1000;

// Heaters off and fans full: what the board gets while the panel has no feedback.
constexpr double safeHeaterDuty = 0;
constexpr double safeFanDuty = 100;
constexpr double preheatHeaterDuty = 100;
constexpr double preheatFanDuty = 30;

// What of a step did not reach the board, for the not-sent line.
const char notSentControlStep[] = "control step";
const char notSentSafeState[] = "safe state";
const char notSentPreheatTick[] = "pre-heat tick";

// Pre-heat ticks since the program started; never reset, not even by a new test.
int a = 0;

// A pty whose far end hung up, or an unplugged adapter, reports the same error without end;
// closing the port stops the spin and makes later writes and lift steps fail visibly.
// onClose forgets what the dead line left half received.
template <typename OnClose> void closeOnHangUp(QSerialPort *port, const char *line, OnClose onClose)
{
    QObject::connect(
        port, &QSerialPort::errorOccurred, port,
        [port, line, onClose](QSerialPort::SerialPortError error) {
            if ((error == QSerialPort::ResourceError || error == QSerialPort::ReadError) &&
                port->isOpen()) {
                qDebug().noquote() << line << port->errorString();
                port->close();
                onClose();
            }
        });
}

// Closes and frees an earlier port, so that its device lock does not block the new open.
void releasePort(QSerialPort *&port)
{
    if (!port)
        return;
    port->close();
    delete port;
    port = nullptr;
}

// Whether two port names reach the same device: "ttyUSB0", "/dev/ttyUSB0" and a link to it
// in /dev/serial/by-id are one.
bool sameDevice(const QString &a, const QString &b)
{
    auto device = [](const QString &name) {
        // As the serial port takes a bare name: a device in /dev.
        const QString location = name.startsWith('/') ? name : QStringLiteral("/dev/") + name;
        const QString canonical = QFileInfo(location).canonicalFilePath();
        return canonical.isEmpty() ? location : canonical;
    };
    return device(a) == device(b);
}

QSerialPort *newPort(const QString &name, qint32 baudRate, QObject *parent)
{
    auto *port = new QSerialPort(parent);
    port->setPortName(name);
    port->setBaudRate(baudRate);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    return port;
}

} // namespace

SerialWorker::SerialWorker(QObject *parent)
    : QObject(parent), m_portBMC(nullptr), m_portCPLD(nullptr), pidTimer(nullptr),
      preTimer(nullptr), m_position(0), m_tempIndex(-1)
{
    // Faults cross to the window by a queued connection.
    qRegisterMetaType<FixtureFault>();
    m_clock.start();
}

SerialWorker::~SerialWorker()
{
    stopSafely();
    lastgasp::disarm();
    lastgasp::releaseLock(lastgasp::BmcLock);
    lastgasp::releaseLock(lastgasp::CpldLock);
    // The last step's position, if another panel's save held it back.
    if (m_positionSaver && m_positionSaver->isUnsaved())
        m_positionSaver->saveAtClose(m_position);
    if (m_portBMC && m_portBMC->isOpen())
        m_portBMC->close();
    if (m_portCPLD && m_portCPLD->isOpen())
        m_portCPLD->close();
}

void SerialWorker::start()
{
    m_pid.resize(4);
    initFrame();
    clearCpldInput();

    m_position = PositionSaver::load();
    qDebug() << m_position;

    m_positionSaver = new PositionSaver(this);
    connect(m_positionSaver, &PositionSaver::retryDue, this, &SerialWorker::saveMotorPosition);

    preTimer = new QTimer(this);
    preTimer->setTimerType(Qt::PreciseTimer);
    connect(preTimer, &QTimer::timeout, this, &SerialWorker::preheatTick);

    pidTimer = new QTimer(this);
    pidTimer->setTimerType(Qt::PreciseTimer);
    connect(pidTimer, &QTimer::timeout, this, &SerialWorker::pollBMC);

    readingWatch = new QTimer(this);
    readingWatch->setSingleShot(true);
    readingWatch->setTimerType(Qt::PreciseTimer);
    connect(readingWatch, &QTimer::timeout, this, &SerialWorker::onReadingSilence);

    regulationDelay = new QTimer(this);
    regulationDelay->setSingleShot(true);
    regulationDelay->setTimerType(Qt::PreciseTimer);
    connect(regulationDelay, &QTimer::timeout, this, &SerialWorker::startRegulation);

    tripRepeat = new QTimer(this);
    tripRepeat->setTimerType(Qt::PreciseTimer);
    connect(tripRepeat, &QTimer::timeout, this, &SerialWorker::repeatTripSafeState);

    m_safety = HeaterSafety(panelSafetyLimits().limits);
}

void SerialWorker::onStartTest(int index)
{
    m_tempIndex = index;
    if (const PanelStage *stage = stageOfRow(index))
        qDebug().noquote() << logtext::startRequest + QString(stage->name);
    else
        qDebug().noquote() << logtext::startRequest + QString(logtext::startRequestIndex) +
                                  QString::number(index);
    // The wall times of the test's lines are read in this zone.
    qDebug().noquote() << logformat::clockZoneLine(QDateTime::currentDateTime());
    endTest();
    const PanelStage *stage = stageOfRow(index);
    m_safety.startTest(stage ? stage->temperature : qQNaN(), nowMs());
    m_phase = Phase::Preheat;
    m_boardOutage.startCounting(nowMs());
    startReading();
    preTimer->start(preheatPeriodMs);
    m_status.phase = FixtureStatus::Preheat;
    m_status.stageRow = index;
    ++m_status.starts;
    m_status.sensorTemperature = -1;
    reportStatus();
    armLastGasp();
}

void SerialWorker::preheatTick()
{
    ++a;
    qDebug().nospace() << logtext::tick << a;

    const bool heat = boardTemperatureIsFresh();
    writeToCpld(cpld::requestFrame.constData(), cpld::requestFrame.size());
    sendDownCmd();
    const double duty = heat ? preheatHeaterDuty : safeHeaterDuty;
    setDuties(duty, preheatFanDuty);
    const QString notSent = sendSnapshot();
    heaterDutySent(duty, notSent);
    savePositionOfStep();
    logformat::logNotSent(notSentPreheatTick, notSent);
    if (m_boardOutage.isOn())
        raiseHeatersOff(FixtureFault::NoBoardTemperature, m_boardOutage.seconds(nowMs()), notSent);
    noteTrip(m_safety.tick(nowMs()));
}

// Pre-heat heats only while the board reports its temperature: without it nothing ends the
// heating.
bool SerialWorker::boardTemperatureIsFresh()
{
    if (m_boardOutage.beginIfDue(m_clock.elapsed()))
        qDebug().noquote() << outageLine(logtext::noBoardTemperature);
    return !m_boardOutage.isOn();
}

void SerialWorker::boardTemperatureArrived()
{
    if (const auto outage = m_boardOutage.feedback(m_clock.elapsed())) {
        qDebug().noquote() << outageEndLine(logtext::boardTemperatureBack, *outage, ": full power");
        raiseFault(FixtureFault::NoBoardTemperature, false, *outage);
    }
}

void SerialWorker::onSensorTemperature(int temperature)
{
    reportSensorTemperature(temperature);
    noteTrip(m_safety.boardTemperature(temperature, nowMs()));
    // Only pre-heat switches: a board that reports during regulation must not begin it anew.
    const PanelStage *stage = stageOfRow(m_tempIndex);
    if (stage && temperature > stage->switchAbove && m_phase == Phase::Preheat &&
        !m_safety.tripped()) {
        preTimer->stop();
        // Pre-heat ends here: a reading from now on runs the stage's law.
        m_phase = Phase::SwitchPending;
        m_safety.startRegulation(nowMs());
        regulationDelay->start(regulationDelayMs);
    }
}

void SerialWorker::startRegulation()
{
    m_phase = Phase::Regulation;
    if (m_status.phase != FixtureStatus::Regulation) {
        m_status.phase = FixtureStatus::Regulation;
        reportStatus();
    }
    // The console's input was made fresh at the start request; what it shows since (a reply
    // on its way) belongs to this test.
    if (!pidTimer->isActive())
        pidTimer->start(pollPeriodMs);
    if (!readingWatch->isActive()) {
        m_readingOutage.startCounting(m_clock.elapsed());
        readingWatch->start(FeedbackOutage::limitMs);
    }
}

// Polls begin with the start request, so that the channels are read and checked while
// pre-heat heats; the console's input is made fresh when the first test begins to read it.
void SerialWorker::startReading()
{
    if (!m_readingBMC) {
        m_readingBMC = true;
        // The FRU's reading, while on, takes what the console shows and clears it as it ends.
        const bool fruOff = m_fruStep == FruStep::Off;
        if (m_portBMC && m_portBMC->isOpen() && fruOff) {
            // What the console printed before (the answer to "stty -echo", a login prompt) is
            // no reading, but tells what may be typed: the line's bytes are taken in first, so
            // that the discard does not drop them unseen.
            m_portBMC->waitForReadyRead(0);
            discardBmcPortInput();
        }
        if (m_portBMC)
            connect(m_portBMC, &QSerialPort::readyRead, this, &SerialWorker::onReadyReadBMC,
                    Qt::UniqueConnection);
        if (fruOff)
            clearBmcInput();
    }
    if (!pidTimer->isActive())
        pidTimer->start(pollPeriodMs);
}

void SerialWorker::endTest()
{
    preTimer->stop();
    regulationDelay->stop();
    readingWatch->stop();
    m_phase = Phase::Idle;
    // The old regulation's outage ends with it; the new test's pre-heat heats on the board's
    // temperature.
    if (m_readingOutage.isOn())
        raiseFault(FixtureFault::NoReading, false, m_readingOutage.seconds(nowMs()));
    m_readingOutage.feedback(nowMs());
    if (m_safety.tripped()) {
        tripRepeat->stop();
        raiseFault(FixtureFault::SafetyTripped, false, 0);
    }
}

void SerialWorker::heaterDutySent(double duty, const QString &notSent)
{
    // A frame that did not go out leaves the board heating as before.
    if (notSent.isEmpty())
        m_safety.heaterDuty(duty, nowMs());
}

// A check tripped: heaters off and fans full at once, no lift step, and no law until the
// next start request.
void SerialWorker::noteTrip(const std::optional<SafetyTrip> &trip)
{
    if (!trip)
        return;
    qDebug().noquote() << tripLogLine(*trip);
    preTimer->stop();
    regulationDelay->stop();
    readingWatch->stop();
    repeatTripSafeState();
    tripRepeat->start(safeRepeatMs);
}

void SerialWorker::repeatTripSafeState()
{
    const QString notSent = sendSafeState();
    FixtureFault fault;
    fault.kind = FixtureFault::SafetyTripped;
    fault.raised = true;
    fault.trip = *m_safety.trip();
    fault.heatersOnWhy = notSent;
    reportHeatersOff(fault.kind, true);
    emit signalFault(fault);
}

void SerialWorker::raiseHeatersOff(FixtureFault::Kind kind, double seconds, const QString &notSent)
{
    FixtureFault fault;
    fault.kind = kind;
    fault.raised = true;
    fault.seconds = seconds;
    fault.heatersOnWhy = notSent;
    reportHeatersOff(kind, true);
    emit signalFault(fault);
}

// A reading the control step acts on: the heaters may follow it again.
void SerialWorker::readingAccepted()
{
    readingWatch->start(FeedbackOutage::limitMs);
    if (const auto outage = m_readingOutage.feedback(m_clock.elapsed())) {
        qDebug().noquote() << outageEndLine(logtext::readingsBack, *outage);
        raiseFault(FixtureFault::NoReading, false, *outage);
    }
}

// The last control frame would otherwise stay on the board with nobody regulating.
void SerialWorker::onReadingSilence()
{
    if (m_readingOutage.begin())
        qDebug().noquote() << outageLine(logtext::noReading);
    raiseHeatersOff(FixtureFault::NoReading, m_readingOutage.seconds(nowMs()), sendSafeState());
    readingWatch->start(safeRepeatMs);
}

QString SerialWorker::sendSafeState()
{
    setDuties(safeHeaterDuty, safeFanDuty);
    const QString notSent = sendSnapshot();
    heaterDutySent(safeHeaterDuty, notSent);
    logformat::logNotSent(notSentSafeState, notSent);
    return notSent;
}

// Closing during a test leaves no heater on: nobody would regulate it.
void SerialWorker::stopSafely()
{
    if (m_tempIndex == -1 || !m_portCPLD || !m_portCPLD->isOpen())
        return;
    qDebug().noquote() << logtext::safeStop;
    sendSafeState();
    // Closing the port drops what it has not written yet.
    while (m_portCPLD->isOpen() && m_portCPLD->bytesToWrite() > 0 &&
           m_portCPLD->waitForBytesWritten(safeStopDrainMs)) {
    }
}

// While a test runs, an end of the program that skips this destructor still leaves the board
// with its heaters off.
void SerialWorker::armLastGasp()
{
    if (m_tempIndex == -1 || !m_portCPLD || !m_portCPLD->isOpen())
        return;
    uint8_t frame[cpld::controlFrameLength];
    cpld::buildControlFrame(frame);
    cpld::setControlDuties(frame, safeHeaterDuty, safeFanDuty);
    cpld::sealControlFrame(frame);
    lastgasp::arm(int(m_portCPLD->handle()),
                  QByteArray(reinterpret_cast<const char *>(frame), sizeof(frame)));
}

void SerialWorker::pollBMC()
{
    if (!m_portBMC || !m_portBMC->isOpen())
        return;
    // A poll typed at a login prompt is a user name or a password: failed logins lock the
    // account on many BMCs.
    noteBmcLogin();
    if (m_consoleFaults.login || !boardFruLetsPoll())
        return;
    switch (m_pacer.tick(m_clock.elapsed())) {
    case PollPacer::Step::Wait:
        return;
    case PollPacer::Step::InterruptAndPoll:
        interruptBmc();
        break;
    case PollPacer::Step::ResyncAndPoll:
        m_portBMC->write(interruptKey, sizeof(interruptKey) - 1);
        qDebug("%s", logtext::consoleResync);
        break;
    case PollPacer::Step::Poll:
        break;
    }
    m_portBMC->write(pollCommand, sizeof(pollCommand) - 1);
    m_portBMC->flush();
}

// Once the console asks for a login, nothing is typed until a root prompt comes.
void SerialWorker::noteBmcLogin()
{
    if (m_consoleFaults.login || !m_console.asksForLogin())
        return;
    qDebug("%s", logtext::consoleLogin);
    raiseFault(FixtureFault::ConsoleLogin, true, 0);
}

void SerialWorker::interruptBmc()
{
    m_portBMC->write(interruptKey, sizeof(interruptKey) - 1);
    m_portBMC->flush();
    qDebug("%s", logtext::consoleInterrupt);
    const QString line = logformat::shownLastLine(m_buffer);
    const bool raised = m_consoleFaults.noRootPrompt || m_consoleFaults.silent;
    if (!raised)
        qDebug().noquote() << logtext::noRootPrompt + line;
    noteBmcSilence(line);
    m_consoleFaults.noRootPromptLine = line;
}

// A console that has shown nothing since its last prompt is silent, and says for how long at
// every Ctrl-C; one that shows a line that is no root prompt says which.
void SerialWorker::noteBmcSilence(const QString &line)
{
    const double seconds = m_pacer.msSincePrompt(m_clock.elapsed()) / 1000.0;
    if (line.isEmpty()) {
        if (m_consoleFaults.noRootPrompt)
            raiseFault(FixtureFault::NoRootPrompt, false, seconds);
        raiseFault(FixtureFault::ConsoleSilent, true, seconds);
        return;
    }
    if (m_consoleFaults.silent)
        raiseFault(FixtureFault::ConsoleSilent, false, seconds);
    if (!m_consoleFaults.noRootPrompt || line != m_consoleFaults.noRootPromptLine)
        raiseFault(FixtureFault::NoRootPrompt, true, seconds, line);
}

void SerialWorker::raiseFault(FixtureFault::Kind kind, bool raised, double seconds,
                              const QString &detail)
{
    m_consoleFaults.note(kind, raised, seconds);
    reportHeatersOff(kind, raised);
    FixtureFault fault;
    fault.kind = kind;
    fault.raised = raised;
    fault.seconds = seconds;
    fault.detail = detail;
    emit signalFault(fault);
}

// ---- CPLD link ----

// A connect never drops a working link: the new device is opened first, and the link's own
// port is closed only once it is open. The same device again is opened anew (its lock allows no
// second open). Null, with the reason logged and raised, when the device did not open or the
// other link holds it; the link's own port then stays as it was.
QSerialPort *SerialWorker::openLinkPort(const QString &portname, qint32 baudRate, QSerialPort *&own,
                                        const QSerialPort *other, FixtureFault::Kind failure)
{
    const bool bmc = failure == FixtureFault::BmcOpenFailed;
    // The devices as the operator named them.
    QString &ownDevice = bmc ? m_status.bmcDevice : m_status.cpldDevice;
    const QString &otherDevice = bmc ? m_status.cpldDevice : m_status.bmcDevice;
    QString why;
    if (other && other->isOpen() && sameDevice(otherDevice, portname)) {
        why = QString("the %1 link has it open").arg(bmc ? "CPLD" : "BMC");
    } else {
        // The port's descriptor and lock go with it: the last gasp must not write to, or
        // remove, what is no longer this link's.
        const auto dropOwn = [&] {
            if (!bmc)
                lastgasp::disarm();
            lastgasp::releaseLock(bmc ? lastgasp::BmcLock : lastgasp::CpldLock);
            releasePort(own);
        };
        if (own && own->isOpen() && sameDevice(ownDevice, portname))
            dropOwn();
        auto *port = newPort(portname, baudRate, this);
        if (port->open(QIODevice::ReadWrite)) {
            dropOwn();
            return port;
        }
        why = port->errorString();
        // Qt names no lock file; a lock that another operator's dead panel left needs root.
        if (port->error() == QSerialPort::PermissionError) {
            const QString lock = portlock::holderAndRemedy(portlock::lockFilePath(portname));
            if (!lock.isEmpty())
                why += ": " + lock;
        }
        delete port;
    }
    const QString kept = own && own->isOpen() ? ownDevice : QString();
    emit signalFault(logformat::logOpenFailure(
        bmc ? logtext::bmcOpenFailed : logtext::cpldOpenFailed,
        bmc ? logtext::bmcLink : logtext::cpldLink, portname, why, failure, kept));
    reportLinkDevice(ownDevice, kept);
    return nullptr;
}

void SerialWorker::openCPLDSerial(const QString &portname)
{
    QSerialPort *port =
        openLinkPort(portname, 921600, m_portCPLD, m_portBMC, FixtureFault::CpldOpenFailed);
    if (!port)
        return;
    m_portCPLD = port;
    lastgasp::holdLock(lastgasp::CpldLock, portlock::lockFilePath(portname));
    clearCpldInput();
    connect(m_portCPLD, &QSerialPort::readyRead, this, &SerialWorker::onReadyReadCPLD);
    m_boardOutage.startCounting(m_clock.elapsed());
    closeOnHangUp(m_portCPLD, logtext::cpldHangUp, [this, portname] {
        lastgasp::disarm();
        lastgasp::releaseLock(lastgasp::CpldLock);
        clearCpldInput();
        emit signalFault(FixtureFault{FixtureFault::CpldLinkLost, true, 0, portname});
        reportLinkDevice(m_status.cpldDevice, QString());
    });
    qDebug() << logtext::cpldOpened;
    armLastGasp();
    // A good open ends an earlier failure to open this link and a hang-up of it.
    emit signalFault(FixtureFault{FixtureFault::CpldOpenFailed, false, 0, {}});
    emit signalFault(FixtureFault{FixtureFault::CpldLinkLost, false, 0, {}});
    reportLinkDevice(m_status.cpldDevice, portname);
}

void SerialWorker::initFrame()
{
    cpld::buildControlFrame(txFrame);
}

uint16_t SerialWorker::crc16(const uint8_t *data, uint16_t len)
{
    return cpld::crc16(data, len);
}

QString SerialWorker::sendSnapshot()
{
    cpld::sealControlFrame(txFrame);
    return writeToCpld(reinterpret_cast<const char *>(txFrame), sizeof(txFrame));
}

QString SerialWorker::writeToCpld(const char *frame, qint64 size)
{
    // A port that failed to open or was closed on a hang-up would only log Qt's warnings.
    if (!m_portCPLD)
        return QStringLiteral("no CPLD port");
    if (!m_portCPLD->isOpen())
        return QStringLiteral("CPLD port closed");
    if (m_portCPLD->write(frame, size) != size || !m_portCPLD->flush())
        return QStringLiteral("write failed: ") + m_portCPLD->errorString();
    return QString();
}

void SerialWorker::clearCpldInput()
{
    m_cpldBuffer.clear();
    // A buffer emptied by a consumed frame keeps its memory, so a line delivering a frame in
    // small reads does not allocate it anew for every frame.
    m_cpldBuffer.reserve(2 * cpld::temperatureFrameLength);
    m_cpldParser.reset();
}

void SerialWorker::onReadyReadCPLD()
{
    handleCpldBytes(m_portCPLD->readAll());
}

void SerialWorker::handleCpldBytes(const QByteArray &bytes)
{
    m_cpldBuffer.append(bytes);
    m_cpldParser.parse(m_cpldBuffer, [this](const uint8_t *frame, bool crcGood) {
        logformat::logTemperatureFrame(frame);
        if (!crcGood) {
            qDebug("%s", logtext::crcError);
            return;
        }
        const int temperature = frame[cpld::sensorOffset];
        logformat::logSensorTemperature(temperature);
        boardTemperatureArrived();
        onSensorTemperature(temperature);
    });
}

// ---- Lift ----

bool SerialWorker::stepLift(const QByteArray &dataX, const QByteArray &dataY)
{
    // A step that cannot reach the board is not counted: the stored position must keep
    // matching the physical lift.
    if (!m_portCPLD || !m_portCPLD->isOpen())
        return false;
    m_portCPLD->write(dataX);
    m_portCPLD->write(dataY);
    m_portCPLD->flush();
    return true;
}

void SerialWorker::sendDownCmd()
{
    if (m_position <= lowestPosition || !stepLift(cpld::liftDownX, cpld::liftDownY)) {
        qDebug() << m_position;
        return;
    }
    --m_position;
    qDebug() << m_position;
    m_positionSaver->stepTaken();
}

void SerialWorker::sendUpCmd()
{
    if (m_position >= highestPosition || !stepLift(cpld::liftUpX, cpld::liftUpY)) {
        qDebug() << m_position;
        return;
    }
    ++m_position;
    qDebug() << m_position;
    m_positionSaver->stepTaken();
}

// Called once the control frame of a tick or a reading has gone out.
void SerialWorker::savePositionOfStep()
{
    if (m_positionSaver->isUnsaved())
        saveMotorPosition();
}

void SerialWorker::saveMotorPosition()
{
    m_positionSaver->save(m_position);
}

// ---- BMC console link ----

void SerialWorker::openBMCSerial(const QString &portname)
{
    QSerialPort *port =
        openLinkPort(portname, 115200, m_portBMC, m_portCPLD, FixtureFault::BmcOpenFailed);
    if (!port)
        return;
    m_portBMC = port;
    lastgasp::holdLock(lastgasp::BmcLock, portlock::lockFilePath(portname));
    clearBmcInput();
    // A poll written to the earlier console gets no answer on this one.
    forgetBmcConsole();
    // Nothing reads the console before regulation: a chatty one must cost bounded memory.
    m_portBMC->setReadBufferSize(bmcReadBufferSize);
    closeOnHangUp(m_portBMC, logtext::bmcHangUp, [this, portname] {
        lastgasp::releaseLock(lastgasp::BmcLock);
        if (m_fruStep != FruStep::Off)
            endBoardFru(boardfru::noneLine(QStringLiteral("BMC link lost")));
        clearBmcInput();
        emit signalFault(FixtureFault{FixtureFault::BmcLinkLost, true, 0, portname});
        reportLinkDevice(m_status.bmcDevice, QString());
    });
    // What the console showed before (its prompt at start) answers nothing typed here.
    m_portBMC->clear(QSerialPort::Input);
    m_portBMC->write("stty -echo\r");
    m_portBMC->flush();
    // Its prompt may come once regulation has begun: no poll's answer.
    m_pacer.lineTyped(m_clock.elapsed());
    beginBoardFru();
    qDebug() << logtext::bmcOpened;
    // A good open ends an earlier failure to open this link and a hang-up of it.
    emit signalFault(FixtureFault{FixtureFault::BmcOpenFailed, false, 0, {}});
    emit signalFault(FixtureFault{FixtureFault::BmcLinkLost, false, 0, {}});
    reportLinkDevice(m_status.bmcDevice, portname);
    if (m_readingBMC)
        connect(m_portBMC, &QSerialPort::readyRead, this, &SerialWorker::onReadyReadBMC,
                Qt::UniqueConnection);
}

void SerialWorker::discardBmcPortInput()
{
    if (!m_portBMC->isOpen())
        return;
    // Reading empties the port's buffer and lets it read from the line again, should it have
    // filled up; clearing drops what the line still holds.
    // What it shows last (a login prompt) still tells what may be typed, and its prompts
    // answered lines typed before ("stty -echo").
    const QByteArray stale = m_portBMC->readAll();
    m_console.scan(stale.constData(), stale.size(), [this](int, const uint8_t *, int count) {
        m_pacer.promptUnread(count == ConsoleText::replyDigitCapacity);
    });
    m_portBMC->clear(QSerialPort::Input);
}

void SerialWorker::clearBmcInput()
{
    m_buffer.clear();
    m_console.startReply();
    m_pacer.holdOff(m_clock.elapsed());
}

void SerialWorker::forgetBmcConsole()
{
    // The FRU of the console before is no more awaited; the new one's is read afresh.
    stopBoardFru();
    m_console.reset();
    m_pacer.reset(m_clock.elapsed());
    for (const auto kind : ConsoleFaults::kinds)
        if (m_consoleFaults.isRaised(kind))
            raiseFault(kind, false, 0);
}

void SerialWorker::onReadyReadBMC()
{
    // The FRU's reading takes what the console shows until it ends.
    if (m_fruStep != FruStep::Off)
        return;
    handleBmcBytes(m_portBMC->readAll());
}

void SerialWorker::handleBmcBytes(const QByteArray &bytes)
{
    // Each byte is read once, as it comes; a prompt consumes the buffer up to its "#", and the
    // buffer is cut once per read, so a read costs what its bytes cost.
    const int before = m_buffer.size();
    m_buffer.append(bytes);
    int consumed = 0;
    m_console.scan(bytes.constData(), bytes.size(),
                   [this, before, &consumed](int end, const uint8_t *digits, int count) {
                       consumed = before + end;
                       handleBmcReply(digits, count);
                   });
    m_buffer.remove(0, consumed);
    noteBmcLogin();

    // A console that never shows a root prompt must cost bounded memory: its newest bytes are
    // read again from a fresh start.
    if (m_buffer.size() > bmcBufferCap) {
        m_buffer = m_buffer.right(bmcBufferKeep);
        m_console.startReply();
        m_console.scan(m_buffer.constData(), m_buffer.size(), [](int, const uint8_t *, int) {});
    }
}

void SerialWorker::handleBmcReply(const uint8_t *digits, int count)
{
    const double promptlessSeconds = m_pacer.msSincePrompt(m_clock.elapsed()) / 1000.0;
    const PollPacer::Answer answer =
        m_pacer.prompt(count == ConsoleText::replyDigitCapacity, m_clock.elapsed());
    noteBmcReplyTime(answer);
    noteBmcPrompt(promptlessSeconds);
    // A reply counts only with exactly two digits per byte: a digit lost on the line would
    // otherwise shift every byte behind it by a nibble. One that waited behind another poll is
    // no fresh reading.
    if (count != ConsoleText::replyDigitCapacity || answer.stale)
        return;
    char data[bmcReplyLength];
    for (int i = 0; i < bmcReplyLength; ++i)
        data[i] = char(digits[2 * i] << 4 | digits[2 * i + 1]);
    const QByteArray reply(data, bmcReplyLength);
    // A console that repeats one reply (a cache, a hung sensor task) gives no reading.
    switch (m_safety.reply(reply, nowMs())) {
    case HeaterSafety::Reply::StaleBegins:
        qDebug().noquote() << logtext::staleReplies +
                                  QString::number(m_safety.limits().stalePeriodMs / 1000) +
                                  " s: no reading";
        return;
    case HeaterSafety::Reply::Stale:
        return;
    case HeaterSafety::Reply::Fresh:
        break;
    }
    parsePIDData(reply);
}

void SerialWorker::noteBmcReplyTime(const PollPacer::Answer &answer)
{
    if (!answer.ofPoll)
        return;
    const double seconds = std::round(answer.replyMs / 100.0) / 10.0;
    if (answer.replyMs > slowReplyMs) {
        if (!m_consoleFaults.slow)
            qDebug().noquote() << logtext::consoleSlow + QString::number(seconds, 'f', 1) +
                                      " s a reply";
        if (!m_consoleFaults.slow || seconds != m_consoleFaults.slowSeconds)
            raiseFault(FixtureFault::ConsoleSlow, true, seconds);
    } else if (m_consoleFaults.slow) {
        raiseFault(FixtureFault::ConsoleSlow, false, seconds);
    }
}

void SerialWorker::noteBmcPrompt(double promptlessSeconds)
{
    if (m_consoleFaults.noRootPrompt)
        raiseFault(FixtureFault::NoRootPrompt, false, promptlessSeconds);
    if (m_consoleFaults.silent)
        raiseFault(FixtureFault::ConsoleSilent, false, promptlessSeconds);
    if (m_consoleFaults.login)
        raiseFault(FixtureFault::ConsoleLogin, false, 0);
}

void SerialWorker::parsePIDData(const QByteArray &data)
{
    QVector<double> temps;
    temps.reserve(panelChannelCount);
    // The readings are whole degrees, so the line lists them as integers: formatted as
    // doubles they cost more than the rest of the reply. It is written before the reading is
    // passed on.
    uint8_t intParts[panelChannelCount];
    for (int i = 0; i < panelChannelCount; ++i) {
        intParts[i] = uint8_t(data[2 * i]);
        temps.append(intParts[i] == 0xFF ? qQNaN() : double(intParts[i]));
    }
    logformat::logReadings(intParts);

    emit signalNewTemps(temps);
    noteTrip(m_safety.reading(temps, nowMs()));
    // Pre-heat's readings are drawn and checked; only regulation's run the law.
    if (!regulating())
        return;
    if (stageOfRow(m_tempIndex) && !std::isnan(controlTemperature(temps)))
        readingAccepted();

    if (const PanelStage *stage = stageOfRow(m_tempIndex))
        controlHeat(*stage, temps);
}

// ---- Heater and fan control ----

void SerialWorker::setDuties(double heaterDuty, double fanDuty)
{
    cpld::setControlDuties(txFrame, heaterDuty, fanDuty);
}

void SerialWorker::controlHeat(const PanelStage &stage, const QVector<double> &temps)
{
    const double avgTemp = controlTemperature(temps);
    if (std::isnan(avgTemp))
        return;
    const StageStep step = stageStep(stage, m_pid[0], avgTemp);
    if (step.liftUp)
        sendUpCmd();
    else
        sendDownCmd();
    applyControlStep(step.heaterDuty, step.fanDuty);
}

// The lift has stepped: the duties go out, then the step's position is saved.
void SerialWorker::applyControlStep(double duty, double fanDuty)
{
    setDuties(duty, fanDuty);
    const QString notSent = sendSnapshot();
    heaterDutySent(duty, notSent);
    savePositionOfStep();
    qDebug().nospace() << logtext::duty << duty << logtext::fanDuty << fanDuty;
    logformat::logNotSent(notSentControlStep, notSent);
}
