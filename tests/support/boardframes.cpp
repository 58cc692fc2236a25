/*
 * Gathers what the far end has read in a pending buffer and cuts whole frames off its front,
 * stamping each with the clock. An incomplete frame stays pending for a later take().
 */
#include "boardframes.h"

#include "ptyend.h"

namespace {

// The length of the frame that starts bytes; 0 while its head is incomplete, -1 for no frame.
int frameLength(const QByteArray &bytes)
{
    // A lone A5 may still become a frame and gives 0, while A5 00 gives -1. Empty input gives 0,
    // which ends take()'s loop.
    if (bytes.size() < 5)
        return bytes.startsWith(QByteArray("\xA5\x5A").left(bytes.size())) ? 0 : -1;
    if (!bytes.startsWith("\xA5\x5A"))
        return -1;
    switch (uint8_t(bytes[4])) {
    case 0x05:
        return 20;
    case 0x07:
        return 50;
    case 0x11:
        return 24;
    default:
        return -1;
    }
}

} // namespace

BoardFrames::BoardFrames(PtyEnd &board, const QElapsedTimer &clock) : m_board(board), m_clock(clock)
{}

void BoardFrames::take()
{
    m_pending += m_board.readNow();
    const qint64 now = m_clock.elapsed();
    for (;;) {
        const int length = frameLength(m_pending);
        if (length < 0) {
            // No length is known here, so everything pending becomes one stray frame, even a valid
            // frame behind it.
            m_frames.append({now, m_pending});
            m_pending.clear();
            return;
        }
        if (length == 0 || m_pending.size() < length)
            return;
        m_frames.append({now, m_pending.left(length)});
        m_pending.remove(0, length);
    }
}

QVector<BoardFrames::Frame> BoardFrames::since(qint64 ms) const
{
    QVector<Frame> out;
    for (const Frame &frame : m_frames)
        if (frame.ms >= ms)
            out.append(frame);
    return out;
}

QByteArray BoardFrames::bytesOf(const QVector<Frame> &frames)
{
    QByteArray out;
    for (const Frame &frame : frames)
        out += frame.bytes;
    return out;
}
