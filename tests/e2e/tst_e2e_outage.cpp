// The whole program against the fixture simulator when the BMC console stops giving readings:
// a prompt the panel does not take for root's, a console that stalls, a shell logged out to a
// login prompt, a slow console that then stalls. However the readings end, the board's heaters
// are off within 10.5 s of the last one (of regulation's start, when none came), its fans at
// full speed, although they were heating when the readings ended. Each row is a binary of its own,
// so that CTest runs them side by side.

#include "channels.h"
#include "cpldframes.h"
#include "logcapture.h"
#include "logtexts.h"
#include "mainwindow.h"
#include "motorinifile.h"
#include "paneloperator.h"
#include "simulatorprocess.h"
#include "stages.h"

#include <QFileInfo>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

constexpr int stage70 = rowOfStage(70);
constexpr int threshold70 = 70;
// The panel begins to poll this long after the temperature frame that ends the pre-heat.
constexpr qint64 regulationDelayMs = 200;
constexpr double heatersOffWithinS = 10.5;

// Wall times on the simulator's clock, taken as the panel logs its lines.
struct Moments
{
    qint64 regulationMs = -1; // when the pre-heat ended, plus the delay
    qint64 lastReadingMs = -1;
    int readings = 0;
};

// Waits for done() while noting when the pre-heat ended and when each reading came.
bool watchUntil(const LogCapture &log, const SimulatorProcess &sim, Moments *moments,
                const std::function<bool()> &done, int timeoutMs)
{
    const QString sensor = QString::fromUtf8(logtext::sensor);
    const QString temps = QString::fromUtf8(logtext::temps) + ' ';
    return QTest::qWaitFor(
        [&] {
            if (moments->regulationMs < 0) {
                for (const QString &line : log.startingWith(sensor)) {
                    if (line.mid(sensor.size()).toInt() >= threshold70)
                        moments->regulationMs = sim.elapsedMs() + regulationDelayMs;
                }
            }
            const int readings = log.countStartingWith(temps);
            if (readings != moments->readings) {
                moments->readings = readings;
                moments->lastReadingMs = sim.elapsedMs();
            }
            return done();
        },
        timeoutMs);
}

// The heater duty of the last control step logged before the line that starts with `end`;
// 100, the pre-heat's, when there was none.
double lastHeaterDutyBefore(const QStringList &lines, const QString &end)
{
    const QString duty = QString::fromUtf8(logtext::duty);
    const QString fanDuty = QString::fromUtf8(logtext::fanDuty);
    double last = 100;
    for (const QString &line : lines) {
        if (line.startsWith(end))
            break;
        if (line.startsWith(duty))
            last = line.mid(duty.size(), line.indexOf(fanDuty) - duty.size()).toDouble();
    }
    return last;
}

} // namespace

class Outage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void heatsOffWithoutReadings_data();
    void heatsOffWithoutReadings();
};

void Outage::initTestCase()
{
    QVERIFY2(QFileInfo(FIXTURESIM_PATH).isExecutable(), FIXTURESIM_PATH);
}

void Outage::heatsOffWithoutReadings_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<int>("readingsAtLeast"); // before the readings end
    QTest::addColumn<bool>("interrupts");     // the panel types Ctrl-C into a silent console

    // At time scale 10 the console fails 6 s (18 s for the slow one) after the start.
    QTest::newRow("prompt") << QStringList{"--prompt", "vm# "} << 0 << true;
    QTest::newRow("stall") << QStringList{"--stall-after", "60"} << 3 << true;
    QTest::newRow("logout") << QStringList{"--logout-after", "60"} << 3 << false;
    QTest::newRow("slow") << QStringList{"--slow", "3000", "--stall-after", "180"} << 3 << false;
}

