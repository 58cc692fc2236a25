/*
 * Runs the simulator as a child process in a temporary folder, learning from its standard output
 * when it is ready and from its standard error what it did. The links can be used once start has
 * returned true. The log and the summary values stay empty until stop has read them.
 */
#include "simulatorprocess.h"

#include <QFileInfo>
#include <QTest>

SimulatorProcess::SimulatorProcess(const QStringList &options) : m_options(options) {}

SimulatorProcess::~SimulatorProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(3000);
}

bool SimulatorProcess::start(int timeoutMs)
{
    if (!m_dir.isValid())
        return false;
    m_process.start(FIXTURESIM_PATH, QStringList{"--dir", m_dir.path()} + m_options);
    if (!m_process.waitForStarted(timeoutMs))
        return false;
    // The device paths go to standard output once both links exist.
    QByteArray out;
    const bool up = QTest::qWaitFor(
        [&] {
            m_process.waitForReadyRead(10);
            out += m_process.readAllStandardOutput();
            // Output can arrive in pieces, so it is gathered in out; the closing newline shows
            // that the cpld line is complete.
            return out.contains("cpld: ") && out.endsWith('\n');
        },
        timeoutMs);
    m_sinceStart.start();
    return up && QFileInfo(bmcLink()).isSymLink() && QFileInfo(cpldLink()).isSymLink();
}

QString SimulatorProcess::bmcLink() const
{
    return m_dir.filePath("bmc");
}

QString SimulatorProcess::cpldLink() const
{
    return m_dir.filePath("cpld");
}

bool SimulatorProcess::stop(int timeoutMs)
{
    m_process.terminate();
    // Spin the caller's event loop meanwhile: the simulator waits for the panel to read what
    // it has sent before it lets the links go.
    const bool ended =
        QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
    m_log = QString::fromLocal8Bit(m_process.readAllStandardError());
    for (const QString &line : m_log.split('\n')) {
        if (!line.startsWith("summary: "))
            continue;
        // The prefix is 9 characters long: in "summary: a=5" the '=' is at 10, so the key is the
        // one character from 9 and the value starts at 11.
        const int equals = line.indexOf('=');
        m_summary.insert(line.mid(9, equals - 9), line.mid(equals + 1));
    }
    return ended && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

QString SimulatorProcess::summary(const QString &key) const
{
    return m_summary.value(key);
}

qint64 SimulatorProcess::count(const QString &key) const
{
    bool ok = false;
    // A missing key gives an empty string, which does not convert, so it comes back as -1 and not
    // as a real 0. A list such as "0,0" gives -1 too.
    const qint64 value = m_summary.value(key).toLongLong(&ok);
    return ok ? value : -1;
}

QString sameDuties(int duty, int count)
{
    QStringList duties;
    for (int i = 0; i < count; ++i)
        duties << QString::number(duty);
    return duties.join(',');
}
