/*
 * Builds board frames and computes their checksum bit by bit. The frame builders lay out the bytes
 * first and pass them through withCrc(), while the request and lift frames are fixed bytes that
 * already carry their checksums.
 */
#include "cpldframes.h"

namespace cpld {

uint16_t crc16(const QByteArray &bytes)
{
    uint16_t crc = 0xFFFF;
    for (const char c : bytes) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool inputBit = (uint8_t(c) >> bit) & 1;
            // Read before the shift, which pushes this bit out of the 16-bit value.
            const bool topBit = crc & 0x8000;
            crc = uint16_t(crc << 1);
            if (inputBit != topBit)
                crc ^= 0x1021;
        }
    }
    return crc;
}

uint16_t frameCrc(const QByteArray &frame)
{
    // Leaves out the two sync bytes and the two CRC bytes: a 35-byte frame is summed over offsets
    // 2 to 32.
    return crc16(frame.mid(2, frame.size() - 4));
}

bool endsWithItsCrc(const QByteArray &frame)
{
    if (frame.size() < 4)
        return false;
    const uint16_t crc = frameCrc(frame);
    return uint8_t(frame[frame.size() - 2]) == (crc & 0xFF) &&
           uint8_t(frame[frame.size() - 1]) == (crc >> 8);
}

namespace {

QByteArray withCrc(QByteArray frame)
{
    // The two places must exist before frameCrc() runs, because it skips the last two bytes
    // whatever they hold.
    frame.append(2, '\0');
    const uint16_t crc = frameCrc(frame);
    frame[frame.size() - 2] = char(crc & 0xFF);
    frame[frame.size() - 1] = char(crc >> 8);
    return frame;
}

} // namespace

QByteArray temperatureFrame(int sensor)
{
    QByteArray frame(33, '\0');
    frame[0] = char(0xA5);
    frame[1] = char(0x5A);
    frame[2] = 0x04;
    frame[3] = 0x02;
    frame[4] = 0x10;
    frame[5] = 0x1B;
    // Bytes the program does not read: a pattern, so a parser that reads the wrong offset
    // shows it.
    for (int i = 6; i < 33; ++i)
        frame[i] = char(i);
    // Must follow the loop, which would otherwise overwrite the reading with 25.
    frame[25] = char(uint8_t(sensor));
    return withCrc(frame);
}

QByteArray controlFrame(uint8_t heater, uint8_t fan)
{
    QByteArray frame = QByteArray::fromHex("A55A0204070000000000000000222A00");
    // 16 head bytes, 24 heater, 4 fan and 4 zero bytes make 48; the CRC brings the frame to 50.
    frame.append(24, char(heater));
    frame.append(4, char(fan));
    frame.append(4, '\0');
    return withCrc(frame);
}

QByteArray requestFrame()
{
    return QByteArray::fromHex("A55A020405000000000000000004280000009E0C");
}

QByteArray downPair()
{
    return QByteArray::fromHex("A55A02041100000000000000000835000103C20100001C32"
                               "A55A02041100000000000000000835010003C2010000DDCF");
}

QByteArray upPair()
{
    return QByteArray::fromHex("A55A02041100000000000000000835000003C2010000BC77"
                               "A55A02041100000000000000000835010103C20100007D8A");
}

} // namespace cpld
