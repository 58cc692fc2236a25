// The verdict and the figures it judges, from test records built here and hand-made logs:
// the durations an engineer signs against, each channel in the band, the heaters-off periods
// against their limit, and the built-in criteria against the file the package installs.

#include "criteria.h"
#include "handlog.h"
#include "logreader.h"
#include "summary.h"
#include "verdict.h"

#include <QTemporaryFile>
#include <QtTest>
#include <cmath>

namespace {

TestRecord readHandLog(const QStringList &lines)
{
    QTemporaryFile file;
    if (!file.open())
        return {};
    file.write(handLog(lines, Stamps::WallAndBoot));
    file.close();
    const LogReadResult result = readLog(file.fileName());
    return result.tests.value(0);
}

// A 70 °C test: the start request at 0.2 s, its pre-heat to 1.5 s, then one reading a second
// at each control temperature given, every other channel at 70.
QStringList test70(const QVector<int> &controls)
{
    QStringList lines{"@0 fixturepanel 1.1", "@0.2 开始测试 70", "@0.5 a = 1", "0",
                      "@1.5 sensor温度:70"};
    for (int i = 0; i < controls.size(); ++i)
        lines << QString("@%1 ").arg(2 + i) + tempsLine(QString::number(controls[i]), "70") << "1"
              << "duty = 50 fanDuty = 40";
    return lines;
}

bool same(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || std::abs(a - b) < 1e-6;
}

} // namespace

class ReportVerdict : public QObject
{
    Q_OBJECT

private slots:
    void durations_data();
    void durations();
    void channelsInTheBand();
    void heatersOff_data();
    void heatersOff();
    void builtInCriteriaAreTheFile();
    void figuresNeverContradictTheVerdict_data();
    void figuresNeverContradictTheVerdict();
    void gapsAreNotTimeInTheBand();
    void closedInThePreheat();
    void aSecondTestsPreheatIsKeptApart();
};

void ReportVerdict::durations_data()
{
    QTest::addColumn<QVector<int>>("controls");
    QTest::addColumn<double>("toBand");
    QTest::addColumn<double>("regulation");
    QTest::addColumn<double>("overshoot");
    QTest::addColumn<double>("outsideOnceIn");

    const double nan = qQNaN();
    // Pre-heat 1.3 s from the request in every row; the first reading 1.8 s after it.
    QTest::newRow("in the band at once") << QVector<int>{70, 70, 71} << 1.8 << 2.0 << 1.0 << 0.0;
    QTest::newRow("approach, overshoot, out and back")
        << QVector<int>{60, 66, 69, 75, 73, 70, 70} << 3.8 << 6.0 << 5.0 << 2.0;
    QTest::newRow("never in the band") << QVector<int>{60, 62} << nan << 1.0 << -8.0 << nan;
}

void ReportVerdict::durations()
{
    QFETCH(QVector<int>, controls);
    QFETCH(double, toBand);
    QFETCH(double, regulation);
    QFETCH(double, overshoot);
    QFETCH(double, outsideOnceIn);

    const TestRecord test = readHandLog(test70(controls));
    const TestDurations d = summariseRegulation(test).durations;
    QVERIFY(d.fromStartRequest);
    QVERIFY2(same(d.preheat, 1.3), qPrintable(QString::number(d.preheat)));
    QVERIFY2(same(d.toBand, toBand), qPrintable(QString::number(d.toBand)));
    QVERIFY2(same(d.regulation, regulation), qPrintable(QString::number(d.regulation)));
    QVERIFY2(same(d.overshoot, overshoot), qPrintable(QString::number(d.overshoot)));
    QVERIFY2(same(d.longestOutsideOnceIn, outsideOnceIn),
             qPrintable(QString::number(d.longestOutsideOnceIn)));
}

// The control channels off the band, the rest in it: each share, the time, the worst named.
void ReportVerdict::channelsInTheBand()
{
    const TestRecord test = readHandLog(test70({70, 75, 75, 70}));
    const RegulationFigures f = summariseRegulation(test);
    QCOMPARE(f.channelBand[0].share, 0.5);
    QCOMPARE(f.channelBand[0].seconds, 1.0); // the first reading until the second
    QCOMPARE(f.channelBand[0].max, 75.0);
    QCOMPARE(f.channelBand[23].share, 1.0);
    QCOMPARE(f.channelBand[23].seconds, 3.0);
    QCOMPARE(f.worstChannel, 0);
    QCOMPARE(f.shareWithinBand, 0.5);
    // A wider band takes them in.
    QCOMPARE(summariseRegulation(test, 5).channelBand[0].share, 1.0);
}

void ReportVerdict::heatersOff_data()
{
    QTest::addColumn<int>("periods");
    QTest::addColumn<double>("allowed");
    QTest::addColumn<bool>("held");

    QTest::newRow("none, none allowed") << 0 << 0.0 << true;
    QTest::newRow("one, none allowed") << 1 << 0.0 << false;
    QTest::newRow("two, two allowed") << 2 << 2.0 << true;
}

