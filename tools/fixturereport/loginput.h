#pragma once

#include "sha256.h"
#include <QByteArray>

#include <QIODevice>
#include <vector>
#include <zlib.h>

// The log as read: a regular file, or a pipe read to its end ("-" is standard input); a log
// compressed with gzip (found by its first bytes, whatever its name) is inflated as it is read.
// The bytes as they came are hashed on the way, so that the record names exactly what it was
// made from, even of a day's log that grows on.
class LogInput : public QIODevice
{
public:
    LogInput() = default;
    ~LogInput() override;
    LogInput(const LogInput &) = delete;
    LogInput &operator=(const LogInput &) = delete;

    // False with error() set ("no such file", "cannot be read (…)", "not a regular file").
    bool openLog(const QString &path);
    QString error() const { return m_error; }
    // Whether the log comes through a pipe or standard input rather than a file.
    bool isPipe() const { return m_pipe; }
    bool isCompressed() const { return m_compressed; }
    // The user name of the file's owner; empty when it has none.
    QString ownerName() const { return m_owner; }
    // Of the bytes read so far, as they came (compressed, for a compressed log).
    QByteArray sha256() const { return m_hash.result(); }
    qint64 bytesRead() const { return m_bytesRead; }

    bool isSequential() const override { return true; }
    bool atEnd() const override;
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // Reads on until there is text to give or the log is done; false at its end or an error.
    bool fill();
    bool readRaw();
    bool inflateSome();

    int m_fd = -1;
    bool m_ownFd = false;
    bool m_pipe = false;
    bool m_compressed = false;
    bool m_sniffed = false;
    bool m_rawEnd = false;
    bool m_failed = false;
    QString m_path;
    QString m_error;
    QString m_owner;
    std::vector<char> m_buffer;
    QByteArray m_raw;  // read, not yet inflated
    QByteArray m_text; // ready to be given
    int m_textPos = 0;
    z_stream m_zlib{};
    bool m_zlibOpen = false;
    // Inside a gzip member whose end has not come yet.
    bool m_inMember = false;
    Sha256 m_hash;
    qint64 m_bytesRead = 0;
};
