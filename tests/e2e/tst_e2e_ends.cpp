// However the panel ends during a test, the board is left with its heaters off: SIGTERM,
// SIGINT and SIGHUP end it as a window close does (exit 0, the position saved), and a killed
// X server still gets the safe frame out before the toolkit ends the process. Either way no
// port lock stays behind. The panel is a
// process of its own (the program's main, worked by an operator inside it) against the
// fixture simulator, in the pre-heat and in regulation while it heats.

#include "channels.h"
#include "cpldframes.h"
#include "logtexts.h"
#include "motorinifile.h"
#include "portlock.h"
#include "simulatorprocess.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr double safeWithinS = 2.0;

// A private X server; it names its display on standard output.
class XServer
{
public:
    ~XServer()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    bool start()
    {
        m_process.start("Xvfb",
                        {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"});
        if (!m_process.waitForStarted(5000))
            return false;
        QByteArray out;
        const bool named = QTest::qWaitFor(
            [&] {
                m_process.waitForReadyRead(10);
                out += m_process.readAllStandardOutput();
                return out.endsWith('\n');
            },
            10000);
        m_display = ':' + QString::fromLatin1(out.trimmed());
        return named;
    }
    QString display() const { return m_display; }
    void kill() { ::kill(pid_t(m_process.processId()), SIGKILL); }

private:
    QProcess m_process;
    QString m_display;
};

// The panel as a process, its log (standard error) collected as it comes.
class PanelProcess
{
public:
    // A row that failed half way ends its panel as an operator would, so that no port lock of
    // it stays behind; only a panel that does not end is killed.
    ~PanelProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(3000);
            }
        }
        closeLogPipe();
    }
    // The log goes into a pipe of the test's own, as into `| tee`, which closeLogPipe() ends.
    bool start(const QProcessEnvironment &environment)
    {
        const QString fifo = m_dir.filePath("log");
        if (::mkfifo(fifo.toLocal8Bit().constData(), 0600) != 0)
            return false;
        m_logFd = ::open(fifo.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_process.setStandardErrorFile(fifo);
        m_process.setProcessEnvironment(environment);
        m_process.start(QCoreApplication::applicationDirPath() + "/operatedpanel", QStringList());
        return m_logFd >= 0 && m_process.waitForStarted(5000);
    }
    void closeLogPipe()
    {
        if (m_logFd >= 0)
            ::close(m_logFd);
        m_logFd = -1;
    }
    // Waits until a log line starts with the prefix, `times` times.
    bool awaitLines(const QString &prefix, int times, int timeoutMs)
    {
        return QTest::qWaitFor([&] { return (collect(), linesStartingWith(prefix) >= times); },
                               timeoutMs);
    }
    bool awaitHeating(int timeoutMs)
    {
        return QTest::qWaitFor([&] { return (collect(), lastHeaterDuty() >= 1); }, timeoutMs);
    }
    bool awaitEnd(int timeoutMs)
    {
        const bool ended = QTest::qWaitFor(
            [&] { return (collect(), m_process.state() == QProcess::NotRunning); }, timeoutMs);
        collect();
        return ended;
    }
    void signal(int signalNumber) { ::kill(pid_t(m_process.processId()), signalNumber); }
    int linesStartingWith(const QString &prefix) const
    {
        return int(std::count_if(m_lines.begin(), m_lines.end(),
                                 [&](const QString &line) { return line.startsWith(prefix); }));
    }
    // The heater duty of the last control step; -1 without one.
    double lastHeaterDuty() const
    {
        const QString duty = QString::fromUtf8(logtext::duty);
        const QString fanDuty = QString::fromUtf8(logtext::fanDuty);
        for (auto line = m_lines.crbegin(); line != m_lines.crend(); ++line) {
            if (line->startsWith(duty))
                return line->mid(duty.size(), line->indexOf(fanDuty) - duty.size()).toDouble();
        }
        return -1;
    }
    QString log() const { return m_lines.join('\n'); }
    QProcess &process() { return m_process; }

private:
    void collect()
    {
        char bytes[4096];
        ssize_t n;
        while (m_logFd >= 0 && (n = ::read(m_logFd, bytes, sizeof(bytes))) > 0)
            m_pending.append(bytes, int(n));
        int end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            m_lines << QString::fromUtf8(m_pending.left(end));
            m_pending.remove(0, end + 1);
        }
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_logFd = -1;
    QByteArray m_pending;
    QStringList m_lines;
};

} // namespace

