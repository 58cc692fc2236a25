/*
 * Builds and checks the byte sequences of both links, and the text their readings should produce.
 * The frame builders lay out the payload first and append the CRC last, since it covers everything
 * between the two sync bytes and itself. Console replies go from whole degrees to byte pairs, then
 * to hex lines and a prompt.
 */
#include "wirebytes.h"

#include <QStringList>
#include <cmath>

namespace wire {

const QByteArray echoOff = "stty -echo\r";
const QByteArray fruCommand = "ipmitool fru print 0\r";
const QByteArray pollLine = "ipmitool raw 0x36 0x6c 0xdf 0xdd 0x00 0x03\r";
const QByteArray prompt = "root@bmc:~# ";

const QByteArray requestFrame = QByteArray::fromHex("A55A020405000000000000000004280000009E0C");
const QByteArray liftUpPair =
    QByteArray::fromHex("A55A02041100000000000000000835000003C2010000BC77"
                        "A55A02041100000000000000000835010103C20100007D8A");
const QByteArray liftDownPair =
    QByteArray::fromHex("A55A02041100000000000000000835000103C20100001C32"
                        "A55A02041100000000000000000835010003C2010000DDCF");

uint16_t crc16(const QByteArray &bytes)
{
    uint16_t crc = 0xFFFF;
    for (const char c : bytes) {
        const auto byte = uint8_t(c);
        for (int bit = 7; bit >= 0; --bit) {
            // Compares the next input bit, highest first, with the bit about to leave the
            // register; the polynomial is applied only when they differ. Empty input runs no step
            // and gives 0xFFFF.
            const bool feedback = ((byte >> bit) & 1) != ((crc >> 15) & 1);
            crc = uint16_t(crc << 1);
            if (feedback)
                crc ^= 0x1021;
        }
    }
    return crc;
}

uint16_t frameCrc(const QByteArray &frame)
{
    return crc16(frame.mid(2, frame.size() - 4));
}

bool endsWithItsCrc(const QByteArray &frame)
{
    // Below four bytes frameCrc could pass mid() a length of -1, which means everything to the
    // end. At exactly four the CRC covers nothing, so only FF FF passes.
    if (frame.size() < 4)
        return false;
    const uint16_t crc = frameCrc(frame);
    return uint8_t(frame[frame.size() - 2]) == (crc & 0xFF) &&
           uint8_t(frame[frame.size() - 1]) == (crc >> 8);
}

namespace {

// Expects a frame that has no CRC yet: mid(2) covers the same bytes that frameCrc selects once the
// two are appended.
void appendCrc(QByteArray &frame)
{
    const uint16_t crc = crc16(frame.mid(2));
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
}

} // namespace

QByteArray temperatureFrame(int sensor)
{
    QByteArray frame = QByteArray::fromHex("A55A3C01101B");
    // Bytes the program does not interpret; not all zero, so a misplaced read shows.
    for (int offset = 6; offset < 25; ++offset)
        frame.append(char(offset));
    // The sensor sits at offset 25; with 26 to 32 after it the frame has 33 bytes, and the CRC
    // makes 35.
    frame.append(char(sensor));
    for (int offset = 26; offset < 33; ++offset)
        frame.append(char(0x80 + offset));
    appendCrc(frame);
    return frame;
}

QByteArray controlFrame(int heater, int fan)
{
    QByteArray frame = QByteArray::fromHex("A55A0204070000000000000000222A00");
    frame.append(QByteArray(24, char(heater)));
    frame.append(QByteArray(4, char(fan)));
    frame.append(QByteArray(4, '\0'));
    appendCrc(frame);
    return frame;
}

QByteArray replyBytes(const QVector<int> &wholeDegrees, uint8_t secondByte)
{
    QByteArray bytes;
    for (const int degrees : wholeDegrees) {
        bytes.append(char(degrees));
        bytes.append(char(secondByte));
    }
    return bytes;
}

QVector<int> allChannels(int wholeDegrees)
{
    return QVector<int>(24, wholeDegrees);
}

QByteArray hexDump(const QByteArray &bytes, const DumpStyle &style)
{
    QByteArray text;
    for (int i = 0; i < bytes.size(); ++i) {
        QByteArray digits = bytes.mid(i, 1).toHex();
        text += ' ' + (style.upperCase ? digits.toUpper() : digits);
        // The second test ends a short last line; a full last line still gets one ending. perLine
        // must not be zero.
        if ((i + 1) % style.perLine == 0 || i + 1 == bytes.size())
            text += style.lineEnd;
    }
    return text;
}

QByteArray consoleReply(const QVector<int> &wholeDegrees, uint8_t secondByte)
{
    return hexDump(replyBytes(wholeDegrees, secondByte)) + prompt;
}

QString readingText(const QVector<double> &values)
{
    QStringList parts;
    for (const double v : values)
        parts << (std::isnan(v) ? QStringLiteral("nan") : QString::number(v));
    return parts.join(' ');
}

QString readingText(const QVector<int> &wholeDegrees)
{
    QVector<double> values;
    for (const int degrees : wholeDegrees)
        values << (degrees == 0xFF ? qQNaN() : double(degrees));
    return readingText(values);
}

QString readingTextOfDump(const QString &hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    QVector<int> whole;
    // Only the first byte of each pair counts: "1e 00 ff 00" gives "30 nan". The quint8 cast keeps
    // 0xFF from turning into -1.
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        whole << quint8(bytes[i]);
    return readingText(whole);
}

} // namespace wire
