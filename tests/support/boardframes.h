#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QVector>

class PtyEnd;

// What the program sends to the board, split into its frames, each with the time the far end
// read it on a clock of the test's. The frame's length comes from its command byte, as the
// board tells it; bytes that begin no known frame stay together as one stray frame.
class BoardFrames
{
public:
    struct Frame
    {
        qint64 ms;
        QByteArray bytes;
    };

    BoardFrames(PtyEnd &board, const QElapsedTimer &clock);

    // Takes what has arrived, without waiting.
    void take();
    const QVector<Frame> &frames() const { return m_frames; }
    // The frames read at or after ms.
    QVector<Frame> since(qint64 ms) const;
    // The bytes of those frames, one after the other.
    static QByteArray bytesOf(const QVector<Frame> &frames);

private:
    PtyEnd &m_board;
    const QElapsedTimer &m_clock;
    QByteArray m_pending;
    QVector<Frame> m_frames;
};
