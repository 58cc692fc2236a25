#pragma once

#include <QIODevice>
#include <QVector>

// The lines of a file, one at a time through the device's own line reader: a log of any size
// costs the device's buffer and one line of memory. Line ends (LF, CR LF) are not part of a
// line.
class LineSource
{
public:
    explicit LineSource(QIODevice &device) : m_device(device) {}

    // False once the file is done. The line stays valid until the next call.
    bool next(const char *&data, int &size);
    // Whether the line last returned had no line end; it is then the file's last.
    bool lastLineUnterminated() const { return m_unterminated; }
    bool readFailed() const { return m_readFailed; }
    // 1-based number of the line last returned.
    qint64 lineNumber() const { return m_lineNumber; }
    // Byte offsets in the file of the line last returned: its first byte, and the byte after
    // its line end.
    qint64 lineStart() const { return m_lineStart; }
    qint64 lineEnd() const { return m_offset; }

private:
    // A line longer than this keeps only its start; none of the panel's comes close.
    static constexpr int maxLine = 64 * 1024;

    QIODevice &m_device;
    QVector<char> m_line = QVector<char>(maxLine + 1);
    qint64 m_lineNumber = 0;
    qint64 m_lineStart = 0;
    qint64 m_offset = 0;
    bool m_unterminated = false;
    bool m_readFailed = false;
};
