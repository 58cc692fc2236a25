#include "bashconsole.h"

#include <QFile>
#include <QTest>

namespace {

// A file that does not exist yet reads as empty, so the accessors work before the first poll.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeScript(const QString &path, const QByteArray &text)
{
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly) || script.write(text) != text.size())
        return false;
    script.close();
    return script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

BashConsole::BashConsole(const QByteArray &ipmitoolOutput, const QString &term,
                         const QString &prompt)
    : m_ipmitoolOutput(ipmitoolOutput), m_term(term), m_prompt(prompt)
{
    QFile inputrc(file("inputrc"));
    inputrc.open(QIODevice::WriteOnly);
}

BashConsole::~BashConsole()
{
    // Waiting for socat to end keeps it from still using the directory when m_dir removes it.
    if (m_socat.state() != QProcess::NotRunning) {
        m_socat.terminate();
        if (!m_socat.waitForFinished(3000))
            m_socat.kill();
        m_socat.waitForFinished(3000);
    }
}

QString BashConsole::file(const char *name) const
{
    return m_dir.path() + '/' + name;
}

void BashConsole::setShell(const QByteArray &script)
{
    writeScript(file("shell"), "#!/bin/sh\n" + script + "\n");
}

void BashConsole::setBeforeReply(const QByteArray &script)
{
    m_beforeReply = script;
}

bool BashConsole::start(int timeoutMs)
{
    if (!m_dir.isValid() || !QFile::exists(file("inputrc")))
        return false;
    // The call and the terminal settings are noted before m_beforeReply runs, so a script that
    // stalls or exits there still leaves both. The quoted heredoc mark keeps the shell from
    // expanding the reply. A non-empty reply must end in a line feed, or the end mark would not
    // stand on its own line.
    const QByteArray stub = "#!/bin/sh\n"
                            "printf '%s\\n' \"$*\" >> '" +
                            file("calls").toLocal8Bit() +
                            "'\n"
                            "stty -a > '" +
                            file("stty").toLocal8Bit() + "'\n" + m_beforeReply +
                            "\n"
                            "cat <<'END_OF_REPLY'\n" +
                            m_ipmitoolOutput + "END_OF_REPLY\n";
    if (!writeScript(file("ipmitool"), stub))
        return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", m_dir.path() + ':' + env.value("PATH"));
    if (m_prompt.isEmpty())
        env.remove("PS1");
    else
        env.insert("PS1", m_prompt);
    env.insert("TERM", m_term);
    // An empty inputrc: readline's own defaults, whatever the machine's /etc/inputrc says.
    env.insert("INPUTRC", file("inputrc"));
    // An empty HISTFILE keeps bash from writing history as it exits, after the test.
    env.insert("HISTFILE", "");
    m_socat.setProcessEnvironment(env);
    m_socat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Where busybox's default prompt shows "/".
    m_socat.setWorkingDirectory("/");
    const QString shell =
        QFile::exists(file("shell")) ? file("shell") : "bash --norc --noprofile -i";
    // The pty is the left address, so -r records what the worker types and -R what the shell
    // prints.
    m_socat.start("socat",
                  {"-r", file("typed"), "-R", file("printed"), "PTY,link=" + linkPath() + ",rawer",
                   "EXEC:" + shell + ",pty,setsid,ctty,stderr"});
    if (!m_socat.waitForStarted(timeoutMs))
        return false;
    // A started socat may not have made its link yet, so the path is polled.
    return QTest::qWaitFor([this] { return QFile::exists(linkPath()); }, timeoutMs);
}

QString BashConsole::linkPath() const
{
    return file("bmc");
}

QString BashConsole::failure() const
{
    return m_socat.errorString();
}

QByteArray BashConsole::typed() const
{
    return contents(file("typed"));
}

QByteArray BashConsole::printed() const
{
    return contents(file("printed"));
}

QStringList BashConsole::ipmitoolCalls() const
{
    // Each run appends one line; a run without arguments leaves a blank one, which is skipped
    // here.
    return QString::fromLocal8Bit(contents(file("calls"))).split('\n', Qt::SkipEmptyParts);
}

QString BashConsole::terminalSettings() const
{
    return QString::fromLocal8Bit(contents(file("stty")));
}
