/*
 * Recognises host frames and builds the board's temperature answer. A reader first takes the total
 * length from the command byte, then tests the CRC and the head on the complete frame. Offsets
 * count from the first sync byte, so the pair must still be in front. Sealing and checking share
 * one CRC helper, which keeps both on the same byte range.
 */
#include "cpldframe.h"

#include "crc16.h"

#include <cmath>

namespace cpld {

namespace {

quint8 byteAt(const QByteArray &frame, int offset)
{
    return static_cast<quint8>(frame.at(offset));
}

quint16 frameCrc(const QByteArray &frame)
{
    // Leaves out two sync bytes in front and two CRC bytes behind, so a 20-byte request is summed
    // over offsets 2 to 17. The frame must hold at least 4 bytes.
    return crc16CcittFalse(frame.constData() + 2, frame.size() - 4);
}

} // namespace

int hostFrameLength(quint8 cmd1)
{
    switch (cmd1) {
    case Request:
        return kRequestLength;
    case Control:
        return kControlLength;
    case Lift:
        return kLiftLength;
    default:
        return 0;
    }
}

quint8 hostKindByte(quint8 cmd1)
{
    switch (cmd1) {
    case Request:
        return 0x28;
    case Control:
        return 0x2A;
    case Lift:
        return 0x35;
    default:
        return 0;
    }
}

bool hasHostHead(const QByteArray &frame)
{
    if (frame.size() < kHeadLength)
        return false;
    const quint8 cmd1 = byteAt(frame, kCmd1Offset);
    if (byteAt(frame, 2) != 0x02 || byteAt(frame, 3) != 0x04 || byteAt(frame, kCmd2Offset) != 0x00)
        return false;
    for (int offset = 6; offset < kBodyLengthOffset; ++offset) {
        if (byteAt(frame, offset) != 0x00)
            return false;
    }
    // An unknown cmd1 yields 0 here, so callers rule such commands out through hostFrameLength()
    // first.
    if (byteAt(frame, kKindOffset) != hostKindByte(cmd1))
        return false;
    return cmd1 == Lift || byteAt(frame, kSelectorOffset) == 0x00;
}

bool hasValidCrc(const QByteArray &frame)
{
    if (frame.size() < 4)
        return false;
    // Low byte first: a frame ending in 34 12 carries 0x1234.
    const quint16 received = static_cast<quint16>(byteAt(frame, frame.size() - 2) |
                                                  (byteAt(frame, frame.size() - 1) << 8));
    return received == frameCrc(frame);
}

void seal(QByteArray &frame)
{
    const quint16 crc = frameCrc(frame);
    frame[frame.size() - 2] = static_cast<char>(crc & 0xFF);
    frame[frame.size() - 1] = static_cast<char>(crc >> 8);
}

QByteArray liftFrameTail()
{
    return QByteArray::fromHex("03C2010000");
}

QByteArray buildTemperatureFrame(double sensorCelsius, int liftPosition)
{
    QByteArray frame(kTemperatureLength, '\0');
    frame[0] = static_cast<char>(kSync0);
    frame[1] = static_cast<char>(kSync1);
    // Board-to-host direction: the address pair of host frames, swapped.
    frame[2] = 0x04;
    frame[3] = 0x02;
    frame[kCmd1Offset] = static_cast<char>(Temperature);
    frame[kCmd2Offset] = 0x1B;
    frame[kBodyLengthOffset] = static_cast<char>(kTemperatureLength - kHeadLength);
    frame[kTemperatureLiftOffset] = static_cast<char>(qBound(0, liftPosition, 255));

    int whole = 0;
    int tenths = 0;
    // From 255 up the tenths stay 0. Zero, negative readings and NaN fail both tests and go out as
    // 0.0.
    if (sensorCelsius >= 255.0) {
        whole = 255;
    } else if (sensorCelsius > 0.0) {
        whole = static_cast<int>(std::floor(sensorCelsius));
        // Tenths are cut off, not rounded: 36.78 becomes 36 and 7.
        tenths = qBound(0, static_cast<int>((sensorCelsius - whole) * 10.0), 9);
    }
    frame[kSensorOffset] = static_cast<char>(whole);
    frame[kSensorTenthsOffset] = static_cast<char>(tenths);
    seal(frame);
    return frame;
}

} // namespace cpld
