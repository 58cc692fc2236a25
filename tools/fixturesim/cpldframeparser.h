#pragma once

#include <QByteArray>
#include <QVector>

// Why a received frame was not accepted.
enum class FrameFault {
    UnknownCommand,
    BadLength,
    BadCrc,
    BadHead,
};

const char *frameFaultName(FrameFault fault);

// One frame found in the stream: accepted when it has no fault. A rejected
// frame carries the bytes that were looked at, for the log.
struct ParsedFrame
{
    QByteArray bytes;
    bool accepted = true;
    FrameFault fault = FrameFault::BadCrc;
};

// Cuts the host's byte stream into frames. Anything in front of A5 5A is
// skipped; a rejected frame gives up only its sync pair, so the search for
// the next frame resumes right behind it and a false sync in garbage costs
// at most the frame it overlaps.
class CpldFrameParser
{
public:
    QVector<ParsedFrame> feed(const QByteArray &bytes);

    // Bytes dropped while looking for a sync pair (rejected frames not included).
    qint64 skippedBytes() const { return m_skippedBytes; }

private:
    void skip(int count);
    void dropSyncPair();

    QByteArray m_buffer;
    qint64 m_skippedBytes = 0;
};
