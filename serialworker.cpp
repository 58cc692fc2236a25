#include "serialworker.h"

#include "consoletext.h"
#include "controltemperature.h"
#include "lastgasp.h"
#include "liftlimits.h"
#include "logtexts.h"
#include "portlock.h"
#include "positionfile.h"
#include "stagelaw.h"
#include "stages.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSerialPort>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <array>
#include <cmath>
#include <cstring>

namespace {

// Fixed frames to the CPLD board, CRC included.
const QByteArray requestFrame = QByteArray::fromHex("A55A020405000000000000000004280000009E0C");
const QByteArray liftDownX =
    QByteArray::fromHex("A55A02041100000000000000000835000103C20100001C32");
const QByteArray liftDownY =
    QByteArray::fromHex("A55A02041100000000000000000835010003C2010000DDCF");
const QByteArray liftUpX = QByteArray::fromHex("A55A02041100000000000000000835000003C2010000BC77");
const QByteArray liftUpY = QByteArray::fromHex("A55A02041100000000000000000835010103C20100007D8A");

// Head of the control frame: cmd1 0x07, body length 34, kind byte 0x2A.
const uint8_t controlHead[16] = {0xA5, 0x5A, 0x02, 0x04, 0x07, 0x00, 0x00, 0x00,
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x22, 0x2A, 0x00};
constexpr int heaterOffset = 16;
constexpr int heaterCount = 24;
constexpr int fanOffset = 40;
constexpr int fanCount = 4;
constexpr int controlCrcOffset = 48;

// Temperature frame from the board.
constexpr int temperatureFrameLength = 35;
// A5 5A, two bytes not read here, then the two command bytes: enough to judge a sync pair.
constexpr int syncPairAndCommandLength = 6;
constexpr uint8_t temperatureCmd1 = 0x10;
constexpr uint8_t temperatureCmd2 = 0x1B;
constexpr int sensorOffset = 25;
const char syncPair[] = "\xA5\x5A";

// CRC-16/CCITT-FALSE (polynomial 0x1021, MSB first), one table step per byte: every
// temperature frame is checked, so the bitwise loop would dominate the parser.
constexpr std::array<uint16_t, 256> makeCrcTable()
{
    std::array<uint16_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        uint16_t crc = uint16_t(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
        table[byte] = crc;
    }
    return table;
}
constexpr std::array<uint16_t, 256> crcTable = makeCrcTable();

const char pollCommand[] = "ipmitool raw 0x36 0x6c 0xdf 0xdd 0x00 0x03\r";
// Ctrl-C, as an operator types it at a prompt that does not return.
const char interruptKey[] = "\x03";
constexpr int bmcReplyLength = 48;
static_assert(ConsoleText::replyDigitCapacity == 2 * bmcReplyLength, "two digits a byte");
// Replies slower than this are a fault the operator sees.
constexpr qint64 slowReplyMs = 2000;
// The console's last line in a fault: enough to tell the prompt it shows.
constexpr int shownLineLength = 80;
constexpr int bmcBufferCap = 64 * 1024;
constexpr int bmcBufferKeep = 4 * 1024;
// The most the BMC port keeps unread: before regulation nothing reads it.
constexpr qint64 bmcReadBufferSize = 64 * 1024;

constexpr int preheatPeriodMs = 1000;
constexpr int regulationDelayMs = 200;
constexpr int pollPeriodMs = 500;
constexpr int saveRetryMs = 200;
// A save held back by another panel's lock that long is reported as failed.
constexpr qint64 saveGiveUpMs = 10000;
// At close the last step's save waits that long for the lock, polling it.
constexpr int closeSaveWaitMs = 1000;
constexpr int closeSavePollMs = 20;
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

QString positionFilePath()
{
    return QCoreApplication::applicationDirPath() + "/motor.ini";
}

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

// The failure line, then which device and why: a missing device, say, or an operator who is
// not in the group that may open serial ports. The same device and reason go to the window.
FixtureFault logOpenFailure(const char *line, const char *link, const QString &portname,
                            const QSerialPort &port, FixtureFault::Kind kind)
{
    const QString detail = QString("%1: %2").arg(portname, port.errorString());
    qDebug() << line;
    qDebug().noquote() << QString("%1 %2").arg(link, detail);
    return FixtureFault{kind, true, 0, detail};
}

// A frame's log lines cost more than parsing it, so they are put together by hand and handed
// to the log as one ready text.
void logTemperatureFrame(const uint8_t *frame)
{
    static const char digits[] = "0123456789abcdef";
    const auto &prefix = logtext::temperatureFrame;
    char line[sizeof(prefix) + 2 * temperatureFrameLength];
    char *out = line + sizeof(prefix) - 1;
    std::memcpy(line, prefix, sizeof(prefix) - 1);
    for (int i = 0; i < temperatureFrameLength; ++i) {
        *out++ = digits[frame[i] >> 4];
        *out++ = digits[frame[i] & 0x0F];
    }
    *out = '\0';
    qDebug("%s", line);
}

void logSensorTemperature(int temperature)
{
    const auto &prefix = logtext::sensor;
    char line[sizeof(prefix) + 3];
    std::memcpy(line, prefix, sizeof(prefix) - 1);
    char *out = line + sizeof(prefix) - 1;
    if (temperature >= 100)
        *out++ = char('0' + temperature / 100);
    if (temperature >= 10)
        *out++ = char('0' + temperature / 10 % 10);
    *out++ = char('0' + temperature % 10);
    *out = '\0';
    qDebug("%s", line);
}

// One channel of the temps line: a blank, then the whole degrees, or "nan" for 0xFF.
char *appendReading(char *out, uint8_t intPart)
{
    *out++ = ' ';
    if (intPart == 0xFF) {
        std::memcpy(out, "nan", 3);
        return out + 3;
    }
    if (intPart >= 100)
        *out++ = char('0' + intPart / 100);
    if (intPart >= 10)
        *out++ = char('0' + intPart / 10 % 10);
    *out++ = char('0' + intPart % 10);
    return out;
}

// The line the console shows last (the one before, if the last is still empty), its control
// characters written out as \x1b and the like.
QString shownLastLine(const QByteArray &text)
{
    int end = text.size();
    int start = text.lastIndexOf('\n', end - 1) + 1;
    if (text.mid(start).trimmed().isEmpty() && start > 0) {
        end = start - 1;
        start = text.lastIndexOf('\n', end - 1) + 1;
    }
    while (end > start && text[end - 1] == '\r')
        --end;
    start = qMax(start, end - shownLineLength);
    QByteArray shown;
    for (int i = start; i < end; ++i) {
        const auto c = uint8_t(text[i]);
        if (c < 0x20 || c == 0x7F)
            shown += "\\x" + QByteArray::number(c, 16).rightJustified(2, '0');
        else
            shown += char(c);
    }
    return QString::fromUtf8(shown);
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
}

SerialWorker::~SerialWorker()
{
    stopSafely();
    lastgasp::disarm();
    lastgasp::releaseLock(lastgasp::BmcLock);
    lastgasp::releaseLock(lastgasp::CpldLock);
    // The last step's position, if another panel's save held it back.
    if (m_positionUnsaved)
        savePositionAtClose();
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

    const PositionFile file = PositionFile::resolve(positionFilePath());
    if (file.isRefused()) {
        qDebug().noquote() << file.refusal();
    } else {
        QSettings settings(file.path(), QSettings::IniFormat);
        m_position = settings.value("Motor/Position", 0).toInt();
    }
    qDebug() << m_position;

    saveTimer = new QTimer(this);
    saveTimer->setSingleShot(true);
    connect(saveTimer, &QTimer::timeout, this, &SerialWorker::saveMotorPosition);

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
}

void SerialWorker::onStartTest(int index)
{
    m_tempIndex = index;
    if (const PanelStage *stage = stageOfRow(index))
        qDebug().noquote() << logtext::startRequest + QString(stage->name);
    else
        qDebug().noquote() << logtext::startRequest + QString(logtext::startRequestIndex) +
                                  QString::number(index);
    m_boardOutage.startCounting();
    preTimer->start(preheatPeriodMs);
    armLastGasp();
}

void SerialWorker::preheatTick()
{
    ++a;
    qDebug().nospace() << logtext::tick << a;

    const bool heat = boardTemperatureIsFresh();
    writeToCpld(requestFrame.constData(), requestFrame.size());
    sendDownCmd();
    setDuties(heat ? preheatHeaterDuty : safeHeaterDuty, preheatFanDuty);
    const QString notSent = sendSnapshot();
    savePositionOfStep();
    reportNotSent(notSentPreheatTick, notSent);
}

// Pre-heat heats only while the board reports its temperature: without it nothing ends the
// heating.
bool SerialWorker::boardTemperatureIsFresh()
{
    if (m_boardOutage.beginIfDue())
        qDebug().noquote() << outageLine(logtext::noBoardTemperature);
    if (!m_boardOutage.isOn())
        return true;
    raiseFault(FixtureFault::NoBoardTemperature, true, m_boardOutage.seconds());
    return false;
}

void SerialWorker::boardTemperatureArrived()
{
    if (const auto outage = m_boardOutage.feedback()) {
        qDebug().noquote() << outageEndLine(logtext::boardTemperatureBack, *outage, ": full power");
        raiseFault(FixtureFault::NoBoardTemperature, false, *outage);
    }
}

void SerialWorker::onSensorTemperature(int temperature)
{
    const PanelStage *stage = stageOfRow(m_tempIndex);
    if (stage && temperature > stage->switchAbove) {
        preTimer->stop();
        QTimer::singleShot(regulationDelayMs, Qt::PreciseTimer, this,
                           &SerialWorker::startRegulation);
    }
}

void SerialWorker::startRegulation()
{
    m_readingBMC = true;
    if (m_portBMC) {
        connect(m_portBMC, &QSerialPort::readyRead, this, &SerialWorker::onReadyReadBMC,
                Qt::UniqueConnection);
        discardBmcPortInput();
    }
    // What the console printed before (the answer to "stty -echo", the reply to a poll of an
    // earlier run) is no reading of this regulation.
    clearBmcInput();
    // A board that reports more often than the poll period must not hold the poll off.
    if (!pidTimer->isActive())
        pidTimer->start(pollPeriodMs);
    // Nor put the safe state off: the readings are counted from the first start of regulation.
    if (!readingWatch->isActive()) {
        m_readingOutage.startCounting();
        readingWatch->start(FeedbackOutage::limitMs);
    }
}

// A reading the control step acts on: the heaters may follow it again.
void SerialWorker::readingAccepted()
{
    readingWatch->start(FeedbackOutage::limitMs);
    if (const auto outage = m_readingOutage.feedback()) {
        qDebug().noquote() << outageEndLine(logtext::readingsBack, *outage);
        raiseFault(FixtureFault::NoReading, false, *outage);
    }
}

// The last control frame would otherwise stay on the board with nobody regulating.
void SerialWorker::onReadingSilence()
{
    if (m_readingOutage.begin())
        qDebug().noquote() << outageLine(logtext::noReading);
    sendSafeState();
    raiseFault(FixtureFault::NoReading, true, m_readingOutage.seconds());
    readingWatch->start(safeRepeatMs);
}

void SerialWorker::sendSafeState()
{
    setDuties(safeHeaterDuty, safeFanDuty);
    reportNotSent(notSentSafeState, sendSnapshot());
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
    uint8_t frame[sizeof(txFrame)];
    std::memcpy(frame, txFrame, sizeof(frame));
    std::memset(frame + heaterOffset, int(safeHeaterDuty), heaterCount);
    std::memset(frame + fanOffset, int(safeFanDuty), fanCount);
    const uint16_t crc = crc16(frame + 2, controlCrcOffset - 2);
    frame[controlCrcOffset] = uint8_t(crc & 0xFF);
    frame[controlCrcOffset + 1] = uint8_t(crc >> 8);
    lastgasp::arm(int(m_portCPLD->handle()),
                  QByteArray(reinterpret_cast<const char *>(frame), sizeof(frame)));
}

void SerialWorker::reportNotSent(const char *what, const QString &why)
{
    if (!why.isEmpty())
        qDebug().noquote().nospace() << logtext::notSent << what << " (" << why << ")";
}

void SerialWorker::pollBMC()
{
    if (!m_portBMC || !m_portBMC->isOpen())
        return;
    // A poll typed at a login prompt is a user name or a password: failed logins lock the
    // account on many BMCs.
    noteBmcLogin();
    if (m_consoleLogin)
        return;
    switch (m_pacer.tick()) {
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
    if (m_consoleLogin || !m_console.asksForLogin())
        return;
    qDebug("%s", logtext::consoleLogin);
    raiseFault(FixtureFault::ConsoleLogin, true, 0);
}

void SerialWorker::interruptBmc()
{
    m_portBMC->write(interruptKey, sizeof(interruptKey) - 1);
    m_portBMC->flush();
    qDebug("%s", logtext::consoleInterrupt);
    const QString line = shownLastLine(m_buffer);
    if (!m_noRootPrompt)
        qDebug().noquote() << logtext::noRootPrompt + line;
    if (!m_noRootPrompt || line != m_noRootPromptLine)
        raiseFault(FixtureFault::NoRootPrompt, true, m_pacer.msSincePrompt() / 1000.0, line);
    m_noRootPromptLine = line;
}

void SerialWorker::raiseFault(FixtureFault::Kind kind, bool raised, double seconds,
                              const QString &detail)
{
    switch (kind) {
    case FixtureFault::ConsoleSlow:
        m_consoleSlow = raised;
        m_slowSeconds = seconds;
        break;
    case FixtureFault::ConsoleLogin:
        m_consoleLogin = raised;
        break;
    case FixtureFault::NoRootPrompt:
        m_noRootPrompt = raised;
        break;
    default:
        break;
    }
    FixtureFault fault;
    fault.kind = kind;
    fault.raised = raised;
    fault.seconds = seconds;
    fault.detail = detail;
    emit signalFault(fault);
}

// ---- CPLD link ----

void SerialWorker::openCPLDSerial(const QString &portname)
{
    lastgasp::disarm();
    lastgasp::releaseLock(lastgasp::CpldLock);
    releasePort(m_portCPLD);
    clearCpldInput();
    m_portCPLD = newPort(portname, 921600, this);
    if (m_portCPLD->open(QIODevice::ReadWrite)) {
        connect(m_portCPLD, &QSerialPort::readyRead, this, &SerialWorker::onReadyReadCPLD);
        m_boardOutage.startCounting();
        lastgasp::holdLock(lastgasp::CpldLock, portlock::lockFilePath(portname));
        closeOnHangUp(m_portCPLD, logtext::cpldHangUp, [this, portname] {
            lastgasp::disarm();
            lastgasp::releaseLock(lastgasp::CpldLock);
            clearCpldInput();
            emit signalFault(FixtureFault{FixtureFault::CpldLinkLost, true, 0, portname});
        });
        qDebug() << logtext::cpldOpened;
        armLastGasp();
        // A good open ends an earlier failure to open this link and a hang-up of it.
        emit signalFault(FixtureFault{FixtureFault::CpldOpenFailed, false, 0, {}});
        emit signalFault(FixtureFault{FixtureFault::CpldLinkLost, false, 0, {}});
    } else {
        emit signalFault(logOpenFailure(logtext::cpldOpenFailed, logtext::cpldLink, portname,
                                        *m_portCPLD, FixtureFault::CpldOpenFailed));
    }
}

void SerialWorker::initFrame()
{
    std::memset(txFrame, 0, sizeof(txFrame));
    std::memcpy(txFrame, controlHead, sizeof(controlHead));
}

uint16_t SerialWorker::crc16(const uint8_t *data, uint16_t len)
{
    uint16_t crc = 0xFFFF;
    for (uint16_t i = 0; i < len; ++i)
        crc = uint16_t(crc << 8) ^ crcTable[(crc >> 8) ^ data[i]];
    return crc;
}

QString SerialWorker::sendSnapshot()
{
    const uint16_t crc = crc16(txFrame + 2, controlCrcOffset - 2);
    txFrame[controlCrcOffset] = uint8_t(crc & 0xFF);
    txFrame[controlCrcOffset + 1] = uint8_t(crc >> 8);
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
    m_cpldBuffer.reserve(2 * temperatureFrameLength);
    m_cpldAwaited = 0;
}

void SerialWorker::onReadyReadCPLD()
{
    handleCpldBytes(m_portCPLD->readAll());
}

void SerialWorker::handleCpldBytes(const QByteArray &bytes)
{
    m_cpldBuffer.append(bytes);
    // Until the buffer reaches this size the scan below would stop where it stopped last
    // time: a line delivering a byte or two per read costs each read only the append.
    if (m_cpldBuffer.size() < m_cpldAwaited)
        return;
    const auto *data = reinterpret_cast<const uint8_t *>(m_cpldBuffer.constData());
    const int size = m_cpldBuffer.size();

    // Consume by index and cut the buffer once, so the cost stays linear in the bytes.
    int pos = 0;
    int awaited = syncPairAndCommandLength;
    while (size - pos >= syncPairAndCommandLength) {
        const int sync = m_cpldBuffer.indexOf(syncPair, pos);
        if (sync < 0) {
            // A trailing A5 may be the first half of a sync pair split across reads.
            pos = data[size - 1] == 0xA5 ? size - 1 : size;
            break;
        }
        pos = sync;
        if (size - pos < syncPairAndCommandLength)
            break;
        if (data[pos + 4] != temperatureCmd1 || data[pos + 5] != temperatureCmd2) {
            pos += 2;
            continue;
        }
        if (size - pos < temperatureFrameLength) {
            awaited = temperatureFrameLength;
            break;
        }

        const uint8_t *frame = data + pos;
        pos += temperatureFrameLength;
        logTemperatureFrame(frame);

        const uint16_t recvCrc = uint16_t(frame[33] + 256 * frame[34]);
        const uint16_t calcCrc = crc16(frame + 2, 31);
        if (recvCrc != calcCrc) {
            qDebug("%s", logtext::crcError);
            continue;
        }
        const int temperature = frame[sensorOffset];
        logSensorTemperature(temperature);
        boardTemperatureArrived();
        onSensorTemperature(temperature);
    }
    m_cpldBuffer.remove(0, pos);
    m_cpldAwaited = awaited;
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
    if (m_position <= lowestPosition || !stepLift(liftDownX, liftDownY)) {
        qDebug() << m_position;
        return;
    }
    --m_position;
    qDebug() << m_position;
    m_positionUnsaved = true;
}

void SerialWorker::sendUpCmd()
{
    if (m_position >= highestPosition || !stepLift(liftUpX, liftUpY)) {
        qDebug() << m_position;
        return;
    }
    ++m_position;
    qDebug() << m_position;
    m_positionUnsaved = true;
}

// Called once the control frame of a tick or a reading has gone out.
void SerialWorker::savePositionOfStep()
{
    if (m_positionUnsaved)
        saveMotorPosition();
}

void SerialWorker::saveMotorPosition()
{
    const PositionFile file = PositionFile::resolve(positionFilePath());
    if (file.isRefused()) {
        // The position stays in memory; the next step tries again.
        m_positionUnsaved = false;
        qDebug().noquote() << logtext::positionSaveFailed << file.path();
        qDebug().noquote() << file.refusal();
        return;
    }
    if (!PositionFile::lockIsFree(file.path())) {
        if (!m_saveDeferred) {
            qDebug().noquote().nospace() << logtext::positionFileNote << "another save holds "
                                         << file.path() << ".lock - saving later";
            m_saveWaiting.start();
        } else if (!m_saveFailureLogged && m_saveWaiting.hasExpired(saveGiveUpMs)) {
            // Tried on all the same: the lock may yet come free.
            qDebug().noquote() << logtext::positionSaveFailed << file.path();
            qDebug().noquote() << PositionFile::lockHolder(file.path());
            m_saveFailureLogged = true;
        }
        m_saveDeferred = true;
        saveTimer->start(saveRetryMs);
        return;
    }
    m_positionUnsaved = false;
    m_saveDeferred = false;
    m_saveFailureLogged = false;
    saveTimer->stop();

    QSettings settings(file.path(), QSettings::IniFormat);
    settings.setValue("Motor/Position", m_position);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qDebug().noquote() << logtext::positionSaveFailed << settings.fileName();
}

// The thread is ending: the lock gets a last short wait, and a save it still holds back is
// reported, not dropped.
void SerialWorker::savePositionAtClose()
{
    const PositionFile file = PositionFile::resolve(positionFilePath());
    QElapsedTimer waited;
    waited.start();
    while (!file.isRefused() && !PositionFile::lockIsFree(file.path()) &&
           !waited.hasExpired(closeSaveWaitMs))
        QThread::msleep(closeSavePollMs);
    if (file.isRefused() || PositionFile::lockIsFree(file.path())) {
        saveMotorPosition();
        return;
    }
    qDebug().noquote() << logtext::positionSaveFailed << file.path();
    qDebug().noquote() << PositionFile::lockHolder(file.path());
}

// ---- BMC console link ----

void SerialWorker::openBMCSerial(const QString &portname)
{
    lastgasp::releaseLock(lastgasp::BmcLock);
    releasePort(m_portBMC);
    clearBmcInput();
    // A poll written to the earlier console gets no answer on this one.
    forgetBmcConsole();
    m_portBMC = newPort(portname, 115200, this);
    // Nothing reads the console before regulation: a chatty one must cost bounded memory.
    m_portBMC->setReadBufferSize(bmcReadBufferSize);
    if (m_portBMC->open(QIODevice::ReadWrite)) {
        lastgasp::holdLock(lastgasp::BmcLock, portlock::lockFilePath(portname));
        closeOnHangUp(m_portBMC, logtext::bmcHangUp, [this, portname] {
            lastgasp::releaseLock(lastgasp::BmcLock);
            clearBmcInput();
            emit signalFault(FixtureFault{FixtureFault::BmcLinkLost, true, 0, portname});
        });
        // What the console showed before (its prompt at start) answers nothing typed here.
        m_portBMC->clear(QSerialPort::Input);
        m_portBMC->write("stty -echo\r");
        m_portBMC->flush();
        // Its prompt may come once regulation has begun: no poll's answer.
        m_pacer.lineTyped();
        qDebug() << logtext::bmcOpened;
        // A good open ends an earlier failure to open this link and a hang-up of it.
        emit signalFault(FixtureFault{FixtureFault::BmcOpenFailed, false, 0, {}});
        emit signalFault(FixtureFault{FixtureFault::BmcLinkLost, false, 0, {}});
        if (m_readingBMC)
            connect(m_portBMC, &QSerialPort::readyRead, this, &SerialWorker::onReadyReadBMC,
                    Qt::UniqueConnection);
    } else {
        emit signalFault(logOpenFailure(logtext::bmcOpenFailed, logtext::bmcLink, portname,
                                        *m_portBMC, FixtureFault::BmcOpenFailed));
    }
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
    m_pacer.holdOff();
}

void SerialWorker::forgetBmcConsole()
{
    m_console.reset();
    m_pacer.reset();
    for (const auto kind :
         {FixtureFault::ConsoleSlow, FixtureFault::ConsoleLogin, FixtureFault::NoRootPrompt}) {
        const bool raised = kind == FixtureFault::ConsoleSlow    ? m_consoleSlow
                            : kind == FixtureFault::ConsoleLogin ? m_consoleLogin
                                                                 : m_noRootPrompt;
        if (raised)
            raiseFault(kind, false, 0);
    }
}

void SerialWorker::onReadyReadBMC()
{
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
    const double promptlessSeconds = m_pacer.msSincePrompt() / 1000.0;
    const PollPacer::Answer answer = m_pacer.prompt(count == ConsoleText::replyDigitCapacity);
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
    parsePIDData(QByteArray(data, bmcReplyLength));
}

void SerialWorker::noteBmcReplyTime(const PollPacer::Answer &answer)
{
    if (!answer.ofPoll)
        return;
    const double seconds = std::round(answer.replyMs / 100.0) / 10.0;
    if (answer.replyMs > slowReplyMs) {
        if (!m_consoleSlow)
            qDebug().noquote() << logtext::consoleSlow + QString::number(seconds, 'f', 1) +
                                      " s a reply";
        if (!m_consoleSlow || seconds != m_slowSeconds)
            raiseFault(FixtureFault::ConsoleSlow, true, seconds);
    } else if (m_consoleSlow) {
        raiseFault(FixtureFault::ConsoleSlow, false, seconds);
    }
}

void SerialWorker::noteBmcPrompt(double promptlessSeconds)
{
    if (m_noRootPrompt)
        raiseFault(FixtureFault::NoRootPrompt, false, promptlessSeconds);
    if (m_consoleLogin)
        raiseFault(FixtureFault::ConsoleLogin, false, 0);
}

void SerialWorker::parsePIDData(const QByteArray &data)
{
    QVector<double> temps;
    temps.reserve(24);
    // The readings are whole degrees, so the line lists them as integers: formatted as
    // doubles they cost more than the rest of the reply. It is written before the reading is
    // passed on.
    char line[sizeof(logtext::temps) + 24 * sizeof(" 254")];
    std::memcpy(line, logtext::temps, sizeof(logtext::temps) - 1);
    char *end = line + sizeof(logtext::temps) - 1;
    for (int i = 0; i < 24; ++i) {
        const uint8_t intPart = uint8_t(data[2 * i]);
        temps.append(intPart == 0xFF ? qQNaN() : double(intPart));
        end = appendReading(end, intPart);
    }
    *end = '\0';
    qDebug("%s", line);

    emit signalNewTemps(temps);
    if (stageOfRow(m_tempIndex) && !std::isnan(controlTemperature(temps)))
        readingAccepted();

    if (const PanelStage *stage = stageOfRow(m_tempIndex))
        controlHeat(*stage, temps);
}

// ---- Heater and fan control ----

void SerialWorker::setDuties(double heaterDuty, double fanDuty)
{
    // Duties go on the wire as their integer part.
    std::memset(txFrame + heaterOffset, int(heaterDuty), heaterCount);
    std::memset(txFrame + fanOffset, int(fanDuty), fanCount);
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
    savePositionOfStep();
    qDebug().nospace() << logtext::duty << duty << logtext::fanDuty << fanDuty;
    reportNotSent(notSentControlStep, notSent);
}
