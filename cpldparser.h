#pragma once

#include "cpldframes.h"

#include <QByteArray>
#include <cstdint>

// Finds the temperature frames in what the CPLD link delivered: scans for the A5 5A sync pair,
// resyncs past pairs that start no temperature frame, checks each frame's CRC and keeps a
// frame cut across reads for the next one.
class CpldParser
{
public:
    // Calls onFrame(frame, crcGood) for every whole temperature frame in buffer, in order, and
    // removes what has been read from buffer.
    template <typename OnFrame> void parse(QByteArray &buffer, OnFrame onFrame);
    // The buffer was emptied: the next bytes are scanned from their start.
    void reset() { m_awaited = 0; }

private:
    // A5 5A, two bytes not read here, then the two command bytes: enough to judge a sync pair.
    static constexpr int syncPairAndCommandLength = 6;
    static constexpr uint8_t temperatureCmd1 = 0x10;
    static constexpr uint8_t temperatureCmd2 = 0x1B;
    static constexpr int crcOffset = cpld::temperatureFrameLength - 2;

    // The size the buffer must reach before a scan can get further than the last one.
    int m_awaited = 0;
};

template <typename OnFrame> void CpldParser::parse(QByteArray &buffer, OnFrame onFrame)
{
    // Until the buffer reaches m_awaited the scan below would stop where it stopped last
    // time: a line delivering a byte or two per read costs each read only the append.
    if (buffer.size() < m_awaited)
        return;
    const auto *data = reinterpret_cast<const uint8_t *>(buffer.constData());
    const int size = buffer.size();

    // Consume by index and cut the buffer once, so the cost stays linear in the bytes.
    int pos = 0;
    int awaited = syncPairAndCommandLength;
    while (size - pos >= syncPairAndCommandLength) {
        const int sync = buffer.indexOf("\xA5\x5A", pos);
        if (sync < 0) {
            // A trailing A5 may be the first half of a sync pair split across reads.
            pos = data[size - 1] == 0xA5 ? size - 1 : size;
            break;
        }
        pos = sync;
        if (size - pos < syncPairAndCommandLength)
            break;
        if (data[pos + 4] != temperatureCmd1 || data[pos + 5] != temperatureCmd2) {
            pos += 2;
            continue;
        }
        if (size - pos < cpld::temperatureFrameLength) {
            awaited = cpld::temperatureFrameLength;
            break;
        }

        const uint8_t *frame = data + pos;
        pos += cpld::temperatureFrameLength;
        const uint16_t recvCrc = uint16_t(frame[crcOffset] + 256 * frame[crcOffset + 1]);
        onFrame(frame, recvCrc == cpld::crc16(frame + 2, crcOffset - 2));
    }
    buffer.remove(0, pos);
    m_awaited = awaited;
}
