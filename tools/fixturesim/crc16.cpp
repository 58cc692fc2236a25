/*
 * Computes the frame checksum bit by bit without a table; empty input returns 0xFFFF.
 */
#include "crc16.h"

quint16 crc16CcittFalse(const char *data, int length)
{
    quint16 crc = 0xFFFF;
    for (int i = 0; i < length; ++i) {
        crc ^= static_cast<quint16>(static_cast<quint8>(data[i]) << 8);
        for (int bit = 0; bit < 8; ++bit) {
            // The top bit is read before the shift loses it.
            const bool carry = crc & 0x8000;
            crc = static_cast<quint16>(crc << 1);
            if (carry)
                crc ^= 0x1021;
        }
    }
    return crc;
}
