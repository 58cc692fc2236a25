#pragma once

#include <QByteArray>
#include <cstdint>

// The CPLD board's side of the link, written from the wire format alone (not from the
// program's code), so that the program's frames are checked against a second reading.
namespace cpld {

// CRC-16/CCITT-FALSE: polynomial 0x1021, initial value 0xFFFF, no reflection, no final XOR.
uint16_t crc16(const QByteArray &bytes);

// The CRC of offsets 2..n-3 of a whole frame, as the frame's last two bytes carry it.
uint16_t frameCrc(const QByteArray &frame);
// Whether the last two bytes are that CRC, low byte first.
bool endsWithItsCrc(const QByteArray &frame);

// A 35-byte temperature frame as the board sends it, with a good CRC.
QByteArray temperatureFrame(int sensor);

// The 50-byte control frame with every heater at `heater` and every fan at `fan`.
QByteArray controlFrame(uint8_t heater, uint8_t fan);

QByteArray requestFrame();
QByteArray downPair();
QByteArray upPair();

constexpr int controlFrameLength = 50;
constexpr int liftPairLength = 48;

} // namespace cpld
