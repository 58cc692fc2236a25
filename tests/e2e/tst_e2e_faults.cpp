// The whole program against the fixture simulator when the feedback it heats on cannot be
// true: channels stuck or detached, a console that repeats a cached reply, the board's sensor
// stuck, a board that ignores the panel, a heater the board leaves on. Each fault comes on at a
// plant time, so the test begins healthy. The panel must tell the board heaters 0 within the row's
// time and keep them so; where the board obeys, the plant stays under the panel's maximum
// temperature. The plant's highest temperature is printed for each row. Each row is a binary of its
// own, so that CTest runs them side by side.

#include "feedbackfaults.h"
#include "logcapture.h"
#include "logtexts.h"
#include "mainwindow.h"
#include "motorinifile.h"
#include "paneloperator.h"
#include "simulatorprocess.h"

#include <QFileInfo>
#include <QtTest>
#include <memory>

namespace {

constexpr int stage70 = 1;
constexpr double maxTemperatureC = 95;
// At full power the plant heats by at most 0.25 °C a second; between two readings (500 ms
// of wall time, five plant seconds at time scale 10) a channel can pass the maximum by that
// much more.
double overshootC(double timeScale)
{
    return 0.25 * 0.5 * timeScale + 0.5;
}
// After the panel has said heaters off, the test watches this long that they stay off.
constexpr int latchWatchMs = 3000;

// tests/e2e/CMakeLists.txt builds a binary for each row.
static_assert(feedbackFaultCount == 10, "a binary per row");

} // namespace

class Faults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void heatersOffOnImplausibleFeedback_data();
    void heatersOffOnImplausibleFeedback();
};

void Faults::initTestCase()
{
    QVERIFY2(QFileInfo(FIXTURESIM_PATH).isExecutable(), FIXTURESIM_PATH);
}

void Faults::heatersOffOnImplausibleFeedback_data()
{
    QTest::addColumn<int>("row");
    for (int row = 0; row < feedbackFaultCount; ++row)
        QTest::newRow(feedbackFaults[row].name) << row;
}

void Faults::heatersOffOnImplausibleFeedback()
{
    QFETCH(int, row);
    const FeedbackFault &fault = feedbackFaults[row];
    const double timeScale = fault.timeScale;

    MotorIniFile positionFile;
    LogCapture log;
    SimulatorProcess sim(fault.simulatorOptions());
    QVERIFY2(sim.start(), qPrintable(sim.log()));
    auto window = std::make_unique<MainWindow>();
    PanelOperator panel(*window);
    QVERIFY(panel.openLinks(sim.bmcLink(), sim.cpldLink(), log));
    QVERIFY(panel.startTest(stage70));

    // The panel gives up on the feedback: a trip, or no reading for the outage's limit.
    const QString trip = QString::fromUtf8(logtext::safetyTrip);
    const QString noReading = QString::fromUtf8(logtext::noReading);
    const bool gaveUp = QTest::qWaitFor(
        [&] { return log.countStartingWith(trip) + log.countStartingWith(noReading) > 0; },
        int((fault.withinS + 40) * 1000));
    QTest::qWait(latchWatchMs);
    QVERIFY2(sim.stop(), qPrintable(sim.log()));

    const double onsetS = sim.summary("fault-onset-plant-seconds").toDouble();
    const double offAfterS = sim.summary("heaters-off-after-fault").toDouble();
    const double highestC = sim.summary("plant-max-temperature").toDouble();
    const QStringList trips = log.startingWith(trip);
    qInfo("%s: plant's highest temperature %.1f °C; heaters told off %.1f s of wall time after "
          "the fault (at plant time %.0f s); %s",
          QTest::currentDataTag(), highestC, offAfterS / timeScale, onsetS,
          qPrintable(trips.isEmpty() ? QString("no trip") : trips.first()));

    QVERIFY2(onsetS >= 0, qPrintable(sim.log()));
    QVERIFY2(gaveUp, qPrintable(log.lines().join('\n')));
    // Told off in time, and kept off to the end.
    QVERIFY2(offAfterS >= 0, qPrintable(log.lines().join('\n')));
    QVERIFY2(offAfterS / timeScale <= fault.withinS,
             qPrintable(QString("heaters off %1 s after the fault").arg(offAfterS / timeScale)));
    if (fault.boardObeys) {
        QCOMPARE(sim.summary("fan-duties"), QString("100,100,100,100"));
        QVERIFY2(highestC < maxTemperatureC + overshootC(timeScale),
                 qPrintable(QString::number(highestC)));
    }
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Faults test;
    QStringList arguments = app.arguments();
    // Without arguments, the binary runs the row it was built for.
    if (arguments.size() == 1)
        arguments << QStringLiteral("heatersOffOnImplausibleFeedback:") +
                         QString::fromLatin1(feedbackFaults[FAULT_ROW].name);
    return QTest::qExec(&test, arguments);
}

#include "tst_e2e_faults.moc"
