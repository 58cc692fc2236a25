#pragma once

#include <QByteArray>
#include <QtGlobal>

// Wire format of the CPLD board link. Every frame opens with A5 5A and closes
// with a CRC-16 over everything between the sync pair and the CRC, low byte
// first. Frames from the host carry a 16-byte head whose byte 13 is the body
// length (frame length minus 16).
namespace cpld {

constexpr quint8 kSync0 = 0xA5;
constexpr quint8 kSync1 = 0x5A;
constexpr int kHeadLength = 16;

constexpr int kCmd1Offset = 4;
constexpr int kCmd2Offset = 5;
constexpr int kBodyLengthOffset = 13;
constexpr int kKindOffset = 14;
constexpr int kSelectorOffset = 15;

enum Command : quint8 {
    Request = 0x05,
    Control = 0x07,
    Temperature = 0x10,
    Lift = 0x11,
};

constexpr int kRequestLength = 20;
constexpr int kControlLength = 50;
constexpr int kLiftLength = 24;
constexpr int kTemperatureLength = 35;

// Control frame payload.
constexpr int kHeaterCount = 24;
constexpr int kFanCount = 4;
constexpr int kHeaterOffset = 16;
constexpr int kFanOffset = 40;
constexpr int kReservedOffset = 44;
constexpr int kReservedLength = 4;
constexpr int kMaxDuty = 100;

// Lift frame payload.
constexpr int kLiftDirectionOffset = 16;
constexpr int kLiftTailOffset = 17;

// Temperature frame payload; the host reads only the sensor byte.
constexpr int kTemperatureLiftOffset = 16;
constexpr int kSensorOffset = 25;
constexpr int kSensorTenthsOffset = 26;

// Total length of a host frame with this cmd1, or 0 for a command the board
// does not know.
int hostFrameLength(quint8 cmd1);

// Fixed kind byte (offset 14) of a host frame with this cmd1.
quint8 hostKindByte(quint8 cmd1);

// True when bytes 2..15 follow the host head pattern for the frame's cmd1
// (byte 15 is the drive selector in lift frames and is not checked here).
bool hasHostHead(const QByteArray &frame);

bool hasValidCrc(const QByteArray &frame);

// Writes the CRC of offsets 2..n-3 into the last two bytes.
void seal(QByteArray &frame);

// Bytes 17..21 that every lift frame carries.
QByteArray liftFrameTail();

// The board's answer to a request frame. The sensor reading is clamped to
// 0..255 whole degrees; byte 26 carries the tenths and byte 16 the lift
// position for anyone watching the wire.
QByteArray buildTemperatureFrame(double sensorCelsius, int liftPosition);

} // namespace cpld
