#include "serialworker.h"

#include "consoletext.h"
#include "controltemperature.h"
#include "liftlimits.h"
#include "logtexts.h"
#include "positionfile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSerialPort>
#include <QSettings>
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
// not in the group that may open serial ports.
void logOpenFailure(const char *line, const char *link, const QString &portname,
                    const QSerialPort &port)
{
    qDebug() << line;
    qDebug().noquote() << QString("%1 %2: %3").arg(link, portname, port.errorString());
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
{}

SerialWorker::~SerialWorker()
{
    // The last step's position, if another panel's save held it back.
    if (m_positionUnsaved)
        saveMotorPosition();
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
}

void SerialWorker::onStartTest(int index)
{
    m_tempIndex = index;
    if (index == 0 || index == 1)
        qDebug().noquote() << logtext::startRequest + QString::number(index == 0 ? 40 : 70);
    else
        qDebug().noquote() << logtext::startRequest + QString(logtext::startRequestIndex) +
                                  QString::number(index);
    preTimer->start(preheatPeriodMs);
}

void SerialWorker::preheatTick()
{
    ++a;
    qDebug().nospace() << logtext::tick << a;

    writeToCpld(requestFrame);
    sendDownCmd();
    setDuties(100, 30);
    sendSnapshot();
    savePositionOfStep();
}

void SerialWorker::onSensorTemperature(int temperature)
{
    if ((temperature > 39 && m_tempIndex == 0) || (temperature > 69 && m_tempIndex == 1)) {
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
    releasePort(m_portCPLD);
    clearCpldInput();
    m_portCPLD = newPort(portname, 921600, this);
    if (m_portCPLD->open(QIODevice::ReadWrite)) {
        connect(m_portCPLD, &QSerialPort::readyRead, this, &SerialWorker::onReadyReadCPLD);
        closeOnHangUp(m_portCPLD, logtext::cpldHangUp, [this] { clearCpldInput(); });
        qDebug() << logtext::cpldOpened;
    } else {
        logOpenFailure(logtext::cpldOpenFailed, logtext::cpldLink, portname, *m_portCPLD);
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

void SerialWorker::sendSnapshot()
{
    const uint16_t crc = crc16(txFrame + 2, controlCrcOffset - 2);
    txFrame[controlCrcOffset] = uint8_t(crc & 0xFF);
    txFrame[controlCrcOffset + 1] = uint8_t(crc >> 8);
    writeToCpld(QByteArray(reinterpret_cast<const char *>(txFrame), sizeof(txFrame)));
}

void SerialWorker::writeToCpld(const QByteArray &frame)
{
    // A port that failed to open or was closed on a hang-up would only log Qt's warnings.
    if (!m_portCPLD || !m_portCPLD->isOpen())
        return;
    m_portCPLD->write(frame);
    m_portCPLD->flush();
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
        if (!m_saveDeferred)
            qDebug().noquote().nospace() << logtext::positionFileNote << "another save holds "
                                         << file.path() << ".lock - saving later";
        m_saveDeferred = true;
        saveTimer->start(saveRetryMs);
        return;
    }
    m_positionUnsaved = false;
    m_saveDeferred = false;
    saveTimer->stop();

    QSettings settings(file.path(), QSettings::IniFormat);
    settings.setValue("Motor/Position", m_position);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qDebug().noquote() << logtext::positionSaveFailed << settings.fileName();
}

// ---- BMC console link ----

void SerialWorker::openBMCSerial(const QString &portname)
{
    releasePort(m_portBMC);
    clearBmcInput();
    // A poll written to the earlier console gets no answer on this one.
    forgetBmcConsole();
    m_portBMC = newPort(portname, 115200, this);
    // Nothing reads the console before regulation: a chatty one must cost bounded memory.
    m_portBMC->setReadBufferSize(bmcReadBufferSize);
    if (m_portBMC->open(QIODevice::ReadWrite)) {
        closeOnHangUp(m_portBMC, logtext::bmcHangUp, [this] { clearBmcInput(); });
        m_portBMC->write("stty -echo\r");
        m_portBMC->flush();
        qDebug() << logtext::bmcOpened;
        if (m_readingBMC)
            connect(m_portBMC, &QSerialPort::readyRead, this, &SerialWorker::onReadyReadBMC,
                    Qt::UniqueConnection);
    } else {
        logOpenFailure(logtext::bmcOpenFailed, logtext::bmcLink, portname, *m_portBMC);
    }
}

void SerialWorker::discardBmcPortInput()
{
    if (!m_portBMC->isOpen())
        return;
    // Reading empties the port's buffer and lets it read from the line again, should it have
    // filled up; clearing drops what the line still holds.
    // What it shows last (a login prompt) still tells what may be typed.
    const QByteArray stale = m_portBMC->readAll();
    m_console.scan(stale.constData(), stale.size(), [](int, const uint8_t *, int) {});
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
    const PollPacer::Answer answer = m_pacer.prompt();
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

    if (m_tempIndex == 0)
        controlHeat40(temps);
    else if (m_tempIndex == 1)
        controlHeat(temps);
}

// ---- Heater and fan control ----

void SerialWorker::setDuties(double heaterDuty, double fanDuty)
{
    // Duties go on the wire as their integer part.
    std::memset(txFrame + heaterOffset, int(heaterDuty), heaterCount);
    std::memset(txFrame + fanOffset, int(fanDuty), fanCount);
}

void SerialWorker::controlHeat(const QVector<double> &temps)
{
    const double avgTemp = controlTemperature(temps);
    if (std::isnan(avgTemp))
        return;
    const double target = 70.0;
    const double fanDuty = m_pid[0].calculateFanDuty(avgTemp);
    const double duty = m_pid[0].calculate(target, avgTemp);
    if (avgTemp > target)
        sendUpCmd();
    else
        sendDownCmd();
    setDuties(duty, fanDuty);
    sendSnapshot();
    savePositionOfStep();
    qDebug().nospace() << logtext::duty << duty << logtext::fanDuty << fanDuty;
}

void SerialWorker::controlHeat40(const QVector<double> &temps)
{
    const double avgTemp = controlTemperature(temps);
    if (std::isnan(avgTemp))
        return;
    const double fanDuty = m_pid[0].calculateFanDuty1(avgTemp);
    if (avgTemp >= 40.0)
        sendUpCmd();
    else
        sendDownCmd();
    setDuties(0, fanDuty);
    sendSnapshot();
    savePositionOfStep();
    qDebug().nospace() << logtext::duty << 0 << logtext::fanDuty << fanDuty;
}
