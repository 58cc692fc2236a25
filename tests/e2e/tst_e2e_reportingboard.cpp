// The whole program against the fixture simulator with a board that sends its temperature
// frames on its own, every 100 ms, from a few seconds into regulation on, while the console's
// replies arrive a byte at a time: the readings go on as with a silent board. Every answer of the
// console becomes a reading, the polls keep their period, and nothing turns the heaters off.

#include "logcapture.h"
#include "logtexts.h"
#include "mainwindow.h"
#include "motorinifile.h"
#include "paneloperator.h"
#include "panelrecord.h"
#include "simulatorprocess.h"

#include <QFileInfo>
#include <QtTest>
#include <memory>

namespace {

// Its board sensor stays above the stage, so that every frame would end a pre-heat.
constexpr int stage40 = 0;
constexpr int pollPeriodMs = 500;
// Ten seconds of wall time with the board reporting.
constexpr int reportingMs = 10000;

} // namespace

class ReportingBoard : public QObject
{
    Q_OBJECT

private slots:
    void readingsGoOn();
};

void ReportingBoard::readingsGoOn()
{
    QVERIFY2(QFileInfo(FIXTURESIM_PATH).isExecutable(), FIXTURESIM_PATH);
    MotorIniFile positionFile;
    LogCapture log;
    // Hot from the start, so that the first tick ends the pre-heat and the sensor stays above
    // the stage's temperature; the frames come from plant second 30 on (3 s of wall time).
    // Each reply comes a byte a millisecond, as on a slow line, so that it is still arriving when
    // the next frames come.
    SimulatorProcess sim(
        {"--time-scale", "10", "--start", "71", "--split", "--report-every", "100@30"});
    QVERIFY2(sim.start(), qPrintable(sim.log()));
    auto window = std::make_unique<MainWindow>();
    PanelOperator panel(*window);
    QVERIFY(panel.openLinks(sim.bmcLink(), sim.cpldLink(), log));
    QVERIFY(panel.startTest(stage40));
    const QString temps = QString::fromUtf8(logtext::temps) + ' ';
    QVERIFY(QTest::qWaitFor([&] { return log.countStartingWith(temps) >= 1; }, 15000));
    QVERIFY(QTest::qWaitFor([&] { return sim.elapsedMs() >= 3000; }, 15000));
    const QString duty = QString::fromUtf8(logtext::duty);
    const int readingsBefore = log.countStartingWith(temps);
    const int stepsBefore = log.countStartingWith(duty);
    QTest::qWait(reportingMs);
    const int readingsWhileReporting = log.countStartingWith(temps) - readingsBefore;
    const int stepsWhileReporting = log.countStartingWith(duty) - stepsBefore;
    window.reset();
    QVERIFY2(sim.stop(), qPrintable(sim.log()));
    const PanelRecord record = PanelRecord::fromLog(log.lines());

    qInfo("%d readings in %d ms while the board sent %lld frames on its own",
          readingsWhileReporting, reportingMs, sim.count("temperature-frames-unasked"));
    QVERIFY(sim.count("temperature-frames-unasked") >= reportingMs / 100 / 2);
    // Every answer became a reading, about one a poll period.
    QCOMPARE(record.readings.size(), int(sim.count("poll-replies-sent")));
    QVERIFY2(readingsWhileReporting >= 0.8 * reportingMs / pollPeriodMs,
             qPrintable(QString::number(readingsWhileReporting)));
    // Each a control step of one law, give or take the one in flight at either end.
    QVERIFY2(
        qAbs(stepsWhileReporting - readingsWhileReporting) <= 1,
        qPrintable(
            QString("%1 steps, %2 readings").arg(stepsWhileReporting).arg(readingsWhileReporting)));
    QCOMPARE(log.countStartingWith(logtext::noReading), 0);
    QCOMPARE(log.countStartingWith(logtext::safetyTrip), 0);
    QCOMPARE(log.countStartingWith(logtext::consoleResync), 0);
}

QTEST_MAIN(ReportingBoard)
#include "tst_e2e_reportingboard.moc"
