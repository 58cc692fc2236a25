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

QTEST_MAIN(ReportVerdict)
#include "tst_report_verdict.moc"
