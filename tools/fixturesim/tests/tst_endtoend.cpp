/*
 * Runs the simulator binary as a child process and talks to it over its two links as the panel
 * would. Simulator starts the process and learns the device names from its standard output;
 * Terminal opens a link and gathers what arrives in a buffer. The tests send canned frames and
 * shell commands, check the answers, then end the run and compare the summary on standard error
 * with what went over the lines. The buffer grows until clear(), so a test that waits for a second
 * prompt has to clear it or wait for a longer tail.
 */
#include "crc16.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

const QByteArray kPrompt = "root@bmc:~# ";
const QByteArray kRequest = QByteArray::fromHex("A55A020405000000000000000004280000009E0C");
const QByteArray kDownPair =
    QByteArray::fromHex("A55A02041100000000000000000835000103C20100001C32"
                        "A55A02041100000000000000000835010003C2010000DDCF");
const QByteArray kPoll = "ipmitool raw 0x36 0x6c 0xdf 0xdd 0x00 0x03\r";
constexpr int kTimeoutMs = 10000;

// Builds a 50-byte frame: bytes 16 to 39 hold one duty per heater, 40 to 43 one per fan, 44 to 47
// stay zero and 48 to 49 take the CRC.
QByteArray controlFrame(int heater, int fan)
{
    QByteArray frame =
        QByteArray::fromHex("A55A0204070000000000000000222A00") + QByteArray(34, '\0');
    frame.replace(16, 24, QByteArray(24, char(heater)));
    frame.replace(40, 4, QByteArray(4, char(fan)));
    // The CRC leaves out the two leading bytes and its own two (50 - 2 - 2 = 46). It has to be
    // computed after the duties are filled in, and it is stored low byte first.
    const quint16 crc = crc16CcittFalse(frame.constData() + 2, 46);
    frame[48] = char(crc & 0xFF);
    frame[49] = char(crc >> 8);
    return frame;
}

// The far end of a simulator link, opened the way a terminal program does.
class Terminal
{
public:
    // O_NOCTTY keeps the link from becoming the test's controlling terminal. O_NONBLOCK leaves all
    // waiting to poll(), which has a time limit.
    explicit Terminal(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK))
    {}
    ~Terminal()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }

    bool write(const QByteArray &bytes)
    {
        return ::write(m_fd, bytes.constData(), bytes.size()) == bytes.size();
    }

    // Reads until `done` holds for what came so far, or the time is up.
    template <typename Done> QByteArray readUntil(Done done)
    {
        QElapsedTimer clock;
        clock.start();
        // The buffer is tested before the first read, so bytes left from an earlier call can end
        // the wait at once. After a time-out the partial data is returned, for the caller's check
        // to reject.
        while (!done(m_received) && clock.elapsed() < kTimeoutMs)
            readSome(100);
        return m_received;
    }

    // Reads what arrives within waitMs, if anything.
    void readSome(int waitMs)
    {
        pollfd pfd{m_fd, POLLIN, 0};
        if (::poll(&pfd, 1, waitMs) <= 0)
            return;
        char buffer[512];
        const ssize_t count = ::read(m_fd, buffer, sizeof buffer);
        if (count > 0)
            m_received.append(buffer, int(count));
    }

    QByteArray received() const { return m_received; }

    QByteArray readUntilEndsWith(const QByteArray &tail)
    {
        return readUntil([&](const QByteArray &bytes) { return bytes.endsWith(tail); });
    }

    QByteArray readAtLeast(int size)
    {
        return readUntil([&](const QByteArray &bytes) { return bytes.size() >= size; });
    }

    void clear() { m_received.clear(); }

private:
    int m_fd;
    QByteArray m_received;
};

struct Simulator
{
    QProcess process;
    QString bmcDevice;
    QString cpldDevice;

    bool start(const QStringList &arguments)
    {
        process.start(QStringLiteral(FIXTURESIM_BINARY), arguments);
        if (!process.waitForStarted(kTimeoutMs))
            return false;
        QElapsedTimer clock;
        clock.start();
        // The two device lines may come in either order, and other lines are skipped.
        while (bmcDevice.isEmpty() || cpldDevice.isEmpty()) {
            if (clock.elapsed() > kTimeoutMs)
                return false;
            // A line that has arrived only in part would give a cut-off device name. The wait is
            // short so that the clock is looked at regularly.
            if (!process.canReadLine()) {
                process.waitForReadyRead(100);
                continue;
            }
            const QString line = QString::fromLocal8Bit(process.readLine()).trimmed();
            if (line.startsWith(QLatin1String("bmc: ")))
                bmcDevice = line.mid(5);
            else if (line.startsWith(QLatin1String("cpld: ")))
                cpldDevice = line.mid(6);
        }
        return true;
    }

    QString stopAndCollectSummary()
    {
        process.terminate();
        process.waitForFinished(kTimeoutMs);
        return QString::fromLocal8Bit(process.readAllStandardError());
    }
};

