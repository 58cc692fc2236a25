/*
 * Returns one line per call from a reused buffer, while m_offset counts every byte read, so line
 * offsets hold for cut and overlong lines too. A failed read ends the reading for good and drops
 * the line it struck.
 */
#include "linesource.h"

bool LineSource::next(const char *&data, int &size)
{
    if (m_unterminated || m_readFailed || m_device.atEnd())
        return false;
    char *line = m_line.data();
    m_lineStart = m_offset;
    qint64 got = m_device.readLine(line, m_line.size());
    if (got < 0) {
        m_readFailed = true;
        return false;
    }
    m_offset += got;
    bool ended = got > 0 && line[got - 1] == '\n';
    // The rest of an overlong line is read past.
    while (!ended && !m_device.atEnd()) {
        char rest[4096];
        const qint64 more = m_device.readLine(rest, sizeof rest);
        if (more < 0) {
            m_readFailed = true;
            return false;
        }
        m_offset += more;
        ended = more > 0 && rest[more - 1] == '\n';
    }
    // Line ends count in m_offset but not in size: "ab\r\n" advances it by 4 and returns 2.
    if (ended)
        --got;
    else
        m_unterminated = true;
    if (got > 0 && line[got - 1] == '\r')
        --got;
    ++m_lineNumber;
    data = line;
    size = int(got);
    return true;
}
