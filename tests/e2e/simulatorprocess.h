#pragma once

#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// The board's duties as the summary lists them ("heater-duties", "fan-duties"): duty for each
// of count heaters or fans, "0,0,…".
QString sameDuties(int duty, int count);

// The fixture simulator as a child process, with its two links in a folder of its own. It is
// stopped the way an operator stops it (SIGTERM), after which its "summary: key=value" lines
// are read back.
class SimulatorProcess
{
public:
    explicit SimulatorProcess(const QStringList &options);
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess &) = delete;
    SimulatorProcess &operator=(const SimulatorProcess &) = delete;

    // True once both links exist.
    bool start(int timeoutMs = 10000);
    QString bmcLink() const;
    QString cpldLink() const;
    // Wall time since the links came up, which is when the plant's clock starts.
    qint64 elapsedMs() const { return m_sinceStart.elapsed(); }

    // True once the process has ended by itself after the signal, with exit code 0.
    bool stop(int timeoutMs = 10000);
    // A summary value as printed; empty if the key is missing.
    QString summary(const QString &key) const;
    qint64 count(const QString &key) const;
    // Its own log and summary, for failure messages.
    QString log() const { return m_log; }

private:
    QTemporaryDir m_dir;
    QStringList m_options;
    QProcess m_process;
    QElapsedTimer m_sinceStart;
    QString m_log;
    QMap<QString, QString> m_summary;
};
