#include "fixturerig.h"
#include "logcapture.h"
#include "ptyend.h"
#include "serialworker.h"
#include "stages.h"
#include "wirebytes.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <ctime>

// The pre-heat tick: its period, its counter and what a start request does to both; the line
// a start request leaves in the log.
class TestSequencePreheat : public QObject
{
    Q_OBJECT

private slots:
    void ticksEverySecondWithNeitherLinkOpen();
    void countGoesOnAcrossTests();
    void secondRequestRestartsPeriodAndSetsStage();
    void startRequestIsLogged_data();
    void startRequestIsLogged();
    void startRequestNamesTheClockZone_data();
    void startRequestNamesTheClockZone();
};

namespace {

const QString tickPrefix = "a = ";

// Spins the event loop until the log holds `ticks` tick lines; the time taken, or -1.
qint64 waitForTicks(const LogCapture &log, int ticks, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (log.countStartingWith(tickPrefix) < ticks) {
        if (clock.elapsed() > timeoutMs)
            return -1;
        QTest::qWait(2);
    }
    return clock.elapsed();
}

QList<int> tickCounts(const LogCapture &log)
{
    QList<int> counts;
    for (const QString &line : log.startingWith(tickPrefix))
        counts << line.mid(tickPrefix.size()).toInt();
    return counts;
}

// Generous bounds for a 1000 ms period on a loaded machine.
constexpr int periodLow = 900;
constexpr int periodHigh = 1600;

} // namespace

void TestSequencePreheat::countGoesOnAcrossTests()
{
    LogCapture log;
    int last;
    {
        FixtureRig rig;
        rig.worker.start();
        rig.worker.openCPLDSerial(rig.cpld.path());
        rig.worker.onStartTest(rowOfStage(40));
        QVERIFY(waitForTicks(log, 2, 4000) >= 0);

        // The board reports the stage temperature: this test ends, the ticks stop.
        rig.cpld.write(wire::temperatureFrame(40));
        QTRY_COMPARE(log.count("sensor温度:40"), 1);
        QTest::qWait(periodHigh);
        QCOMPARE(log.countStartingWith(tickPrefix), 2);

        // A second test on the same worker counts on.
        rig.worker.onStartTest(rowOfStage(40));
        QVERIFY(waitForTicks(log, 3, 3000) >= 0);
        last = tickCounts(log).last();
    }
    const QList<int> counts = tickCounts(log);
    QCOMPARE(counts, (QList<int>{last - 2, last - 1, last}));

    // The count belongs to the program, not to one worker.
    SerialWorker next;
    next.start();
    next.onStartTest(rowOfStage(70));
    QVERIFY(waitForTicks(log, 4, 3000) >= 0);
    QCOMPARE(tickCounts(log).last(), last + 1);
}

void TestSequencePreheat::secondRequestRestartsPeriodAndSetsStage()
{
    LogCapture log;
    FixtureRig rig;
    rig.worker.start();
    rig.worker.openCPLDSerial(rig.cpld.path());

    rig.worker.onStartTest(rowOfStage(40));
    QTest::qWait(400);
    QCOMPARE(log.countStartingWith(tickPrefix), 0);
    rig.worker.onStartTest(rowOfStage(70));
    // The first period would have ended about 600 ms from here.
    const qint64 waited = waitForTicks(log, 1, 3000);
    QVERIFY2(waited >= periodLow && waited <= periodHigh,
             qPrintable(QString("first tick %1 ms after the second request").arg(waited)));

    // The 70 °C stage now: 50 would end the 40 °C stage but not this one.
    rig.cpld.write(wire::temperatureFrame(50));
    QTRY_COMPARE(log.count("sensor温度:50"), 1);
    QVERIFY(waitForTicks(log, 2, periodHigh + 200) >= 0);

    rig.cpld.write(wire::temperatureFrame(70));
    QTRY_COMPARE(log.count("sensor温度:70"), 1);
    QTest::qWait(periodHigh);
    QCOMPARE(log.countStartingWith(tickPrefix), 2);
}

