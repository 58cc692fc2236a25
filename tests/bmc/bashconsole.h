#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// A real interactive bash as the BMC console: socat runs it on a terminal of its own and
// bridges that terminal to a pty whose path the worker opens. A stand-in `ipmitool` first on
// PATH prints a fixed reply and notes how it was called. socat also keeps raw copies of both
// directions, so a test can see what the console was typed and what it printed. Readline runs
// with its defaults (no inputrc), under the given TERM and prompt (PS1).
class BashConsole
{
public:
    explicit BashConsole(const QByteArray &ipmitoolOutput, const QString &term = "dumb",
                         const QString &prompt = "root@bmc:~# ");
    ~BashConsole();
    BashConsole(const BashConsole &) = delete;
    BashConsole &operator=(const BashConsole &) = delete;

    // Before start(): the shell to run instead of bash, as the lines of a script, and shell
    // code the stand-in runs before its reply. An empty prompt leaves the shell its own.
    void setShell(const QByteArray &script);
    void setBeforeReply(const QByteArray &script);

    // True once the pty link exists.
    bool start(int timeoutMs = 5000);
    QString linkPath() const;
    QString failure() const;

    // Everything typed into the console, and everything it printed.
    QByteArray typed() const;
    QByteArray printed() const;
    // The arguments of every run of the stand-in, one entry per run.
    QStringList ipmitoolCalls() const;
    // `stty -a` of the console's terminal as the stand-in saw it on its last run.
    QString terminalSettings() const;

private:
    QString file(const char *name) const;

    QTemporaryDir m_dir;
    QByteArray m_ipmitoolOutput;
    QString m_term;
    QString m_prompt;
    QByteArray m_beforeReply;
    QProcess m_socat;
};
