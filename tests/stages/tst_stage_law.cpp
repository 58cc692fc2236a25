// The stage laws keep computing what they computed when their bands and curves were written as
// absolute temperatures, and a stage at another temperature runs its law shifted by the
// difference.

#include "releasedstagesteps.h"
#include "stagelaw.h"

#include <QtTest>

namespace {

// Points at one of the released arrays with its length, so that arrays of different sizes fit one
// column type. It owns nothing: the array must outlive every row that refers to it.
struct ReleasedSteps
{
    const ReleasedStep *steps;
    int count;
};

template <int N> ReleasedSteps released(const ReleasedStep (&steps)[N])
{
    return {steps, N};
}

// The failure message for a temperature. 17 significant digits tell any two doubles apart, so a
// failing step can be re-run exactly.
QByteArray at(double t)
{
    return QByteArray::number(t, 'g', 17) + " °C";
}

} // namespace

Q_DECLARE_METATYPE(ReleasedSteps)

class StageLawTest : public QObject
{
    Q_OBJECT

private slots:
    void releasedSteps_data();
    void releasedSteps();
    void lawFollowsTheTarget_data();
    void lawFollowsTheTarget();
};

void StageLawTest::releasedSteps_data()
{
    QTest::addColumn<int>("temperature");
    QTest::addColumn<ReleasedSteps>("steps");
    QTest::newRow("40") << 40 << released(releasedStepsAt40);
    QTest::newRow("70") << 70 << released(releasedStepsAt70);
}

void StageLawTest::releasedSteps()
{
    QFETCH(int, temperature);
    QFETCH(ReleasedSteps, steps);
    // A temperature missing from the panel's table gives no stage, and the check below ends the
    // row before the pointer is used.
    const PanelStage *stage = stageOfRow(rowOfStage(temperature));
    QVERIFY(stage);
    // Carries its state through the whole array, so the steps must be replayed in their stored
    // order; skipping or sorting them would change the carried duties.
    PID carried;
    for (int i = 0; i < steps.count; ++i) {
        const ReleasedStep &want = steps.steps[i];
        const double t = want.controlTemperature;
        PID fresh;
        const StageStep first = stageStep(*stage, fresh, t);
        const StageStep step = stageStep(*stage, carried, t);
        // Each of these two has exactly one earlier step behind it, from 10 °C above or 1 °C
        // below. For t = 70 they are primed at 80 and 69, then both asked for 70.
        PID fall;
        PID rise;
        stageStep(*stage, fall, t + 10);
        stageStep(*stage, rise, t - 1);
        QVERIFY2(stageStep(*stage, fall, t).heaterDuty == want.afterFallHeaterDuty, at(t));
        QVERIFY2(stageStep(*stage, rise, t).heaterDuty == want.afterRiseHeaterDuty, at(t));
        // Whatever came before, the duty lies in the range the report takes as the law's.
        const DutyRange range = stageHeaterDutyRange(*stage, t);
        for (double duty : {want.freshHeaterDuty, want.carriedHeaterDuty, want.afterFallHeaterDuty,
                            want.afterRiseHeaterDuty})
            QVERIFY2(duty >= range.low && duty <= range.high, at(t));
        QVERIFY2(first.heaterDuty == want.freshHeaterDuty, at(t));
        QVERIFY2(step.heaterDuty == want.carriedHeaterDuty,
                 at(t) + " step " + QByteArray::number(i));
        QVERIFY2(step.fanDuty == want.fanDuty, at(t));
        // The fresh and the carried controller share one expected fan duty: unlike the heater
        // duty, it must not depend on the steps before.
        QVERIFY2(first.fanDuty == want.fanDuty, at(t));
        QVERIFY2(step.liftUp == want.liftUp, at(t));
    }
}

void StageLawTest::lawFollowsTheTarget_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("shift");
    for (int row = 0; row < panelStageCount; ++row) {
        // Moves to both sides of the stage: the 70 °C stage runs at 45, 55, 75 and 85 °C.
        for (int shift : {-25, -15, 5, 15}) {
            const QByteArray name =
                QByteArray(panelStages[row].name) + " moved by " + QByteArray::number(shift);
            QTest::newRow(name.constData()) << row << shift;
        }
    }
}

// Steps of 1/8 °C keep every sum exact, so the shifted law must give the very same doubles.
void StageLawTest::lawFollowsTheTarget()
{
    QFETCH(int, row);
    QFETCH(int, shift);
    const PanelStage &stage = panelStages[row];
    // The switch threshold moves along with the target, so their distance stays: 70 and 69 moved
    // by -15 become 55 and 54.
    const PanelStage moved{stage.temperature + shift, stage.switchAbove + shift, "moved",
                           stage.law};
    // One controller per stage, both fed the same offsets in the same order, so their histories
    // match at every comparison. Sharing one would mix the two runs.
    PID here;
    PID there;
    // Covers -25 to +25 °C around the target in rising order, 401 steps.
    for (int eighths = -200; eighths <= 200; ++eighths) {
        const double offset = eighths / 8.0;
        const StageStep want = stageStep(stage, here, stage.temperature + offset);
        const StageStep got = stageStep(moved, there, moved.temperature + offset);
        QVERIFY2(got.heaterDuty == want.heaterDuty, at(offset) + " from the target");
        QVERIFY2(got.fanDuty == want.fanDuty, at(offset) + " from the target");
        QVERIFY2(got.liftUp == want.liftUp, at(offset) + " from the target");
    }
}

QTEST_APPLESS_MAIN(StageLawTest)
#include "tst_stage_law.moc"
