#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// A real interactive bash as the BMC console in front of the simulator. socat runs bash on a
// terminal of its own and offers that terminal to the panel on a pty link. A stand-in
// `ipmitool`, first on PATH, types the raw request into the simulator's console and prints the
// dump that it answers, as the real tool asks the real BMC; it also notes every dump it
// printed.
class SimulatorShell
{
public:
    explicit SimulatorShell(const QString &simulatorConsole);
    ~SimulatorShell();
    SimulatorShell(const SimulatorShell &) = delete;
    SimulatorShell &operator=(const SimulatorShell &) = delete;

    // True once the simulator's console echoes no more and the pty link exists.
    bool start(int timeoutMs = 5000);
    QString linkPath() const;
    QString failure() const { return m_failure; }

    // The hex text of every dump the stand-in printed, white space removed, in order.
    QStringList printedDumps() const;

    // The console stops passing anything either way for ms (its line stalls), then goes on
    // with what queued up meanwhile; the event loop runs in between.
    bool stall(int ms);
    // The link's far end goes away, as an unplugged adapter's does, and comes back at the same
    // path with a fresh shell behind it.
    void unplug();
    bool plugIn(int timeoutMs = 5000);

private:
    bool startLink(int timeoutMs);
    bool silenceSimulatorEcho(int timeoutMs);
    bool writeStandIn();
    QString file(const char *name) const;

    QString m_simulatorConsole;
    QTemporaryDir m_dir;
    QProcess m_socat;
    QString m_failure;
};