void ReportVerdict::heatersOff()
{
    QFETCH(int, periods);
    QFETCH(double, allowed);
    QFETCH(bool, held);

    TestRecord test = readHandLog(test70({70, 70, 70}));
    test.heatersOff.resize(periods);
    Criteria criteria;
    criteria.heatersOff = allowed;
    const Verdict verdict = judgeTest(test, summariseRegulation(test), criteria);
    QCOMPARE(verdict.passed, held);
    QCOMPARE(verdict.failed(), held ? QStringList{} : QStringList{"heaters_off"});
}

// The file the package installs is written from the built-in criteria; read back, it gives
// them again, and names every key.
void ReportVerdict::builtInCriteriaAreTheFile()
{
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write(criteriaFileText().toUtf8());
    file.close();
    const CriteriaResult read = readCriteria(file.fileName());
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    const Criteria builtIn;
    for (const CriterionKey &key : criterionKeys()) {
        QCOMPARE(read.criteria.*key.field, builtIn.*key.field);
        QVERIFY(criteriaFileText().contains(QString("\n%1 = ").arg(key.name)));
    }
}

namespace {

// A 70 °C test with a reading at each time given (seconds after 09:00:00), every channel at 70,
// and the lines after the last reading (at the times their "@T" says).
QStringList readingsAt(const QVector<double> &times, const QStringList &after = {})
{
    QStringList lines{"@0 fixturepanel 1.1", "@0.2 开始测试 70", "@0.5 a = 1", "0",
                      "@1.5 sensor温度:70"};
    for (const double t : times)
        lines << QString("@%1 ").arg(t, 0, 'f', 3) + tempsLine("70", "70") << "1"
              << "duty = 50 fanDuty = 40";
    return lines + after;
}

// Readings every 0.5 s from `from` to `to`, both included.
QVector<double> every500ms(double from, double to)
{
    QVector<double> times;
    for (double t = from; t <= to + 1e-9; t += 0.5)
        times << t;
    return times;
}

const CriterionResult *criterion(const Verdict &verdict, const QString &key)
{
    for (const CriterionResult &c : verdict.criteria)
        if (c.key == key)
            return &c;
    return nullptr;
}

} // namespace

void ReportVerdict::figuresNeverContradictTheVerdict_data()
{
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("limit"); // of the key's criterion, in its file's unit
    QTest::addColumn<QString>("figure");
    QTest::addColumn<bool>("held");
    QTest::addColumn<QString>("verdict");

    // Readings from 2 s on; the pause from the reading at 12 s.
    const auto pause = [](double seconds) {
        return readingsAt(every500ms(2, 12) + every500ms(12 + seconds, 30 + seconds));
    };
    QTest::newRow("a gap of 9.96 s against 10 s")
        << pause(9.96) << "max_gap" << 10.0 << "9.96 s from 2026-12-20 09:00:12.000" << true
        << "PASS";
    QTest::newRow("a gap of 10.04 s against 10 s")
        << pause(10.04) << "max_gap" << 10.0 << "10.04 s from 2026-12-20 09:00:12.000" << false
        << "FAIL";
    QTest::newRow("a pause of 1.5 s against 1 s")
        << pause(1.5) << "max_gap" << 1.0 << "1.5 s from 2026-12-20 09:00:12.000" << false
        << "FAIL";
    QTest::newRow("readings every 0.5 s against 1 s")
        << pause(0.5) << "max_gap" << 1.0
        << "0.5 s from 2026-12-20 09:00:01.500 to the first reading" << true << "PASS";
    // The console stalled 60 s before the panel closed: the tail is a gap, however quiet.
    QTest::newRow("a stall before the end")
        << readingsAt(every500ms(2, 20), {"@50 no BMC reading for 10 s: heaters off",
                                          "@80 closing during a test: heaters off, fans 100"})
        << "max_gap" << 10.0 << "1 min 00 s from 2026-12-20 09:00:20.000 to the test's end" << false
        << "FAIL";
    QTest::newRow("299.5 s of regulation against 5 min, closed then")
        << readingsAt(every500ms(2, 301.5)) << "min_dwell" << 5.0 << "4 min 59.5 s" << false
        << "INCOMPLETE";
    QTest::newRow("300 s of regulation against 5 min")
        << readingsAt(every500ms(2, 302)) << "min_dwell" << 5.0 << "5 min 00 s" << true << "PASS";
    // 300 s from the first reading to the last, 13.5 s of it without a reading.
    QTest::newRow("a 13 s gap is no dwell")
        << readingsAt(every500ms(2, 100) + every500ms(113.5, 302)) << "min_dwell" << 5.0
        << "4 min 47 s (13.5 s without a reading left out)" << false << "FAIL";
}

// Each figure with the precision its comparison needs, held as the verdict holds it.
void ReportVerdict::figuresNeverContradictTheVerdict()
{
    QFETCH(QStringList, log);
    QFETCH(QString, key);
    QFETCH(double, limit);
    QFETCH(QString, figure);
    QFETCH(bool, held);
    QFETCH(QString, verdict);

    const TestRecord test = readHandLog(log);
    Criteria criteria;
    criteria.maxGap = key == "max_gap" ? limit : 86400;
    criteria.minDwell = key == "min_dwell" ? limit : 0;
    criteria.heatersOff = 1;
    const Verdict judged = judgeTest(test, summariseRegulation(test, criteria), criteria);
    const CriterionResult *c = criterion(judged, key);
    QVERIFY(c);
    QCOMPARE(c->figure, figure);
    QCOMPARE(c->held, held);
    QCOMPARE(verdictText(judged), verdict);
}

