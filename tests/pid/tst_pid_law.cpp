/*
 * Checks the heater duty and the two fan curves of PID against values worked out by hand, at a
 * heater target of 70 °C. The heater tests put a record into a known state, call calculate() and
 * compare the duty as well as the integral and last error left behind, since these feed the next
 * call. One table of consecutive readings serves twice: each call alone from a prepared record,
 * then all of them in order on a single one. Further tables cover clamps, band edges and the
 * integral's bounds. The fan curves depend on temperature alone and are checked on a constant
 * record.
 */
#include "pid.h"

#include <QTest>
#include <cmath>
#include <iterator>

namespace {

// An absolute margin, because many expected values are 0, where a relative comparison such as
// QCOMPARE's for doubles allows practically no rounding error.
constexpr double tolerance = 1e-9;
constexpr double target = 70.0;

// False if either value is NaN, so a calculation gone wrong cannot pass.
bool near(double a, double b)
{
    return std::fabs(a - b) <= tolerance;
}

// Seventeen significant digits tell any two doubles apart, so a difference just over the tolerance
// is visible in the message.
QByteArray describe(double actual, double expected)
{
    return QByteArray::number(actual, 'g', 17) + " instead of " +
           QByteArray::number(expected, 'g', 17);
}

// One record from its initial state through fourteen readings: each call's state before and
// after, so a call can be checked alone or the whole run on one record.
struct HeaterCall
{
    double current;
    double integralBefore;
    double lastErrorBefore;
    double duty;
    double integralAfter;
    double lastErrorAfter;
};

// Each row's "before" values must equal the "after" values of the row above, or
// heaterRunOnOneRecord() fails. From 68 up the sum is 4·error + 0.02·integral + 2·(change of
// error)/0.5, where the integral first grows by error·0.5. Fifth row, at 68: the error is 2 and
// the integral 1, so 8 + 0.02 + 2·(2 − 2.5)/0.5 = 6.02.
const HeaterCall heaterRun[] = {
    {60, 0, 0, 100, 0, 10},         {65, 0, 10, 80, 0, 5},
    {66.5, 0, 5, 60, 0, 3.5},       {67.5, 0, 3.5, 140.0 / 3.0, 0, 2.5},
    {68, 0, 2.5, 6.02, 1, 2},       {69, 1, 2, 0.03, 1.5, 1},
    {69, 1.5, 1, 4.04, 2, 1},       {70, 2, 1, 0, 2, 0},
    {69.5, 2, 0, 4.045, 2.25, 0.5}, {72, 2.25, 0.5, 0, 0, -2},
    {80, 0, -2, 0, 0, -10},         {70, 0, -10, 25, 0, 0},
    {75, 0, 0, 0, 0, -5},           {71, 0, -5, 10, -0.5, -1},
};

// Sets only the state that calculate() carries from call to call; the gains and the integral's
// bound keep their defaults, which initialValues() pins.
PID recordWith(double integral, double lastError)
{
    PID pid;
    pid.integral = integral;
    pid.lastError = lastError;
    return pid;
}

} // namespace

class PidLawTest : public QObject
{
    Q_OBJECT

private slots:
    void initialValues();
    void heaterCall_data();
    void heaterCall();
    void heaterRunOnOneRecord();
    void heaterLimits_data();
    void heaterLimits();
    void bandEdgesFromFreshRecord_data();
    void bandEdgesFromFreshRecord();
    void integralReachesItsBound_data();
    void integralReachesItsBound();
    void fanCurves_data();
    void fanCurves();
};

// The expected numbers in the other tests are computed from these defaults, so when a gain
// changes, this test names the cause behind the other failures.
void PidLawTest::initialValues()
{
    const PID pid;
    QCOMPARE(pid.kp, 4.0);
    QCOMPARE(pid.ki, 0.02);
    QCOMPARE(pid.kd, 2.0);
    QCOMPARE(pid.integral, 0.0);
    QCOMPARE(pid.lastError, 0.0);
    QCOMPARE(pid.integralMax, 100.0);
}

void PidLawTest::heaterCall_data()
{
    QTest::addColumn<int>("call");
    for (int i = 0; i < int(std::size(heaterRun)); ++i)
        QTest::addRow("call %d at %g", i + 1, heaterRun[i].current) << i;
}

// Starting from a prepared record keeps one wrong call from making the later rows fail as well.
void PidLawTest::heaterCall()
{
    QFETCH(int, call);
    const HeaterCall &c = heaterRun[call];
    PID pid = recordWith(c.integralBefore, c.lastErrorBefore);

    const double duty = pid.calculate(target, c.current);

    QVERIFY2(near(duty, c.duty), describe(duty, c.duty));
    QVERIFY2(near(pid.integral, c.integralAfter), describe(pid.integral, c.integralAfter));
    QVERIFY2(near(pid.lastError, c.lastErrorAfter), describe(pid.lastError, c.lastErrorAfter));
}