void Outage::heatsOffWithoutReadings()
{
    QFETCH(QStringList, faults);
    QFETCH(int, readingsAtLeast);
    QFETCH(bool, interrupts);

    // Hot from the start, so the first tick ends the pre-heat; in a cold room and with the lift
    // at the top, so the channels cool and the panel heats when the readings end.
    MotorIniFile positionFile;
    QVERIFY(positionFile.setPosition(9));
    LogCapture log;
    SimulatorProcess sim(
        QStringList{"--time-scale", "10", "--start", "71", "--ambient", "-40", "--lift", "9"} +
        faults);
    QVERIFY2(sim.start(), qPrintable(sim.log()));
    auto window = std::make_unique<MainWindow>();
    PanelOperator panel(*window);
    QVERIFY(panel.openLinks(sim.bmcLink(), sim.cpldLink(), log));
    QVERIFY(panel.startTest(stage70));

    const QString noReading = QString::fromUtf8(logtext::noReading);
    const QString ctrlC = QString::fromUtf8(logtext::consoleInterrupt);
    Moments moments;
    const bool safe = watchUntil(
        log, sim, &moments,
        [&] {
            return log.countStartingWith(noReading) >= 1 &&
                   (!interrupts || log.countStartingWith(ctrlC) >= 1);
        },
        60000);
    QVERIFY2(safe, qPrintable(log.lines().join('\n')));
    const int readingsBeforeSafeState = moments.readings;
    // The safe frame repeats; the simulator drains the line before it hangs up.
    QVERIFY2(sim.stop(), qPrintable(sim.log()));
    QVERIFY(QTest::qWaitFor([&] {
        return log.countStartingWith(logtext::bmcHangUp) == 1 &&
               log.countStartingWith(logtext::cpldHangUp) == 1;
    }));

    // The figures first, so that a failed run shows them too.
    const qint64 lastFeedbackMs =
        moments.readings > 0 ? moments.lastReadingMs : moments.regulationMs;
    const double offAt = sim.summary("heaters-off-since").toDouble();
    qInfo("%s: highest channel temperature of the plant %s °C, %d readings, heaters off %.1f s "
          "after the last one (after regulation's start without any)",
          QTest::currentDataTag(), qPrintable(sim.summary("plant-max-temperature")),
          moments.readings, offAt - lastFeedbackMs / 1000.0);

    QVERIFY2(moments.regulationMs >= 0, qPrintable(log.lines().join('\n')));
    QVERIFY2(moments.readings >= readingsAtLeast, qPrintable(QString::number(moments.readings)));
    // No reading came once the panel had given up on them, and it said so once.
    QCOMPARE(moments.readings, readingsBeforeSafeState);
    QCOMPARE(log.countStartingWith(noReading), 1);
    // The heaters were on when the readings ended (at full power in the pre-heat without any).
    const double heatingAtOutage = lastHeaterDutyBefore(log.lines(), noReading);
    QVERIFY2(heatingAtOutage >= 1, qPrintable(QString::number(heatingAtOutage)));

    // The board was left with every heater off and every fan at full speed, and the heaters
    // went off in time.
    QCOMPARE(sim.summary("heater-duties"), sameDuties(0, panelChannelCount));
    QCOMPARE(sim.summary("fan-duties"), sameDuties(100, cpld::fanCount));
    QVERIFY2(offAt >= 0 && offAt <= lastFeedbackMs / 1000.0 + heatersOffWithinS,
             qPrintable(QString("heaters off at %1 s, last feedback at %2 s")
                            .arg(offAt)
                            .arg(lastFeedbackMs / 1000.0)));

    // What the console saw of the panel.
    if (interrupts)
        QVERIFY(sim.count("interrupts-received") >= 1);
    if (faults.contains("--logout-after")) {
        // At most the poll in flight as the shell went was taken for a login name.
        QVERIFY(log.count(logtext::consoleLogin) >= 1);
        QVERIFY2(sim.count("login-attempts") <= 1,
                 qPrintable(QString::number(sim.count("login-attempts"))));
    }
    if (faults.contains("--slow")) {
        QCOMPARE(log.countStartingWith(logtext::consoleSlow), 1);
        QVERIFY2(sim.count("most-lines-unanswered") <= 2,
                 qPrintable(QString::number(sim.count("most-lines-unanswered"))));
    }
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Outage test;
    QStringList arguments = app.arguments();
    // Without arguments, the binary runs the row it was built for.
    if (arguments.size() == 1)
        arguments << QStringLiteral("heatsOffWithoutReadings:" OUTAGE_ROW);
    return QTest::qExec(&test, arguments);
}

#include "tst_e2e_outage.moc"