// Turns the shell's hex text into bytes: " 2d 05\r\n 2e" becomes the three bytes 2d, 05 and 2e.
QByteArray decodeReply(const QByteArray &text)
{
    QString compact = QString::fromLatin1(text);
    compact.remove(QRegularExpression(QStringLiteral("\\s+")));
    return QByteArray::fromHex(compact.toLatin1());
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void panelSession_data();
    void panelSession();
    void stopDeliversWhatItCounts_data();
    void stopDeliversWhatItCounts();
    void durationEndsTheRun();
    void badOptionsAreRefused_data();
    void badOptionsAreRefused();
};

void TestEndToEnd::panelSession_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::newRow("plain") << QStringList{};
    QTest::newRow("single-byte writes") << QStringList{"--split"};
    QTest::newRow("late console") << QStringList{"--late", "200"};
}

void TestEndToEnd::panelSession()
{
    QFETCH(QStringList, extra);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Simulator sim;
    QVERIFY(sim.start(QStringList{"--dir", dir.path(), "--start", "45.5", "--lift", "4",
                                  "--duration", "120", "--quiet"} +
                      extra));

    const QString bmcLink = dir.filePath("bmc");
    const QString cpldLink = dir.filePath("cpld");
    QCOMPARE(QFileInfo(bmcLink).symLinkTarget(), sim.bmcDevice);
    QCOMPARE(QFileInfo(cpldLink).symLinkTarget(), sim.cpldDevice);

    Terminal cpld(cpldLink);
    QVERIFY(cpld.isOpen());
    QVERIFY(cpld.write(kRequest));
    const QByteArray frame = cpld.readAtLeast(35);
    QCOMPARE(frame.size(), 35);
    QCOMPARE(frame.left(2).toHex(), QByteArray("a55a"));
    QCOMPARE(frame.mid(4, 2).toHex(), QByteArray("101b"));
    QCOMPARE(int(quint8(frame.at(25))), 45);
    // Covers the 31 bytes from 2 to 32; the CRC follows in 33 and 34, low byte first.
    const quint16 crc = crc16CcittFalse(frame.constData() + 2, 31);
    QCOMPARE(quint8(frame.at(33)), quint8(crc & 0xFF));
    QCOMPARE(quint8(frame.at(34)), quint8(crc >> 8));
    // Both lift frames and the control frame go out in one write of 24 + 24 + 50 = 98 bytes, so
    // the simulator has to find the frame borders itself. The summary must count the pair as a
    // single step, from 4 to 3.
    QVERIFY(cpld.write(kDownPair + controlFrame(100, 30)));

    {
        Terminal bmc(bmcLink);
        QVERIFY(bmc.isOpen());
        QCOMPARE(bmc.readUntilEndsWith(kPrompt), kPrompt);
        bmc.clear();
        QVERIFY(bmc.write("stty -echo\r"));
        // Echo is still on while this command is typed, so the command comes back once; the poll
        // after it must not.
        QCOMPARE(bmc.readUntilEndsWith(kPrompt), "stty -echo\r\n" + kPrompt);
        bmc.clear();
        QVERIFY(bmc.write(kPoll));
        const QByteArray reply = bmc.readUntilEndsWith(kPrompt);
        QVERIFY(reply.endsWith("\r\n" + kPrompt));
        QCOMPARE(reply.count("\r\n"), 3);
        QVERIFY(reply.startsWith(' '));
        // The prompt has to go before decoding: fromHex() skips characters that are not hex
        // digits, but the b and c in "bmc" are digits and would add a 49th byte.
        const QByteArray bytes = decodeReply(reply.chopped(kPrompt.size()));
        QCOMPARE(bytes.size(), 48);
        for (int channel = 0; channel < 24; ++channel) {
            // Each channel has two bytes, whole degrees first. The window around the 45.5 start
            // leaves room for noise and a little heating.
            const int whole = quint8(bytes.at(2 * channel));
            QVERIFY2(whole >= 43 && whole <= 47, qPrintable(QString::number(whole)));
        }
    }

    // Closing and reopening the line must not hang it up; the shell keeps its state.
    Terminal reopened(bmcLink);
    QVERIFY(reopened.isOpen());
    QVERIFY(reopened.write("\r"));
    // A bare prompt, with no line break before it, shows that echo is still off.
    QCOMPARE(reopened.readUntilEndsWith(kPrompt), kPrompt);

    const QString summary = sim.stopAndCollectSummary();
    QCOMPARE(sim.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.process.exitCode(), 0);
    // The line break closing each entry is part of the match; without it "=1" would also accept
    // 10.
    for (const char *expected :
         {"summary: request-frames-accepted=1\n", "summary: control-frames-accepted=1\n",
          "summary: lift-steps-down=1\n", "summary: lift-position=3\n",
          "summary: frames-rejected=0\n", "summary: temperature-frames-valid=1\n",
          "summary: poll-replies-sent=1\n", "summary: fan-duties=30,30,30,30\n"}) {
        QVERIFY2(summary.contains(QLatin1String(expected)), qPrintable(summary));
    }
    // exists() follows a link and is false for a dangling one, so isSymLink() is needed to prove
    // that the link itself is gone.
    QVERIFY(!QFileInfo::exists(bmcLink) && !QFileInfo(bmcLink).isSymLink());
    QVERIFY(!QFileInfo(cpldLink).isSymLink());
}