// The same readings in order on one record: the state each call leaves is the state the
// next one starts from.
void PidLawTest::heaterRunOnOneRecord()
{
    PID pid;
    for (int i = 0; i < int(std::size(heaterRun)); ++i) {
        const HeaterCall &c = heaterRun[i];
        const QByteArray where = "call " + QByteArray::number(i + 1) + ": ";
        // State is checked before the call, so a failure here points at what the previous call
        // left, and one after it at the duty of this call.
        QVERIFY2(near(pid.integral, c.integralBefore),
                 where + describe(pid.integral, c.integralBefore));
        QVERIFY2(near(pid.lastError, c.lastErrorBefore),
                 where + describe(pid.lastError, c.lastErrorBefore));

        const double duty = pid.calculate(target, c.current);

        QVERIFY2(near(duty, c.duty), where + describe(duty, c.duty));
    }
    // The loop never looks at the state after the last call, so it is checked here: reading 71
    // leaves an integral of −0.5 and an error of −1.
    QVERIFY(near(pid.integral, -0.5));
    QVERIFY(near(pid.lastError, -1));
}

void PidLawTest::heaterLimits_data()
{
    QTest::addColumn<double>("current");
    QTest::addColumn<double>("integralBefore");
    QTest::addColumn<double>("lastErrorBefore");
    QTest::addColumn<double>("duty");
    QTest::addColumn<double>("integralAfter");
    QTest::addColumn<double>("lastErrorAfter");

    // 4·0.1 + 0.02·5.05 + 2·(0.1 − 10)/0.5 is far below 0.
    QTest::newRow("negative output gives 0") << 69.9 << 5.0 << 10.0 << 0.0 << 5.05 << 0.1;
    // 4·2 + 0.02·1 + 2·(2 + 100)/0.5 = 416.02, and below 70 no cap applies.
    QTest::newRow("output above 100 gives 100") << 68.0 << 0.0 << -100.0 << 100.0 << 1.0 << 2.0;
    // Without the 72 rule the derivative of (−2 + 100)/0.5 would give a large output.
    QTest::newRow("72 gives 0 whatever the output") << 72.0 << 50.0 << -100.0 << 0.0 << 0.0 << -2.0;
    QTest::newRow("72.5 gives 0") << 72.5 << 90.0 << -100.0 << 0.0 << 0.0 << -2.5;
    QTest::newRow("100 gives 0") << 100.0 << -90.0 << 0.0 << 0.0 << 0.0 << -30.0;
    // Error 0 and a last error of −10 give 2·10/0.5 = 40, cut to 25. The row two below starts from
    // −5 and gives 20, which passes unchanged.
    QTest::newRow("70 caps at 25") << 70.0 << 0.0 << -10.0 << 25.0 << 0.0 << 0.0;
    // The sum is −4 − 0.01 + 2·4/0.5 = 11.99, cut to 10. The integral still takes its step of
    // −0.5, so the cap limits the duty and not the state.
    QTest::newRow("71 caps at 10") << 71.0 << 0.0 << -5.0 << 10.0 << -0.5 << -1.0;
    QTest::newRow("70 below the cap passes") << 70.0 << 0.0 << -5.0 << 20.0 << 0.0 << 0.0;
    QTest::newRow("below 65 clears the integral") << 60.0 << -30.0 << 3.0 << 100.0 << 0.0 << 10.0;
    // Between 65 and 68 the duty falls in a straight line from 80 towards 40, whatever the state:
    // 80 − (66 − 65)·40/3 = 200/3. The last error is still recorded for the next call.
    QTest::newRow("ramp clears the integral") << 66.0 << 50.0 << 7.0 << 200.0 / 3.0 << 0.0 << 4.0;
}

void PidLawTest::heaterLimits()
{
    QFETCH(double, current);
    QFETCH(double, integralBefore);
    QFETCH(double, lastErrorBefore);
    QFETCH(double, duty);
    QFETCH(double, integralAfter);
    QFETCH(double, lastErrorAfter);
    PID pid = recordWith(integralBefore, lastErrorBefore);

    const double got = pid.calculate(target, current);

    QVERIFY2(near(got, duty), describe(got, duty));
    QVERIFY2(near(pid.integral, integralAfter), describe(pid.integral, integralAfter));
    QVERIFY2(near(pid.lastError, lastErrorAfter), describe(pid.lastError, lastErrorAfter));
}

void PidLawTest::bandEdgesFromFreshRecord_data()
{
    QTest::addColumn<double>("current");
    QTest::addColumn<double>("duty");

    // The rows sit on both sides of each edge, which shows that 65 belongs to the ramp and 68 to
    // the PID range. The duty drops from about 40 to 16.02 across the latter.
    QTest::newRow("64.999 is still full power") << 64.999 << 100.0;
    QTest::newRow("65 starts the ramp") << 65.0 << 80.0;
    QTest::newRow("67.999 ends the ramp") << 67.999 << 40.0 + 0.04 / 3.0;
    // Error 2, integral 1, derivative (2 − 0)/0.5: 8 + 0.02 + 8.
    QTest::newRow("68 is the PID output") << 68.0 << 16.02;
}

void PidLawTest::bandEdgesFromFreshRecord()
{
    QFETCH(double, current);
    QFETCH(double, duty);
    PID pid;

    const double got = pid.calculate(target, current);

    QVERIFY2(near(got, duty), describe(got, duty));
}

