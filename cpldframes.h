#pragma once

#include <QByteArray>
#include <cstdint>

// What goes over the CPLD link: the fixed frames to the board, the control frame's layout and
// the temperature frame that the board sends back, all sealed with CRC-16/CCITT-FALSE, low
// byte first.
namespace cpld {

// Fixed frames to the board, CRC included.
extern const QByteArray requestFrame;
extern const QByteArray liftDownX;
extern const QByteArray liftDownY;
extern const QByteArray liftUpX;
extern const QByteArray liftUpY;

// The control frame: a fixed head, 24 heater duties, 4 fan duties, the CRC over all but the
// sync pair.
constexpr int controlFrameLength = 50;
constexpr int heaterOffset = 16;
constexpr int heaterCount = 24;
constexpr int fanOffset = 40;
constexpr int fanCount = 4;
constexpr int controlCrcOffset = 48;

// Temperature frame from the board.
constexpr int temperatureFrameLength = 35;
constexpr int sensorOffset = 25;

uint16_t crc16(const uint8_t *data, uint16_t len);

// The control frame's head, every duty 0.
void buildControlFrame(uint8_t *frame);
// Duties go on the wire as their integer part.
void setControlDuties(uint8_t *frame, double heaterDuty, double fanDuty);
void sealControlFrame(uint8_t *frame);

} // namespace cpld
