#include "bashconsole.h"

#include <QFile>
#include <QTest>

namespace {

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

BashConsole::BashConsole(const QByteArray &ipmitoolOutput, const QString &term,
                         const QString &prompt)
    : m_term(term), m_prompt(prompt)
{
    QFile script(file("ipmitool"));
    if (!script.open(QIODevice::WriteOnly))
        return;
    script.write("#!/bin/sh\n"
                 "printf '%s\\n' \"$*\" >> '" +
                 file("calls").toLocal8Bit() +
                 "'\n"
                 "stty -a > '" +
                 file("stty").toLocal8Bit() +
                 "'\n"
                 "cat <<'END_OF_REPLY'\n" +
                 ipmitoolOutput + "END_OF_REPLY\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile inputrc(file("inputrc"));
    inputrc.open(QIODevice::WriteOnly);
}

BashConsole::~BashConsole()
{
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

bool BashConsole::start(int timeoutMs)
{
    if (!m_dir.isValid() || !QFile::exists(file("ipmitool")) || !QFile::exists(file("inputrc")))
        return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", m_dir.path() + ':' + env.value("PATH"));
    env.insert("PS1", m_prompt);
    env.insert("TERM", m_term);
    // An empty inputrc: readline's own defaults, whatever the machine's /etc/inputrc says.
    env.insert("INPUTRC", file("inputrc"));
    // An empty HISTFILE keeps bash from writing history as it exits, after the test.
    env.insert("HISTFILE", "");
    m_socat.setProcessEnvironment(env);
    m_socat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_socat.start("socat",
                  {"-r", file("typed"), "-R", file("printed"), "PTY,link=" + linkPath() + ",rawer",
                   "EXEC:bash --norc --noprofile -i,pty,setsid,ctty,stderr"});
    if (!m_socat.waitForStarted(timeoutMs))
        return false;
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
    return QString::fromLocal8Bit(contents(file("calls"))).split('\n', Qt::SkipEmptyParts);
}

QString BashConsole::terminalSettings() const
{
    return QString::fromLocal8Bit(contents(file("stty")));
}
