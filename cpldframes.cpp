/*
 * Makes the frames for the CPLD link and the CRC that both directions use. A control frame is
 * built in place in the caller's buffer of controlFrameLength bytes: buildControlFrame() first,
 * then setControlDuties(), and sealControlFrame() last, because the CRC covers the duties.
 * CpldParser checks received frames with the same crc16().
 */
#include "cpldframes.h"

#include <array>
#include <cstring>

namespace cpld {

// These literals end in their CRC, so changing a byte means working out the last two again.
const QByteArray requestFrame = QByteArray::fromHex("A55A020405000000000000000004280000009E0C");
const QByteArray liftDownX =
    QByteArray::fromHex("A55A02041100000000000000000835000103C20100001C32");
const QByteArray liftDownY =
    QByteArray::fromHex("A55A02041100000000000000000835010003C2010000DDCF");
const QByteArray liftUpX = QByteArray::fromHex("A55A02041100000000000000000835000003C2010000BC77");
const QByteArray liftUpY = QByteArray::fromHex("A55A02041100000000000000000835010103C20100007D8A");

namespace {

// Head of the control frame: cmd1 0x07, body length 34, kind byte 0x2A.
const uint8_t controlHead[16] = {0xA5, 0x5A, 0x02, 0x04, 0x07, 0x00, 0x00, 0x00,
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x22, 0x2A, 0x00};
static_assert(sizeof(controlHead) == heaterOffset, "the heater duties follow the head");

// Polynomial 0x1021, MSB first, one table step per byte: every temperature frame is checked,
// so the bitwise loop would dominate the parser.
constexpr std::array<uint16_t, 256> makeCrcTable()
{
    std::array<uint16_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        uint16_t crc = uint16_t(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
        // Byte 0x01 starts as 0x0100 and reaches 0x8000 after seven shifts; the eighth drops the
        // top bit and leaves 0x1021.
        table[byte] = crc;
    }
    return table;
}
constexpr std::array<uint16_t, 256> crcTable = makeCrcTable();

} // namespace

uint16_t crc16(const uint8_t *data, uint16_t len)
{
    uint16_t crc = 0xFFFF;
    for (uint16_t i = 0; i < len; ++i)
        crc = uint16_t(crc << 8) ^ crcTable[(crc >> 8) ^ data[i]];
    return crc;
}

void buildControlFrame(uint8_t *frame)
{
    // No later step writes bytes 44 to 47, yet the CRC covers them, so they must be cleared here.
    std::memset(frame, 0, controlFrameLength);
    std::memcpy(frame, controlHead, sizeof(controlHead));
}

void setControlDuties(uint8_t *frame, double heaterDuty, double fanDuty)
{
    // One byte per channel: a duty must lie within 0 to 255, as memset keeps only the low eight
    // bits.
    std::memset(frame + heaterOffset, int(heaterDuty), heaterCount);
    std::memset(frame + fanOffset, int(fanDuty), fanCount);
}

void sealControlFrame(uint8_t *frame)
{
    // Bytes 2 to 47. The CRC's own bytes stay out, so a frame can be sealed again after new
    // duties.
    const uint16_t crc = crc16(frame + 2, controlCrcOffset - 2);
    frame[controlCrcOffset] = uint8_t(crc & 0xFF);
    frame[controlCrcOffset + 1] = uint8_t(crc >> 8);
}

} // namespace cpld
