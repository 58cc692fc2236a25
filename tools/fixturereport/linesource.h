#pragma once

#include <QIODevice>
#include <string>

// The lines of a file, read in blocks: a log of any size costs one block and one line of
// memory. Line ends (LF, CR LF) are not part of a line.
class LineSource
{
public:
    explicit LineSource(QIODevice &device) : m_device(device) {}

    // False once the file is done. The line stays valid until the next call.
    bool next(const char *&data, int &size);
    // Whether the line last returned had no line end; it is then the file's last.
    bool lastLineUnterminated() const { return m_unterminated; }
    bool readFailed() const { return m_readFailed; }

private:
    bool refill();

    // A line longer than this keeps only its start; none of the panel's comes close.
    static constexpr std::size_t maxLine = 64 * 1024;
    static constexpr int blockSize = 256 * 1024;

    QIODevice &m_device;
    std::string m_block = std::string(blockSize, '\0');
    int m_blockFill = 0;
    int m_blockPos = 0;
    std::string m_line;
    bool m_atEnd = false;
    bool m_unterminated = false;
    bool m_readFailed = false;
};
