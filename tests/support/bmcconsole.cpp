/*
 * Builds the console's text and channel readings as plain values, without any I/O.
 */
#include "bmcconsole.h"

namespace bmc {

QByteArray prompt()
{
    return "root@bmc:~# ";
}

QByteArray sttyLine()
{
    return "stty -echo\r";
}

QByteArray pollLine()
{
    return "ipmitool raw 0x36 0x6c 0xdf 0xdd 0x00 0x03\r";
}

QByteArray replyText(const QVector<int> &channelBytes)
{
    QByteArray bytes;
    for (int value : channelBytes) {
        bytes.append(char(uint8_t(value)));
        bytes.append('\0');
    }
    QByteArray text;
    // A line ends after bytes 15, 31 and 47, so a 24-channel reply also finishes with CRLF.
    for (int i = 0; i < bytes.size(); ++i) {
        text += ' ' + bytes.mid(i, 1).toHex();
        if (i % 16 == 15)
            text += "\r\n";
    }
    return text;
}

QVector<int> allChannels(int degrees)
{
    return QVector<int>(24, degrees);
}

} // namespace bmc
