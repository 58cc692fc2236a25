#pragma once

#include <QByteArray>
#include <QVector>

// What the BMC's root shell prints, as a test playing the console writes it.
namespace bmc {

QByteArray prompt();
QByteArray sttyLine();
QByteArray pollLine();

// The 48 bytes of one ipmitool reply as the console prints them: three lines of 16 bytes,
// each byte " xx", CRLF line ends. Entry i is the first byte of channel i's pair (0xFF: no
// reading); the second byte of every pair is 00.
QByteArray replyText(const QVector<int> &channelBytes);

// All 24 channels at one whole-degree reading.
QVector<int> allChannels(int degrees);

} // namespace bmc
