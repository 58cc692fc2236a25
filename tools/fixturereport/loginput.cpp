/*
 * Serves a log from a path or standard input as a read-only QIODevice and inflates gzip data on
 * the way. The work is done by fill(): readRaw() appends bytes to m_raw, fill() moves them to
 * m_text as they are or through inflateSome(), and readData() copies them out from m_textPos.
 * Because atEnd() calls fill() as well, asking for the end can read, and wait on a pipe. openLog()
 * must succeed first; a failure while reading leaves its text in m_error and stops all further
 * reading.
 */
#include "loginput.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int chunk = 256 * 1024;

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString userName(uid_t uid)
{
    // Null when the user id has no entry. The result lies in static storage that a later call may
    // overwrite, so the name is copied at once.
    const passwd *user = getpwuid(uid);
    return user ? QString::fromLocal8Bit(user->pw_name) : QString();
}

} // namespace

LogInput::~LogInput()
{
    // inflateEnd is due only after inflateInit2 succeeded, and only a descriptor opened here is
    // closed; standard input stays open.
    if (m_zlibOpen)
        inflateEnd(&m_zlib);
    if (m_ownFd)
        ::close(m_fd);
}

bool LogInput::openLog(const QString &path)
{
    m_path = path;
    struct stat info;
    if (path == QLatin1String("-")) {
        m_fd = STDIN_FILENO;
        if (fstat(m_fd, &info) != 0) {
            m_error = QString("%1: cannot be read (%2)").arg(path, reason(errno));
            return false;
        }
    } else {
        const QByteArray name = path.toLocal8Bit();
        if (stat(name.constData(), &info) != 0) {
            m_error = errno == ENOENT ? QString("%1: no such file").arg(path)
                                      : QString("%1: cannot be read (%2)").arg(path, reason(errno));
            return false;
        }
        if (S_ISDIR(info.st_mode)) {
            m_error = QString("%1: cannot be read (a folder)").arg(path);
            return false;
        }
    }
    // Tested before open(), so a named device is refused without being opened. A terminal on
    // standard input is refused too, as a character device.
    if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) {
        m_error = QString("%1: not a regular file").arg(path);
        return false;
    }
    // Standard input already has its descriptor. Opening a FIFO waits for a writer, and a signal
    // in that time gives EINTR, so the call is repeated.
    if (m_fd < 0) {
        do
            m_fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
        while (m_fd < 0 && errno == EINTR);
        if (m_fd < 0) {
            m_error = QString("%1: cannot be read (%2)").arg(path, reason(errno));
            return false;
        }
        m_ownFd = true;
    }
    // Standard input counts as a pipe even when a regular file is redirected to it.
    m_pipe = S_ISFIFO(info.st_mode) || m_fd == STDIN_FILENO;
    m_owner = userName(info.st_uid);
    return QIODevice::open(QIODevice::ReadOnly);
}

bool LogInput::atEnd() const
{
    // No bytes at hand is not yet the end: fill() must try for more, and it changes the buffers,
    // hence the cast.
    return QIODevice::bytesAvailable() == 0 && !const_cast<LogInput *>(this)->fill();
}

qint64 LogInput::bytesAvailable() const
{
    return QIODevice::bytesAvailable() + m_text.size() - m_textPos;
}

qint64 LogInput::readData(char *data, qint64 maxSize)
{
    // An error gives -1 and the end of the data 0, so a reader can tell a damaged log from a
    // finished one.
    if (!fill())
        return m_failed ? -1 : 0;
    const qint64 n = std::min<qint64>(maxSize, m_text.size() - m_textPos);
    std::memcpy(data, m_text.constData() + m_textPos, size_t(n));
    m_textPos += int(n);
    return n;
}

bool LogInput::fill()
{
    // One round may yield no text, for instance when the input holds only part of a gzip header,
    // so it repeats until there is text, the end or an error.
    while (m_textPos >= m_text.size() && !m_failed) {
        m_text.clear();
        m_textPos = 0;
        if (m_raw.isEmpty() && (m_rawEnd || !readRaw())) {
            // The input ran out before the current gzip member did: the file was cut short.
            if (!m_failed && m_inMember) {
                m_failed = true;
                m_error = QString("%1: cannot be read (the gzip data ends early)").arg(m_path);
            }
            return false;
        }
        if (!m_sniffed) {
            // gzip's magic needs two bytes; a pipe may give one at a time.
            if (m_raw.size() < 2 && !m_rawEnd && readRaw())
                continue;
            m_sniffed = true;
            m_compressed = m_raw.startsWith("\x1f\x8b");
            if (m_compressed) {
                // Adding 16 to the window bits makes zlib expect a gzip header and trailer.
                m_zlibOpen = inflateInit2(&m_zlib, 16 + MAX_WBITS) == Z_OK;
                if (!m_zlibOpen) {
                    m_failed = true;
                    m_error = QString("%1: cannot be read (zlib: no memory)").arg(m_path);
                    return false;
                }
            }
        }
        if (!m_compressed)
            m_text.swap(m_raw);
        else if (!inflateSome())
            return false;
    }
    return m_textPos < m_text.size();
}

// Appends what the next read gives to m_raw; false at the end or on an error.
bool LogInput::readRaw()
{
    m_buffer.resize(chunk);
    ssize_t got;
    do
        got = ::read(m_fd, m_buffer.data(), m_buffer.size());
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        m_failed = true;
        m_error = QString("%1: cannot be read (%2)").arg(m_path, reason(errno));
        return false;
    }
    if (got == 0) {
        m_rawEnd = true;
        return false;
    }
    m_raw.append(m_buffer.data(), int(got));
    // The hash and the count take the bytes as stored, before inflation, so for a gzip log they
    // describe the compressed file.
    m_hash.add(m_buffer.data(), got);
    m_bytesRead += got;
    return true;
}

// Inflates m_raw into m_text; a file of several gzip members (cat a.gz b.gz) is read whole.
bool LogInput::inflateSome()
{
    if (m_raw.isEmpty())
        return true;
    // Room for 1 MiB of text a round; when it fills up, the unused input waits in m_raw for the
    // next one.
    m_text.resize(4 * chunk);
    m_zlib.next_in = reinterpret_cast<Bytef *>(m_raw.data());
    m_zlib.avail_in = uInt(m_raw.size());
    m_zlib.next_out = reinterpret_cast<Bytef *>(m_text.data());
    m_zlib.avail_out = uInt(m_text.size());
    const int status = inflate(&m_zlib, Z_NO_FLUSH);
    m_inMember = status != Z_STREAM_END;
    m_text.resize(m_text.size() - int(m_zlib.avail_out));
    // zlib has used all but the last avail_in bytes; these are kept, as they may belong to the
    // same member or begin the next.
    m_raw.remove(0, m_raw.size() - int(m_zlib.avail_in));
    if (status == Z_STREAM_END) {
        // Readies the stream for the header of a following member.
        inflateReset(&m_zlib);
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
        // Z_BUF_ERROR only means that no progress was possible with this input and room, so it is
        // not treated as damage.
        m_failed = true;
        m_error = QString("%1: cannot be read (not a whole gzip file: %2)")
                      .arg(m_path, QString::fromLatin1(m_zlib.msg ? m_zlib.msg : "damaged"));
        return false;
    }
    return true;
}
