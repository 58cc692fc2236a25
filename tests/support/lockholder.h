#pragma once

#include <QProcess>
#include <QString>

// Another process that holds a lock file (positionlockholder), from start() until release()
// or its end.
class LockHolder
{
public:
    explicit LockHolder(const QString &lockPath);
    ~LockHolder();
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    // True once the process holds the lock.
    bool start();
    bool isHolding() const { return m_process.state() == QProcess::Running; }
    // Lets go of the lock and waits for the process to end.
    bool release();
    // Ends the process at once, as a crash would: the lock stays behind.
    bool kill();
    QString describe() const;

private:
    QString m_lockPath;
    QProcess m_process;
    QByteArray m_output;
};