void TestEndToEnd::stopDeliversWhatItCounts_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::newRow("plain") << QStringList{};
    QTest::newRow("single-byte writes") << QStringList{"--split"};
    QTest::newRow("answer held back by --late") << QStringList{"--late", "300"};
}

// A signal while answers are on their way: the program on the far end gets every answer that
// the summary counts, and frames it sends meanwhile still act.
void TestEndToEnd::stopDeliversWhatItCounts()
{
    QFETCH(QStringList, extra);
    QTemporaryDir dir;
    Simulator sim;
    QVERIFY(sim.start(QStringList{"--dir", dir.path(), "--lift", "4", "--quiet"} + extra));
    Terminal bmc(dir.filePath("bmc"));
    Terminal cpld(dir.filePath("cpld"));
    QVERIFY(bmc.isOpen() && cpld.isOpen());
    QVERIFY(bmc.readUntilEndsWith(kPrompt).endsWith(kPrompt));
    QVERIFY(bmc.write("stty -echo\r"));
    // The opening prompt is still in the buffer, so waiting for the prompt alone would end at
    // once.
    QVERIFY(bmc.readUntilEndsWith("-echo\r\n" + kPrompt).endsWith(kPrompt));
    bmc.clear();

    QVERIFY(bmc.write(kPoll));
    QVERIFY(cpld.write(kRequest));
    sim.process.terminate();
    QVERIFY(cpld.write(kDownPair));
    // Both far ends keep reading until the simulator has gone.
    QElapsedTimer clock;
    clock.start();
    // waitForFinished(0) notices the exit without blocking, and the two short reads pace the loop.
    while (!sim.process.waitForFinished(0) && clock.elapsed() < kTimeoutMs) {
        bmc.readSome(5);
        cpld.readSome(5);
    }
    QCOMPARE(sim.process.state(), QProcess::NotRunning);
    const QByteArray answers = bmc.received();
    const QByteArray frames = cpld.received();

    const QString summary = QString::fromLocal8Bit(sim.process.readAllStandardError());
    // A key that is not in the summary reads as 0.
    const auto counted = [&](const char *key) {
        const QRegularExpression line(QStringLiteral("summary: %1=(\\d+)\n").arg(key));
        return line.match(summary).captured(1).toInt();
    };
    // Each answer ends in one prompt. How many answers get out depends on when the signal lands,
    // so the checks use the summary's own counts: one temperature frame must mean 35 bytes, none
    // must mean 0.
    QCOMPARE(answers.count(kPrompt), counted("poll-replies-sent"));
    QCOMPARE(frames.size(), 35 * counted("temperature-frames-valid"));
    QCOMPARE(counted("lift-steps-down"), 1);
    QCOMPARE(counted("lift-position"), 3);
    QCOMPARE(counted("bytes-dropped"), 0);
}

void TestEndToEnd::durationEndsTheRun()
{
    QTemporaryDir dir;
    Simulator sim;
    // No signal is sent here; the run has to end by itself.
    QVERIFY(sim.start({"--dir", dir.path(), "--duration", "0.5", "--quiet"}));
    QVERIFY(sim.process.waitForFinished(kTimeoutMs));
    QCOMPARE(sim.process.exitCode(), 0);
    const QString summary = QString::fromLocal8Bit(sim.process.readAllStandardError());
    QVERIFY2(summary.contains(QLatin1String("summary: lift-position=0\n")), qPrintable(summary));
    QVERIFY(!QFileInfo(dir.filePath("bmc")).isSymLink());
}

// The numbers lie just outside their ranges: the top lift position is 9 and channels run from 0 to
// 23.
void TestEndToEnd::badOptionsAreRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("lift above the top") << QStringList{"--lift", "10"};
    QTest::newRow("channel 24") << QStringList{"--absent", "3,24"};
    QTest::newRow("rate above one") << QStringList{"--bad-crc", "1.5"};
    QTest::newRow("time standing still") << QStringList{"--time-scale", "0"};
    QTest::newRow("unknown option") << QStringList{"--bogus"};
}

void TestEndToEnd::badOptionsAreRefused()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    QProcess process;
    process.start(QStringLiteral(FIXTURESIM_BINARY), QStringList{"--dir", dir.path()} + arguments);
    QVERIFY(process.waitForFinished(kTimeoutMs));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardError().startsWith("fixturesim: "));
    QVERIFY(process.readAllStandardOutput().isEmpty());
}

// QProcess needs a QCoreApplication but no display, which is what this main provides.
QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
