#include "fixturetraffic.h"

#include <cmath>

namespace FixtureTraffic {

const char bmcPrompt[] = "root@bmc:~# ";

uint16_t crc16(const uint8_t *data, int len)
{
    uint16_t crc = 0xFFFF;
    for (int i = 0; i < len; ++i) {
        crc ^= uint16_t(data[i]) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

QByteArray temperatureFrame(int sensor, bool goodCrc)
{
    uint8_t b[35] = {};
    b[0] = 0xA5;
    b[1] = 0x5A;
    b[2] = 0x02;
    b[3] = 0x04;
    b[4] = 0x10;
    b[5] = 0x1B;
    for (int i = 6; i < 25; ++i)
        b[i] = uint8_t(i * 7);
    b[25] = uint8_t(sensor);
    for (int i = 26; i < 33; ++i)
        b[i] = uint8_t(i * 3);
    uint16_t crc = crc16(b + 2, 31);
    if (!goodCrc)
        crc ^= 0x0101;
    b[33] = uint8_t(crc & 0xFF);
    b[34] = uint8_t(crc >> 8);
    return QByteArray(reinterpret_cast<const char *>(b), sizeof(b));
}

QByteArray bmcReply(const QVector<double> &temps)
{
    QByteArray text;
    for (int i = 0; i < 24; ++i) {
        const double t = i < temps.size() ? temps[i] : qQNaN();
        const int whole = std::isnan(t) ? 0xFF : int(t);
        text += ' ' + QByteArray::number(whole, 16).rightJustified(2, '0') + " 00";
        if (i % 8 == 7)
            text += "\r\n";
    }
    return text + bmcPrompt;
}

int BoardReceiver::feed(const QByteArray &bytes)
{
    m_pending += bytes;
    int completed = 0;
    int pos = 0;
    while (m_pending.size() - pos >= 5) {
        const auto *b = reinterpret_cast<const uint8_t *>(m_pending.constData()) + pos;
        if (b[0] != 0xA5 || b[1] != 0x5A) {
            ++m_strayBytes;
            ++pos;
            continue;
        }
        const int length = b[4] == 0x07 ? 50 : b[4] == 0x05 ? 20 : b[4] == 0x11 ? 24 : 0;
        if (length == 0) {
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