// A gap is neither time in the band nor time in regulation: 13 s without a reading leave the
// channels' time in the band and the dwell as if the readings around it were all there was.
void ReportVerdict::gapsAreNotTimeInTheBand()
{
    const TestRecord test = readHandLog(readingsAt(every500ms(2, 10) + every500ms(23, 31)));
    QCOMPARE(test.gaps.size(), 1);
    QCOMPARE(test.gaps.first().seconds, 13.0);
    const RegulationFigures f = summariseRegulation(test);
    // 17 intervals of 0.5 s between 34 readings, and not the 13 s between 10 and 23.
    QCOMPARE(f.channelBand[0].seconds, 16.0);
    QCOMPARE(f.durations.regulation, 16.0);
    QCOMPARE(f.durations.regulationUnmeasured, 13.0);
    QCOMPARE(f.channelBand[0].share, 1.0);
}

// A test closed in its pre-heat has no regulation to judge: INCOMPLETE, not FAIL, with its
// pre-heat curve; one that had already gone too hot is FAIL.
void ReportVerdict::closedInThePreheat()
{
    QStringList lines{"@0 fixturepanel 1.1", "@0.2 开始测试 70"};
    for (int tick = 1; tick <= 5; ++tick)
        lines << QString("@%1 a = %2").arg(tick).arg(tick) << "0"
              << QString("sensor温度:%1").arg(50 + tick);
    lines << "@5.4 closing during a test: heaters off, fans 100";
    const TestRecord test = readHandLog(lines);
    QCOMPARE(test.end, TestEnd::PanelClosed);
    QCOMPARE(test.endS, 5.4);
    QCOMPARE(test.preheat.samples.size(), 5);
    QCOMPARE(test.preheat.samples.last().sensor, 55);
    QCOMPARE(test.preheat.samples.last().atS, 5.0);
    QVERIFY(test.gaps.isEmpty());
    const Verdict verdict = judgeTest(test, summariseRegulation(test), Criteria());
    QCOMPARE(verdict.outcome, Outcome::Incomplete);
    QCOMPARE(verdictText(verdict), QString("INCOMPLETE"));
    QCOMPARE(verdict.incompleteWhy,
             QString("The test ended in the pre-heat: no reading in regulation."));

    // Readings of 83 °C in a second test's pre-heat, then closed before regulation.
    QStringList hot = lines;
    hot.removeLast();
    hot << "@5.5 " + tempsLine("70", "83") << "@6 a = 6"
        << "0"
        << "@6.2 sensor温度:70"
        << "@6.5 closing during a test: heaters off, fans 100";
    const TestRecord tooHot = readHandLog(hot);
    const Verdict failed = judgeTest(tooHot, summariseRegulation(tooHot), Criteria());
    QCOMPARE(failed.outcome, Outcome::Fail);
    QVERIFY(failed.failed().contains("max_above"));
}

// A new start request's pre-heat has rows of its own: the regulation figures are the
// regulation readings' alone.
void ReportVerdict::aSecondTestsPreheatIsKeptApart()
{
    QStringList lines = readingsAt(every500ms(2, 6));
    lines << "@6.2 开始测试 70";
    // The panel keeps polling during the new pre-heat: readings at 60 between its ticks, whose
    // count runs on from the first test's.
    for (int tick = 1; tick <= 4; ++tick)
        lines << QString("@%1 ").arg(6.1 + tick) + tempsLine("60", "60") << "1"
              << "duty = 50 fanDuty = 40" << QString("@%1 a = %2").arg(6.2 + tick).arg(1 + tick)
              << "0" << QString("sensor温度:%1").arg(66 + tick);
    for (const double t : every500ms(11, 15))
        lines << QString("@%1 ").arg(t) + tempsLine("70", "70") << "1"
              << "duty = 50 fanDuty = 40";
    const QVector<TestRecord> tests = [&] {
        QTemporaryFile file;
        file.open();
        file.write(handLog(lines, Stamps::WallAndBoot));
        file.close();
        return readLog(file.fileName()).tests;
    }();
    QCOMPARE(tests.size(), 2);
    const RegulationFigures f = summariseRegulation(tests[1]);
    QCOMPARE(f.readings, 13);
    QCOMPARE(f.preheatReadings, 4);
    QCOMPARE(f.regulationReadings, 9);
    QCOMPARE(f.controlMean, 70.0);
    QCOMPARE(f.shareWithinBand, 1.0);
    QCOMPARE(f.channelBand[23].share, 1.0);
    // The first test ends where the second is requested.
    QCOMPARE(tests[0].end, TestEnd::NextStartRequest);
    QCOMPARE(tests[0].endS, 6.2);
}

QTEST_MAIN(ReportVerdict)
#include "tst_report_verdict.moc"
