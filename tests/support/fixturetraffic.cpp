/*
 * Turns readings into board frames and console replies, and splits the program's outgoing stream
 * back into frames. The receiver keeps an unfinished frame between calls, so a stream may be fed
 * in pieces of any size.
 */
#include "fixturetraffic.h"

#include "wirebytes.h"

#include <cmath>

namespace FixtureTraffic {

const char bmcPrompt[] = "root@bmc:~# ";

uint16_t crc16(const uint8_t *data, int len)
{
    return wire::crc16(QByteArray::fromRawData(reinterpret_cast<const char *>(data), len));
}

QByteArray temperatureFrame(int sensor, bool goodCrc)
{
    QByteArray frame = wire::temperatureFrame(sensor);
    if (!goodCrc) {
        // Flipping one bit in each CRC byte guarantees a mismatch, whatever the sensor value.
        frame[33] = char(frame[33] ^ 0x01);
        frame[34] = char(frame[34] ^ 0x01);
    }
    return frame;
}

QByteArray bmcReply(const QVector<double> &temps)
{
    QVector<int> whole;
    for (int i = 0; i < 24; ++i) {
        // Channels beyond the end of temps count as NaN and go out as 0xFF; 45.9 is cut to 45.
        const double t = i < temps.size() ? temps[i] : qQNaN();
        whole << (std::isnan(t) ? 0xFF : int(t));
    }
    wire::DumpStyle style;
    style.lineEnd = "\r\n";
    return wire::hexDump(wire::replyBytes(whole), style) + bmcPrompt;
}

int BoardReceiver::feed(const QByteArray &bytes)
{
    m_pending += bytes;
    int completed = 0;
    int pos = 0;
    // The command byte at offset 4 decides the length, so fewer than five bytes must wait.
    while (m_pending.size() - pos >= 5) {
        const auto *b = reinterpret_cast<const uint8_t *>(m_pending.constData()) + pos;
        if (b[0] != 0xA5 || b[1] != 0x5A) {
            ++m_strayBytes;
            ++pos;
            continue;
        }
        const int length = b[4] == 0x07 ? 50 : b[4] == 0x05 ? 20 : b[4] == 0x11 ? 24 : 0;
        if (length == 0) {
            // Skips one byte only, so a real frame starting inside the rejected bytes is still
            // found.
            ++m_strayBytes;
            ++pos;
            continue;
        }
        if (m_pending.size() - pos < length)
            break;
        if (length == 50) {
            m_lastControl = m_pending.mid(pos, length);
            ++m_controlFrames;
            ++completed;
        } else if (length == 24) {
            ++m_liftFrames;
        }
        pos += length;
    }
    m_pending.remove(0, pos);
    return completed;
}

} // namespace FixtureTraffic
