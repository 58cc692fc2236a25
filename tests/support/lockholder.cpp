/*
 * Runs a helper process that reports on its standard output when it holds the lock. Closing its
 * input asks it to end; kill() ends it by force.
 */
#include "lockholder.h"

LockHolder::LockHolder(const QString &lockPath) : m_lockPath(lockPath) {}

LockHolder::~LockHolder()
{
    release();
}

bool LockHolder::start()
{
    m_process.start(QStringLiteral(POSITION_LOCK_HOLDER), {m_lockPath});
    if (!m_process.waitForStarted(10000))
        return false;
    // The report may arrive in pieces, so output accumulates; the ten seconds apply to each wait,
    // not the total.
    while (!m_output.contains("locked\n") && m_process.waitForReadyRead(10000))
        m_output += m_process.readAllStandardOutput();
    return m_output.contains("locked\n") && isHolding();
}

bool LockHolder::release()
{
    // A process that has already ended counts as released, whatever its exit code.
    if (m_process.state() == QProcess::NotRunning)
        return true;
    m_process.closeWriteChannel();
    return m_process.waitForFinished(10000) && m_process.exitCode() == 0;
}

bool LockHolder::kill()
{
    m_process.kill();
    return m_process.waitForFinished(10000);
}

QString LockHolder::describe() const
{
    return QStringLiteral("lock holder of %1: %2 %3")
        .arg(m_lockPath, QString::fromUtf8(m_output),
             QString::fromUtf8(const_cast<QProcess &>(m_process).readAllStandardError()));
}
