#pragma once

#include <QByteArray>

class PtyEnd;

// Writes to a far end in reads of their own: each write returns once the program has taken
// every byte of it off the terminal, so the next write cannot join the same read.
class ReadPacer
{
public:
    // Construct before the program opens the port, which then takes the terminal for itself.
    explicit ReadPacer(PtyEnd &end);
    ~ReadPacer();
    ReadPacer(const ReadPacer &) = delete;
    ReadPacer &operator=(const ReadPacer &) = delete;

    // False if the program had not read all of it within timeoutMs.
    bool write(const QByteArray &bytes, int timeoutMs = 5000);

private:
    int unread() const;

    PtyEnd &m_end;
    int m_terminal = -1;
};
