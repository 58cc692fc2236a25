// Plays the fixture's CPLD board and the BMC console on two pseudo-terminals, for the CPU
// figure when the simulator is not built. Prints the two device paths as "bmc: PATH" and
// "cpld: PATH", then answers until its standard input closes: every request frame with a
// temperature frame at 75 °C, "stty -echo" with a prompt, every poll with a reply whose
// control channels alternate around 70 °C, so that every reading also steps the lift.
#include "fixturetraffic.h"

#include <QByteArray>
#include <QVector>
#include <cstdio>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct Pty
{
    int master = -1;
    int slave = -1;
    char name[256] = {};

    bool open()
    {
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return false;
        termios tio;
        tcgetattr(slave, &tio);
        cfmakeraw(&tio);
        tcsetattr(slave, TCSANOW, &tio);
        return true;
    }
};

void writeAll(int fd, const QByteArray &bytes)
{
    for (int done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            return;
        done += int(n);
    }
}

QByteArray readSome(int fd)
{
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof(buf));
    return n > 0 ? QByteArray(buf, int(n)) : QByteArray();
}

} // namespace

int main()
{
    Pty cpld, bmc;
    if (!cpld.open() || !bmc.open())
        return 1;
    std::printf("bmc: %s\ncpld: %s\n", bmc.name, cpld.name);
    std::fflush(stdout);

    const QByteArray request = QByteArray::fromHex("A55A020405");
    QByteArray fromProgram, console;
    int readings = 0;
    for (;;) {
        pollfd fds[3] = {
            {STDIN_FILENO, POLLIN, 0}, {cpld.master, POLLIN, 0}, {bmc.master, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0)
            return 1;
        if (fds[0].revents) {
            char c;
            if (::read(STDIN_FILENO, &c, 1) <= 0)
                return 0;
        }
        if (fds[1].revents & POLLIN) {
            fromProgram += readSome(cpld.master);
            int at;
            while ((at = fromProgram.indexOf(request)) >= 0) {
                fromProgram.remove(0, at + request.size());
                writeAll(cpld.master, FixtureTraffic::temperatureFrame(75));
            }
            fromProgram = fromProgram.right(request.size() - 1);
        }
        if (fds[2].revents & POLLIN) {
            console += readSome(bmc.master);
            int end;
            while ((end = console.indexOf('\r')) >= 0) {
                const QByteArray line = console.left(end);
                console.remove(0, end + 1);
                if (line.startsWith("stty")) {
                    writeAll(bmc.master, QByteArray("\r\n") + FixtureTraffic::bmcPrompt);
                } else if (line.startsWith("ipmitool")) {
                    QVector<double> temps(24, 66.0);
                    for (int ch = 0; ch < 6; ++ch)
                        temps[ch] = readings % 2 ? 71.0 : 69.0;
                    ++readings;
                    writeAll(bmc.master, "\r\n" + FixtureTraffic::bmcReply(temps));
                }
            }
        }
    }
}