void TestSequencePreheat::ticksEverySecondWithNeitherLinkOpen()
{
    LogCapture log;
    SerialWorker worker;
    worker.start();

    worker.onStartTest(rowOfStage(70));
    QElapsedTimer clock;
    clock.start();
    qint64 previous = 0;
    for (int tick = 1; tick <= 3; ++tick) {
        QVERIFY(waitForTicks(log, tick, 3000) >= 0);
        const qint64 period = clock.elapsed() - previous;
        previous = clock.elapsed();
        QVERIFY2(period >= periodLow && period <= periodHigh,
                 qPrintable(QString("tick %1 after %2 ms").arg(tick).arg(period)));
    }
    const QList<int> counts = tickCounts(log);
    QCOMPARE(counts, (QList<int>{counts[0], counts[0] + 1, counts[0] + 2}));

    // The request names its stage and the clock's zone; each tick logs its count, the lift
    // position of the refused step down and that its frame had no port to go to; no write is
    // attempted, so no port complains either.
    static const QRegularExpression expected("^(开始测试 70|clock zone: [+-]\\d\\d:\\d\\d \\S+|"
                                             "a = \\d+|-?\\d+|"
                                             "not sent to the board: pre-heat tick \\(no CPLD "
                                             "port\\))$");
    const QStringList lines = log.lines();
    for (const QString &line : lines)
        QVERIFY2(expected.match(line).hasMatch(), qPrintable(line));
    QCOMPARE(log.countStartingWith("not sent to the board: "), log.countStartingWith(tickPrefix));
}

void TestSequencePreheat::startRequestIsLogged_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("line");
    for (int row = 0; row < panelStageCount; ++row)
        QTest::newRow(panelStages[row].name) << row << QString("开始测试 ") + panelStages[row].name;
    // The stage box cannot give another index; the line still tells which came.
    QTest::newRow("a row past the stage table")
        << panelStageCount << QString("开始测试 index=%1").arg(panelStageCount);
    QTest::newRow("no stage") << -1 << "开始测试 index=-1";
}

// Every start request leaves one line, before the first tick of its pre-heat.
void TestSequencePreheat::startRequestIsLogged()
{
    QFETCH(int, index);
    QFETCH(QString, line);

    LogCapture log;
    SerialWorker worker;
    worker.start();
    worker.onStartTest(index);
    QCOMPARE(log.lines().filter(QRegularExpression("^开始测试")), QStringList{line});
    QVERIFY(waitForTicks(log, 1, 3000) >= 0);
    worker.onStartTest(index);
    const QStringList lines = log.lines();
    QCOMPARE(lines.filter(QRegularExpression("^开始测试")), (QStringList{line, line}));
    QVERIFY(lines.indexOf(line) < lines.indexOf(QRegularExpression("^a = \\d+$")));
}

// Every start request names the clock's zone right after it, so that each test's wall times
// can be read without the one at start-up.
void TestSequencePreheat::startRequestNamesTheClockZone_data()
{
    QTest::addColumn<QByteArray>("tz");
    QTest::addColumn<QString>("zone");
    QTest::newRow("UTC") << QByteArray("UTC") << "clock zone: +00:00 UTC";
    QTest::newRow("Shanghai") << QByteArray("Asia/Shanghai") << "clock zone: +08:00 Asia/Shanghai";
}

void TestSequencePreheat::startRequestNamesTheClockZone()
{
    QFETCH(QByteArray, tz);
    QFETCH(QString, zone);
    qputenv("TZ", tz);
    tzset();

    LogCapture log;
    SerialWorker worker;
    worker.start();
    worker.onStartTest(1);
    worker.onStartTest(0);
    qunsetenv("TZ");
    tzset();
    const QStringList lines = log.lines();
    QCOMPARE(lines.filter(QRegularExpression("^(开始测试|clock zone: )")),
             (QStringList{"开始测试 70", zone, "开始测试 40", zone}));
    QCOMPARE(lines.indexOf(zone), lines.indexOf("开始测试 70") + 1);
    QCOMPARE(lines.lastIndexOf(zone), lines.indexOf("开始测试 40") + 1);
}

QTEST_GUILESS_MAIN(TestSequencePreheat)
#include "tst_sequence_preheat.moc"
