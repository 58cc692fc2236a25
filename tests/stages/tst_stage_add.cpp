// A stage added to the table needs no code of its own when its law is one the panel has: a
// table with a 55 °C banded PID stage between the two of the panel, and the report tells each
// of its stages from a log of the steps that the panel's law writes for it.

#include "handlog.h"
#include "logreader.h"
#include "stageinference.h"
#include "stagelaw.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr PanelStage threeStages[] = {
    {40, 39, "40", StageLaw::FansOnly},
    {55, 54, "55", StageLaw::BandedPid},
    {70, 69, "70", StageLaw::BandedPid},
};
constexpr StageTable threeStageTable{threeStages, int(std::size(threeStages))};
constexpr PanelStage twoStages[] = {threeStages[0], threeStages[2]};
constexpr StageTable twoStageTable{twoStages, int(std::size(twoStages))};

// The log lines of a test of the stage: start-up, one pre-heat tick, then readings from 8 °C
// below the stage to 6 °C above it and back, each with the lift position and the duties that
// the stage's law gives, written as the panel writes them.
QStringList stageLog(const PanelStage &stage)
{
    QStringList lines{"5", "a = 1", "4", "sensor温度:" + QString::number(stage.temperature)};
    QVector<int> temperatures;
    for (int t = stage.temperature - 8; t <= stage.temperature + 6; ++t)
        temperatures << t;
    for (int t = stage.temperature + 5; t >= stage.temperature - 8; --t)
        temperatures << t;
    PID pid;
    int position = 4;
    for (int t : temperatures) {
        const StageStep step = stageStep(stage, pid, t);
        position = qBound(0, position + (step.liftUp ? 1 : -1), 9);
        lines << tempsLine(QString::number(t)) << QString::number(position)
              << "duty = " + QString::number(step.heaterDuty) +
                     " fanDuty = " + QString::number(step.fanDuty);
    }
    return lines;
}

TestRecord readTest(const QStringList &lines)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("panel.log"));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(handLog(lines));
    file.close();
    const LogReadResult read = readLog(file.fileName());
    return read.tests.size() == 1 ? read.tests.first() : TestRecord();
}

} // namespace

class StageAddTest : public QObject
{
    Q_OBJECT

private slots:
    void reportTellsEachStage_data();
    void reportTellsEachStage();
    void addedStageRunsItsLawShifted();
};

void StageAddTest::reportTellsEachStage_data()
{
    QTest::addColumn<int>("row");
    for (int row = 0; row < threeStageTable.count; ++row)
        QTest::newRow(threeStages[row].name) << row;
}

void StageAddTest::reportTellsEachStage()
{
    QFETCH(int, row);
    const PanelStage &stage = threeStages[row];
    const TestRecord test = readTest(stageLog(stage));
    QCOMPARE(test.readings.size(), 29);

    const InferredStage inferred = inferStage(test, threeStageTable);
    QVERIFY(!inferred.conflict);
    QCOMPARE(inferred.stage, stage.temperature);
    // No step fits another stage of the table: each either is the stage's or tells nothing.
    int own = 0;
    for (const Reading &r : test.readings) {
        const int fits = stageOfStep(r, threeStageTable);
        QVERIFY2(fits == 0 || fits == stage.temperature, qPrintable(r.fanDuty));
        own += fits == stage.temperature;
    }
    QVERIFY2(own > test.readings.size() / 2, qPrintable(QString::number(own)));
}

// The 55 °C stage writes at 55 + d what the 70 °C stage writes at 70 + d, and a table without
// the 55 °C stage does not take those steps for the 55 °C stage's.
void StageAddTest::addedStageRunsItsLawShifted()
{
    const PanelStage &added = threeStages[threeStageTable.rowOfStage(55)];
    const PanelStage &seventy = twoStages[twoStageTable.rowOfStage(70)];
    QCOMPARE(seventy.law, added.law);
    const TestRecord addedTest = readTest(stageLog(added));
    const TestRecord seventyTest = readTest(stageLog(seventy));
    QCOMPARE(addedTest.readings.size(), seventyTest.readings.size());
    for (int i = 0; i < addedTest.readings.size(); ++i) {
        QCOMPARE(addedTest.readings[i].heaterDuty, seventyTest.readings[i].heaterDuty);
        QCOMPARE(addedTest.readings[i].fanDuty, seventyTest.readings[i].fanDuty);
        QCOMPARE(addedTest.readings[i].liftPosition, seventyTest.readings[i].liftPosition);
    }
    QVERIFY(inferStage(addedTest, twoStageTable).stage != 55);
    QCOMPARE(inferStage(seventyTest, twoStageTable).stage, 70);
}

QTEST_GUILESS_MAIN(StageAddTest)
#include "tst_stage_add.moc"
