#include "pid.h"
#include "pollperiod.h"

#include <QTest>
#include <cmath>

namespace {

constexpr double target = 70.0;

// Readings every poll period for the given seconds.
int readingsIn(double seconds)
{
    return int(std::lround(seconds * 1000.0 / pollPeriodMs));
}

} // namespace

// The heater law is built here with the poll period this executable was compiled with: its
// integral and derivative are per second of error whatever the period.
class PidPeriodTest : public QObject
{
    Q_OBJECT

private slots:
    void integralPerSecond_data();
    void integralPerSecond();
    void derivativePerSecond();
};

void PidPeriodTest::integralPerSecond_data()
{
    QTest::addColumn<double>("current");
    QTest::addColumn<double>("seconds");
    QTest::newRow("1 K below for 4 s") << 69.0 << 4.0;
    QTest::newRow("2 K below for 10 s") << 68.0 << 10.0;
    QTest::newRow("0.5 K above for 6 s") << 70.5 << 6.0;
}

void PidPeriodTest::integralPerSecond()
{
    QFETCH(double, current);
    QFETCH(double, seconds);
    PID pid;
    for (int i = 0; i < readingsIn(seconds); ++i)
        pid.calculate(target, current);
    QCOMPARE(pid.integral, (target - current) * seconds);
}

// The temperature rises 0.25 K a second: the derivative term is kd times -0.25 per second.
void PidPeriodTest::derivativePerSecond()
{
    constexpr double riseKPerS = 0.25;
    const double period = pollPeriodMs / 1000.0;
    PID pid;
    const double before = 68.5;
    pid.calculate(target, before);
    const double after = before + riseKPerS * period;
    const double duty = pid.calculate(target, after);
    const double error = target - after;
    const double integral = ((target - before) + error) * period;
    QCOMPARE(pid.integral, integral);
    QVERIFY2(std::fabs(duty - (pid.kp * error + pid.ki * integral + pid.kd * -riseKPerS)) < 1e-9,
             QByteArray::number(duty, 'g', 17));
}

QTEST_APPLESS_MAIN(PidPeriodTest)
#include "tst_pid_period.moc"
