#pragma once

#include <QByteArray>
#include <QString>

// The far end of a real pseudo-terminal. The program opens path() as its serial port; the
// test reads and writes the master side and plays the board or the console byte for byte.
// Reads spin the caller's event loop, so a worker living in the test's thread keeps running.
class PtyEnd
{
public:
    PtyEnd();
    ~PtyEnd();
    PtyEnd(const PtyEnd &) = delete;
    PtyEnd &operator=(const PtyEnd &) = delete;

    bool isValid() const { return m_master >= 0; }
    QString path() const { return m_path; }
    int masterFd() const { return m_master; }

    void write(const QByteArray &bytes);
    // Everything that arrives within ms milliseconds.
    QByteArray readFor(int ms);
    // Waits until n bytes have arrived or timeoutMs has passed; returns what arrived.
    QByteArray readExactly(int n, int timeoutMs = 5000);
    // Waits until the bytes read so far end with (or contain) the marker.
    QByteArray readUntil(const QByteArray &marker, int timeoutMs = 5000);
    // Whatever is waiting now, without waiting for more.
    QByteArray readNow() { return readSome(0); }
    // Drops whatever is waiting now.
    void drain();
    // Closes the master side, as an unplugged adapter or a hung-up console would.
    void hangUp();

private:
    QByteArray readSome(int waitMs);

    int m_master = -1;
    int m_slave = -1;
    QString m_path;
};