void PidLawTest::integralReachesItsBound_data()
{
    QTest::addColumn<double>("current");
    QTest::addColumn<double>("bound");
    QTest::addColumn<double>("steadyDuty");

    // Error 1: 4 from the error, 0.02·100 from the integral.
    QTest::newRow("69, upper bound") << 69.0 << 100.0 << 6.0;
    // Error −1: −4 − 2 is negative, so the duty is 0 while the integral still runs down.
    QTest::newRow("71, lower bound") << 71.0 << -100.0 << 0.0;
}

void PidLawTest::integralReachesItsBound()
{
    QFETCH(double, current);
    QFETCH(double, bound);
    QFETCH(double, steadyDuty);
    // The integral's change in one call, +0.5 at 69 and −0.5 at 71, so 200 calls reach 100 or −100
    // exactly. Multiples of a half are exact in binary and add no rounding error.
    const double step = (target - current) * 0.5;
    PID pid;

    for (int call = 1; call <= 200; ++call) {
        pid.calculate(target, current);
        QVERIFY2(near(pid.integral, call * step),
                 "call " + QByteArray::number(call) + ": " + describe(pid.integral, call * step));
    }
    QCOMPARE(pid.integral, bound);
    // Further calls with the same error must leave the integral at its bound. The error no longer
    // changes, so the derivative is 0 and the duty is steady: 4 + 2 = 6 at 69.
    for (int call = 201; call <= 210; ++call) {
        const double duty = pid.calculate(target, current);
        QCOMPARE(pid.integral, bound);
        QVERIFY2(near(duty, steadyDuty), describe(duty, steadyDuty));
    }
}

void PidLawTest::fanCurves_data()
{
    QTest::addColumn<double>("temp");
    QTest::addColumn<double>("fan70");
    QTest::addColumn<double>("fan40");

    QTest::newRow("-40") << -40.0 << 10.0 << 10.0;
    QTest::newRow("25") << 25.0 << 10.0 << 10.0;
    QTest::newRow("30") << 30.0 << 10.0 << 10.0;
    // Expected of the 40 °C curve: 10 up to and including 30, then 4 for each degree above 30, so
    // 0.05·4 = 0.2 here and 40 at 40.
    QTest::newRow("30.05") << 30.05 << 10.0 << 0.2;
    QTest::newRow("30.5") << 30.5 << 10.0 << 2.0;
    QTest::newRow("35") << 35.0 << 10.0 << 20.0;
    QTest::newRow("40") << 40.0 << 10.0 << 40.0;
    // Above 40 the same curve goes on from 50 with 10 for each degree: 50 + 0.05·10 = 50.5,
    // reaching 100 at 45.
    QTest::newRow("40.05") << 40.05 << 10.0 << 50.5;
    QTest::newRow("40.5") << 40.5 << 10.0 << 55.0;
    QTest::newRow("42.5") << 42.5 << 10.0 << 75.0;
    QTest::newRow("45") << 45.0 << 10.0 << 100.0;
    QTest::newRow("45.01") << 45.01 << 10.0 << 100.0;
    QTest::newRow("67.5") << 67.5 << 10.0 << 100.0;
    QTest::newRow("67.999") << 67.999 << 10.0 << 100.0;
    QTest::newRow("68") << 68.0 << 10.0 << 100.0;
    // The 70 °C curve leaves 10 at 68 and rises by 12.5 for each degree, so 22.5 here and 60 at
    // 72. From there it is 40/3 for each degree, for instance 60 + 1.5·40/3 = 80 at 73.5, up to
    // 100 at 75.
    QTest::newRow("69") << 69.0 << 22.5 << 100.0;
    QTest::newRow("70") << 70.0 << 35.0 << 100.0;
    QTest::newRow("71.5") << 71.5 << 53.75 << 100.0;
    QTest::newRow("72") << 72.0 << 60.0 << 100.0;
    QTest::newRow("73.5") << 73.5 << 80.0 << 100.0;
    QTest::newRow("74.5") << 74.5 << 280.0 / 3.0 << 100.0;
    QTest::newRow("75") << 75.0 << 100.0 << 100.0;
    QTest::newRow("75.01") << 75.01 << 100.0 << 100.0;
    QTest::newRow("80") << 80.0 << 100.0 << 100.0;
    QTest::newRow("1000") << 1000.0 << 100.0 << 100.0;
}

void PidLawTest::fanCurves()
{
    QFETCH(double, temp);
    QFETCH(double, fan70);
    QFETCH(double, fan40);
    // Constant, so this compiles only while both fan functions leave the record unchanged.
    const PID pid;

    const double got70 = pid.calculateFanDuty(70.0, temp);
    const double got40 = pid.calculateFanDuty1(40.0, temp);

    QVERIFY2(near(got70, fan70), "70 °C curve: " + describe(got70, fan70));
    QVERIFY2(near(got40, fan40), "40 °C curve: " + describe(got40, fan40));
}

// No application object is created, as the calculations need no event loop.
QTEST_APPLESS_MAIN(PidLawTest)
#include "tst_pid_law.moc"
