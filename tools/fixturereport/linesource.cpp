#include "linesource.h"

#include <cstring>

bool LineSource::refill()
{
    const qint64 got = m_device.read(&m_block[0], blockSize);
    if (got < 0)
        m_readFailed = true;
    m_blockFill = got > 0 ? int(got) : 0;
    m_blockPos = 0;
    return m_blockFill > 0;
}

bool LineSource::next(const char *&data, int &size)
{
    if (m_atEnd)
        return false;
    m_line.clear();
    for (;;) {
        if (m_blockPos == m_blockFill && !refill()) {
            m_atEnd = true;
            if (m_line.empty())
                return false;
            m_unterminated = true;
            break;
        }
        const char *start = m_block.data() + m_blockPos;
        const int left = m_blockFill - m_blockPos;
        const auto *end = static_cast<const char *>(std::memchr(start, '\n', left));
        const int take = end ? int(end - start) : left;
        if (m_line.size() < maxLine)
            m_line.append(start, std::min<std::size_t>(take, maxLine - m_line.size()));
        m_blockPos += end ? take + 1 : take;
        if (end)
            break;
    }
    if (!m_line.empty() && m_line.back() == '\r')
        m_line.pop_back();
    data = m_line.data();
    size = int(m_line.size());
    return true;
}
