/*
 * Finds host frames in a stream that may arrive in pieces of whatever size. Bytes collect in a
 * buffer that outlives the call, and each pass of the loop tests as much as has arrived: sync,
 * command, body length, then CRC and head. A stage short of bytes leaves the loop and the next
 * feed() starts again at the same sync pair. Accepted and rejected frames come back in stream
 * order.
 */
#include "cpldframeparser.h"

#include "cpldframe.h"

namespace {

const QByteArray &syncPair()
{
    static const QByteArray pair("\xA5\x5A", 2);
    return pair;
}

ParsedFrame rejected(const QByteArray &bytes, FrameFault fault)
{
    return ParsedFrame{bytes, false, fault};
}

} // namespace

const char *frameFaultName(FrameFault fault)
{
    switch (fault) {
    case FrameFault::UnknownCommand:
        return "unknown-cmd";
    case FrameFault::BadLength:
        return "bad-length";
    case FrameFault::BadCrc:
        return "bad-crc";
    case FrameFault::BadHead:
        return "bad-head";
    }
    return "unknown";
}

QVector<ParsedFrame> CpldFrameParser::feed(const QByteArray &bytes)
{
    m_buffer.append(bytes);
    QVector<ParsedFrame> frames;
    for (;;) {
        const int sync = m_buffer.indexOf(syncPair());
        if (sync < 0) {
            // A trailing A5 may be the first half of the next sync pair.
            const bool keepLast =
                !m_buffer.isEmpty() && static_cast<quint8>(m_buffer.back()) == cpld::kSync0;
            skip(m_buffer.size() - (keepLast ? 1 : 0));
            break;
        }
        skip(sync);

        if (m_buffer.size() <= cpld::kCmd1Offset)
            break;
        const quint8 cmd1 = static_cast<quint8>(m_buffer.at(cpld::kCmd1Offset));
        const int length = cpld::hostFrameLength(cmd1);
        if (length == 0) {
            frames.append(
                rejected(m_buffer.left(cpld::kCmd1Offset + 1), FrameFault::UnknownCommand));
            // Each pass that continues has removed at least these two bytes, so the loop ends.
            dropSyncPair();
            continue;
        }

        if (m_buffer.size() <= cpld::kBodyLengthOffset)
            break;
        const int bodyLength = static_cast<quint8>(m_buffer.at(cpld::kBodyLengthOffset));
        // Tested before waiting for the rest, so a false sync is given up after 14 bytes instead
        // of holding back the stream. A control frame needs 34 here, as 34 + 16 = 50.
        if (bodyLength + cpld::kHeadLength != length) {
            frames.append(
                rejected(m_buffer.left(cpld::kBodyLengthOffset + 1), FrameFault::BadLength));
            dropSyncPair();
            continue;
        }

        if (m_buffer.size() < length)
            break;
        const QByteArray frame = m_buffer.left(length);
        if (!cpld::hasValidCrc(frame)) {
            frames.append(rejected(frame, FrameFault::BadCrc));
            dropSyncPair();
            continue;
        }
        if (!cpld::hasHostHead(frame)) {
            frames.append(rejected(frame, FrameFault::BadHead));
            dropSyncPair();
            continue;
        }
        frames.append(ParsedFrame{frame});
        // The whole frame goes, so an A5 5A inside its payload is not taken for a new sync.
        m_buffer.remove(0, length);
    }
    return frames;
}

void CpldFrameParser::dropSyncPair()
{
    // Not counted as skipped. The bytes behind the pair stay and are searched again.
    m_buffer.remove(0, syncPair().size());
}

void CpldFrameParser::skip(int count)
{
    if (count <= 0)
        return;
    m_buffer.remove(0, count);
    m_skippedBytes += count;
}
