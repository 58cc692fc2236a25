#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <cstdint>

// The bytes that cross the two links, written out from the protocol itself and not taken from
// the program, so that a test compares the program against an independent reading.
namespace wire {

// Console side.
extern const QByteArray echoOff;
// Typed once the console has answered echoOff with a root prompt.
extern const QByteArray fruCommand;
extern const QByteArray pollLine;
extern const QByteArray prompt;

// Board side: the request frame, and the two lift pairs, dataX then dataY.
extern const QByteArray requestFrame;
extern const QByteArray liftUpPair;
extern const QByteArray liftDownPair;

constexpr int controlFrameLength = 50;
constexpr int liftPairLength = 48;

// CRC-16/CCITT-FALSE: polynomial 0x1021, initial value 0xFFFF, no reflection, no final XOR;
// computed bit by bit.
uint16_t crc16(const QByteArray &bytes);
// The CRC of offsets 2..n-3 of a whole frame, as the frame's last two bytes carry it.
uint16_t frameCrc(const QByteArray &frame);
// Whether the last two bytes are that CRC, low byte first.
bool endsWithItsCrc(const QByteArray &frame);

// A 35-byte temperature frame from the board reporting the given sensor temperature, with a
// good CRC.
QByteArray temperatureFrame(int sensor);
// The 50-byte control frame with every heater at heater and every fan at fan.
QByteArray controlFrame(int heater, int fan);

// The 48 bytes of a temperature reply: per channel its whole degrees, then a second byte.
QByteArray replyBytes(const QVector<int> &wholeDegrees, uint8_t secondByte = 0);
// All 24 channels at one whole-degree reading.
QVector<int> allChannels(int wholeDegrees);

struct DumpStyle
{
    int perLine = 16;
    bool upperCase = false;
    QByteArray lineEnd = "\n";
};
// Hex text the way `ipmitool raw` prints bytes: a blank before each byte, lines of perLine.
QByteArray hexDump(const QByteArray &bytes, const DumpStyle &style = DumpStyle());

// A reply dump followed by the shell prompt, as the console shows one answered poll.
QByteArray consoleReply(const QVector<int> &wholeDegrees, uint8_t secondByte = 0);

// Readings as the "temps" log line lists them, without the word: "30 31 nan …".
QString readingText(const QVector<double> &values);
// The reading that whole degrees decode to: 0xFF is a channel without a value.
QString readingText(const QVector<int> &wholeDegrees);
// The reading that a dump of 48 bytes in hex (as ipmitool prints it) stands for.
QString readingTextOfDump(const QString &hex);

} // namespace wire