class Ends : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void boardLeftSafe_data();
    void boardLeftSafe();
};

void Ends::initTestCase()
{
    QVERIFY2(QFileInfo(FIXTURESIM_PATH).isExecutable(), FIXTURESIM_PATH);
    QVERIFY(QFileInfo(QCoreApplication::applicationDirPath() + "/operatedpanel").isExecutable());
}

void Ends::boardLeftSafe_data()
{
    QTest::addColumn<int>("signalNumber"); // 0: the X server is killed
    QTest::addColumn<bool>("regulation");
    QTest::addColumn<bool>("logPipeGone"); // as with `| tee` in a terminal that was closed

    const QList<QPair<const char *, int>> ends{
        {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}, {"X server killed", 0}};
    for (const auto &end : ends) {
        QTest::addRow("%s in pre-heat", end.first) << end.second << false << false;
        QTest::addRow("%s in regulation", end.first) << end.second << true << false;
    }
    QTest::newRow("SIGHUP with its log's reader gone") << int(SIGHUP) << true << true;
}

void Ends::boardLeftSafe()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, regulation);
    QFETCH(bool, logPipeGone);

    // Pre-heat: a cold plant far from the stage's temperature, the lift half way. Regulation:
    // hot from the start, so the first tick ends the pre-heat, in a cold room with the lift at
    // the top, so that the panel heats in regulation.
    const int lift = regulation ? 9 : 5;
    MotorIniFile positionFile;
    QVERIFY(positionFile.setPosition(lift));
    const QStringList plant =
        regulation ? QStringList{"--start", "71", "--ambient", "-40"} : QStringList{};
    SimulatorProcess sim(QStringList{"--time-scale", "10", "--lift", QString::number(lift)} +
                         plant);
    QVERIFY2(sim.start(), qPrintable(sim.log()));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("OPERATED_BMC", sim.bmcLink());
    environment.insert("OPERATED_CPLD", sim.cpldLink());
    environment.insert("OPERATED_STAGE", "1");
    std::unique_ptr<XServer> x;
    if (signalNumber == 0) {
        x = std::make_unique<XServer>();
        QVERIFY2(x->start(), "Xvfb did not start");
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("DISPLAY", x->display());
    } else {
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    }
    PanelProcess panel;
    QVERIFY(panel.start(environment));
    QVERIFY2(panel.awaitLines("operator: test started", 1, 15000), qPrintable(panel.log()));
    // In regulation the end comes once the control steps heat.
    if (regulation)
        QVERIFY2(panel.awaitHeating(30000), qPrintable(panel.log()));
    else
        QVERIFY2(panel.awaitLines(QString::fromUtf8(logtext::tick), 2, 15000),
                 qPrintable(panel.log()));

    if (logPipeGone)
        panel.closeLogPipe();
    const double endAtS = sim.elapsedMs() / 1000.0;
    if (signalNumber == 0)
        x->kill();
    else
        panel.signal(signalNumber);
    QVERIFY2(panel.awaitEnd(10000), qPrintable(panel.log()));
    // Nor does it lock the next operator out of the ports.
    for (const QString &link : {sim.bmcLink(), sim.cpldLink()})
        QVERIFY2(!QFileInfo::exists(portlock::lockFilePath(link)), qPrintable(link));
    QVERIFY2(sim.stop(), qPrintable(sim.log()));

    const double offAtS = sim.summary("heaters-off-since").toDouble();
    qInfo("%s: heaters off %.1f s after the end began", QTest::currentDataTag(), offAtS - endAtS);
    QCOMPARE(sim.summary("heater-duties"), sameDuties(0, panelChannelCount));
    QCOMPARE(sim.summary("fan-duties"), sameDuties(100, cpld::fanCount));
    QVERIFY2(
        offAtS >= 0 && offAtS <= endAtS + safeWithinS,
        qPrintable(QString("heaters off at %1 s, the end began at %2 s").arg(offAtS).arg(endAtS)));

    if (signalNumber != 0) {
        // As a window close: the safe stop, a clean exit, the board's position in the file.
        QCOMPARE(panel.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(panel.process().exitCode(), 0);
        if (!logPipeGone)
            QCOMPARE(panel.linesStartingWith(QString::fromUtf8(logtext::safeStop)), 1);
        QCOMPARE(positionFile.position(), int(sim.count("lift-position")));
    }
}

QTEST_GUILESS_MAIN(Ends)
#include "tst_e2e_ends.moc"
