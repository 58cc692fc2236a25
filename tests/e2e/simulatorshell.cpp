/*
 * Offers a bash prompt on a pty made by socat, with a generated ipmitool script first on its PATH
 * that passes each command to the simulator's console and prints the answer. The script is written
 * and the console's echo silenced before the link comes up, so the first command already finds
 * both ready. Stalling and unplugging act on the socat process, while the script and the file of
 * dumps stay in the folder for the next plugIn.
 */
#include "simulatorshell.h"

#include <QFile>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Both bash's prompt and the text awaited from the simulator's console. The script relies on its
// "root@" and its '#' to find the end of an answer.
const QByteArray prompt = "root@bmc:~# ";

// Reads what the console far end prints until it has shown `prompts` prompts.
bool readPrompts(int fd, int prompts, int timeoutMs, QByteArray *seen)
{
    QElapsedTimer clock;
    clock.start();
    // Counts over all of seen, not just the latest read, so a prompt split between two reads is
    // still found, and a second call asking for 2 includes the one found before. The short poll
    // keeps the timeout checked while the console is silent.
    while (seen->count(prompt) < prompts && clock.elapsed() < timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            seen->append(buffer, int(n));
    }
    return seen->count(prompt) >= prompts;
}

} // namespace

SimulatorShell::SimulatorShell(const QString &simulatorConsole)
    : m_simulatorConsole(simulatorConsole)
{}

SimulatorShell::~SimulatorShell()
{
    if (m_socat.state() == QProcess::NotRunning)
        return;
    m_socat.terminate();
    if (!m_socat.waitForFinished(3000))
        m_socat.kill();
    m_socat.waitForFinished(3000);
}

QString SimulatorShell::file(const char *name) const
{
    return m_dir.filePath(name);
}

QString SimulatorShell::linkPath() const
{
    return file("bmc");
}

bool SimulatorShell::start(int timeoutMs)
{
    return m_dir.isValid() && writeStandIn() && silenceSimulatorEcho(timeoutMs) &&
           startLink(timeoutMs);
}

bool SimulatorShell::stall(int ms)
{
    const auto pid = pid_t(m_socat.processId());
    // processId() is 0 when socat is not running, and kill with pid 0 would stop the test's whole
    // process group.
    if (pid <= 0 || ::kill(pid, SIGSTOP) != 0)
        return false;
    QTest::qWait(ms);
    return ::kill(pid, SIGCONT) == 0;
}

void SimulatorShell::unplug()
{
    m_socat.terminate();
    if (!m_socat.waitForFinished(3000))
        m_socat.kill();
    m_socat.waitForFinished(3000);
    // startLink takes the link's existence as the sign that socat is ready, so one left behind
    // would let the next plugIn return too early.
    QFile::remove(linkPath());
}

bool SimulatorShell::plugIn(int timeoutMs)
{
    // The simulator's console was told not to echo once; it stays so.
    return startLink(timeoutMs);
}

bool SimulatorShell::startLink(int timeoutMs)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", m_dir.path() + ':' + env.value("PATH"));
    env.insert("PS1", QString::fromLatin1(prompt));
    env.insert("TERM", "dumb");
    env.insert("HISTFILE", file("history"));
    m_socat.setProcessEnvironment(env);
    m_socat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_socat.start("socat", {"PTY,link=" + linkPath() + ",rawer",
                            "EXEC:bash --norc --noprofile -i,pty,setsid,ctty,stderr"});
    if (!m_socat.waitForStarted(timeoutMs)) {
        m_failure = "socat: " + m_socat.errorString();
        return false;
    }
    if (!QTest::qWaitFor([this] { return QFile::exists(linkPath()); }, timeoutMs)) {
        m_failure = "socat made no link";
        return false;
    }
    return true;
}

// The simulator's console echoes what it is typed until it is told otherwise, like the BMC's
// own; the stand-in wants only the dumps back.
bool SimulatorShell::silenceSimulatorEcho(int timeoutMs)
{
    // O_NOCTTY keeps the console from becoming the test's controlling terminal, and O_NONBLOCK
    // keeps a read from hanging past the timeout.
    const int fd =
        ::open(QFile::encodeName(m_simulatorConsole).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        m_failure = "cannot open " + m_simulatorConsole;
        return false;
    }
    QByteArray seen;
    // The first prompt shows that the console is listening, the second that stty has been carried
    // out.
    const bool silenced = readPrompts(fd, 1, timeoutMs, &seen) &&
                          ::write(fd, "stty -echo\r", 11) == 11 &&
                          readPrompts(fd, 2, timeoutMs, &seen);
    ::close(fd);
    if (!silenced)
        m_failure = "simulator console: " + QString::fromLatin1(seen);
    return silenced;
}

bool SimulatorShell::writeStandIn()
{
    // The script types its arguments into the console on descriptor 3 and reads up to the '#',
    // giving up after 3 seconds. It then cuts the answer at the last "root@" and drops the
    // carriage returns. For a raw command, the bytes "01 02" and "03" on two lines are stored as
    // the single line "010203", so each poll adds one line to the file.
    QFile script(file("ipmitool"));
    if (!script.open(QIODevice::WriteOnly)) {
        m_failure = "cannot write the stand-in ipmitool";
        return false;
    }
    const QByteArray console = QFile::encodeName(m_simulatorConsole);
    const QByteArray dumps = QFile::encodeName(file("dumps"));
    // read stops at the prompt's '#'; the blank behind it opens the next answer, where it is
    // white space like the rest of the dump's layout. Only the polls' answers are dumps: the
    // FRU's is printed and not kept.
    script.write("#!/bin/bash\n"
                 "exec 3<>'" +
                 console +
                 "' || exit 1\n"
                 "printf 'ipmitool %s\\r' \"$*\" >&3\n"
                 "IFS= read -r -d '#' -t 3 -u 3 answer || exit 1\n"
                 "dump=${answer%root@*}\n"
                 "dump=${dump//$'\\r'/}\n"
                 "[ \"$1\" = raw ] && printf '%s\\n' \"${dump//[[:space:]]/}\" >> '" +
                 dumps +
                 "'\n"
                 "printf '%s' \"$dump\"\n");
    script.close();
    return script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList SimulatorShell::printedDumps() const
{
    // The file first appears with the first raw command, so until then the list is empty. An empty
    // dump leaves a blank line, which is skipped.
    QFile f(file("dumps"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readAll()).split('\n', Qt::SkipEmptyParts);
}
