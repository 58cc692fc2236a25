#include "heatersafety.h"

#include <QTest>
#include <functional>

// Each check trips on its fault, exactly when the fault has lasted its time and not a reading
// before, and the trip holds until the next test starts. Times are fake milliseconds.
class SafetyChecksTest : public QObject
{
    Q_OBJECT

private slots:
    void tripsOnItsFault_data();
    void tripsOnItsFault();
    void healthyEdgesDoNotTrip_data();
    void healthyEdgesDoNotTrip();
    void tripHoldsUntilTheNextTest();
    void identicalRepliesBecomeStale();
    void noisyRepliesStayFresh();
    void logLineNamesCheckChannelAndValue_data();
    void logLineNamesCheckChannelAndValue();
};

namespace {

constexpr double noValue = std::numeric_limits<double>::quiet_NaN();

QVector<double> uniform(double control, double others = 30)
{
    QVector<double> temps(24, others);
    for (int i = 0; i < 6; ++i)
        temps[i] = control;
    return temps;
}

QVector<double> with(QVector<double> temps, int channel, double value)
{
    temps[channel] = value;
    return temps;
}

// Plays a trace into the checks and keeps the first trip with its time.
struct Drive
{
    HeaterSafety safety;
    qint64 now = 0;
    std::optional<SafetyTrip> trip;
    qint64 tripMs = -1;

    void note(const std::optional<SafetyTrip> &t)
    {
        if (t && !trip) {
            trip = t;
            tripMs = now;
        }
    }
    void at(qint64 ms) { now = ms; }
    void test(double stage) { safety.startTest(stage, now); }
    void regulation() { safety.startRegulation(now); }
    void duty(double d) { safety.heaterDuty(d, now); }
    void reading(const QVector<double> &temps) { note(safety.reading(temps, now)); }
    void board(double t) { note(safety.boardTemperature(t, now)); }
    void tick() { note(safety.tick(now)); }
};

using Trace = std::function<void(Drive &)>;

// A 70 °C test that reached its stage and regulates at 70 °C with a small duty.
void regulatingAt70(Drive &d)
{
    d.test(70);
    d.duty(100);
    for (int s = 0; s < 10; ++s) {
        d.at(s * 1000);
        d.board(60 + s);
    }
    d.at(10200);
    d.regulation();
    d.duty(7);
    d.reading(uniform(71));
    d.at(10700);
    d.reading(uniform(70));
}

// Regulating at 70 °C, the control channels rise `rise` °C over `overMs` from 10700 ms on, then
// stay; `stuck` (a control channel, or -1) reads 70 all along. A reading every 500 ms.
void othersRise(Drive &d, double rise, qint64 overMs, int stuck)
{
    for (qint64 ms = 11200; ms <= 200000; ms += 500) {
        d.at(ms);
        QVector<double> temps = uniform(70 + rise * std::min(ms - 10700, overMs) / overMs);
        if (stuck >= 0)
            temps[stuck] = 70;
        d.reading(temps);
    }
}

// Regulating at 70 °C with the heaters off, the control temperature follows `control` (of the
// time): a reading every 500 ms from 11000 ms on, and the board's sensor reading 69 °C every
// second, as it last did at 9000 ms.
void boardAt69(Drive &d, const std::function<double(qint64)> &control)
{
    regulatingAt70(d);
    d.duty(0);
    for (qint64 ms = 11000; ms <= 200000; ms += 500) {
        d.at(ms);
        d.reading(uniform(control(ms)));
        if (ms % 1000 == 0)
            d.board(69);
    }
}

} // namespace

Q_DECLARE_METATYPE(Trace)
Q_DECLARE_METATYPE(SafetyTrip)

void SafetyChecksTest::tripsOnItsFault_data()
{
    QTest::addColumn<Trace>("trace");
    QTest::addColumn<int>("check");
    QTest::addColumn<int>("source");
    QTest::addColumn<qint64>("tripMs");

    QTest::newRow("a channel at the maximum") << Trace([](Drive &d) {
        regulatingAt70(d);
        d.at(11200);
        d.reading(with(uniform(70), 7, 94));
        d.at(11700);
        d.reading(with(uniform(70), 7, 95));
    }) << int(SafetyTrip::OverTemperature) << 7
                                              << qint64(11700);
    QTest::newRow("the board's sensor at the maximum") << Trace([](Drive &d) {
        d.test(70);
        d.duty(100);
        d.at(1000);
        d.board(94);
        d.at(2000);
        d.board(95);
    }) << int(SafetyTrip::OverTemperature) << SafetyTrip::boardSensor
                                                       << qint64(2000);
    QTest::newRow("a control channel reads 0") << Trace([](Drive &d) {
        regulatingAt70(d);
        d.at(11200);
        d.reading(with(uniform(70), 0, 0));
    }) << int(SafetyTrip::BelowMinimum) << 0 << qint64(11200);
    QTest::newRow("a control channel under the minimum in pre-heat") << Trace([](Drive &d) {
        d.test(40);
        d.duty(100);
        d.at(500);
        d.reading(with(uniform(10), 5, 9));
    }) << int(SafetyTrip::BelowMinimum) << 5 << qint64(500);
    QTest::newRow("a control channel jumps") << Trace([](Drive &d) {
        regulatingAt70(d);
        d.at(11200);
        // 70 °C 500 ms before: 3 + 5 * 0.5 = 5.5 °C is the most.
        d.reading(with(uniform(70), 2, 75));
        d.at(11700);
        d.reading(with(uniform(70), 2, 81));
    }) << int(SafetyTrip::TooFast) << 2 << qint64(11700);
    QTest::newRow("control channels stuck while heating") << Trace([](Drive &d) {
        d.test(70);
        d.duty(100);
        for (qint64 ms = 500; ms <= 70000; ms += 500) {
            d.at(ms);
            d.reading(uniform(35 + (ms / 500) % 2));
        }
    }) << int(SafetyTrip::NoHeatingGain) << SafetyTrip::controlTemperature
                                                          << qint64(60500);
    QTest::newRow("the board's sensor stuck in pre-heat") << Trace([](Drive &d) {
        d.test(70);
        d.duty(100);
        for (qint64 ms = 1000; ms <= 70000; ms += 1000) {
            d.at(ms);
            d.board(35);
        }
    }) << int(SafetyTrip::NoHeatingGain) << SafetyTrip::boardSensor
                                                          << qint64(61000);
    QTest::newRow("heating hard far under the stage, gaining slowly") << Trace([](Drive &d) {
        regulatingAt70(d);
        d.duty(100);
        // After a pause in the readings, 2 °C every 55 s: that passes the gain check, but stays
        // more than 8 °C under the stage.
        for (qint64 ms = 41000; ms <= 350000; ms += 500) {
            d.at(ms);
            d.reading(uniform(50 + 2 * ((ms - 41000) / 55000)));
        }
    }) << int(SafetyTrip::FarUnderTarget) << SafetyTrip::controlTemperature
                                                                      << qint64(341000);
    // CPU0_CHC last changed at 10700 ms, to 70 °C; the others have moved 6 °C 60 s later.
    QTest::newRow("a control channel stuck while the others move") << Trace([](Drive &d) {
        regulatingAt70(d);
        othersRise(d, 6, 60000, 2);
    }) << int(SafetyTrip::StuckSensor) << 2 << qint64(70700);
    // Its 60 s are up at 70700 ms; the others reach 5 °C more only 80 s after its last change.
    QTest::newRow("a control channel stuck, the others move slowly") << Trace([](Drive &d) {
        regulatingAt70(d);
        othersRise(d, 6, 96000, 5);
    }) << int(SafetyTrip::StuckSensor) << 5 << qint64(90700);
    // The control temperature, 69.97 °C at the first frame that knows it, falls 0.1 °C a second:
    // 5 °C at 61000 ms, but the sensor's 60 s since 9000 ms are up at 69000 ms.
    QTest::newRow("the board's sensor stuck while the channels cool") << Trace([](Drive &d) {
        boardAt69(d, [](qint64 ms) { return 70 - 0.1 * (ms - 10700) / 1000; });
    }) << int(SafetyTrip::StuckSensor) << SafetyTrip::boardSensor << qint64(69000);
    QTest::newRow("a pre-heat without end") << Trace([](Drive &d) {
        d.test(70);
        d.duty(0);
        for (qint64 ms = 1000; ms <= 1801000; ms += 1000) {
            d.at(ms);
            d.tick();
        }
    }) << int(SafetyTrip::PreheatTooLong) << SafetyTrip::boardSensor
                                            << qint64(1800000);
}

void SafetyChecksTest::tripsOnItsFault()
{
    QFETCH(Trace, trace);
    QFETCH(int, check);
    QFETCH(int, source);
    QFETCH(qint64, tripMs);

    Drive d;
    trace(d);
    QVERIFY(d.trip);
    QCOMPARE(int(d.trip->check), check);
    QCOMPARE(d.trip->source, source);
    QCOMPARE(d.tripMs, tripMs);
    QVERIFY(d.safety.tripped());
}

void SafetyChecksTest::healthyEdgesDoNotTrip_data()
{
    QTest::addColumn<Trace>("trace");

    QTest::newRow("before any test") << Trace([](Drive &d) {
        d.duty(100);
        d.reading(uniform(0));
        d.board(200);
    });
    QTest::newRow("a channel just under the maximum") << Trace([](Drive &d) {
        regulatingAt70(d);
        d.at(11200);
        d.reading(with(uniform(70), 23, 94));
        d.board(94);
    });
    QTest::newRow("a channel outside the control reads 0") << Trace([](Drive &d) {
        regulatingAt70(d);
        d.at(11200);
        d.reading(with(uniform(70), 6, 0));
    });
    QTest::newRow("control channels without a value") << Trace([](Drive &d) {
        regulatingAt70(d);
        d.at(11200);
        d.reading(uniform(noValue));
        d.at(11700);
        d.reading(with(uniform(noValue), 3, 70));
    });
    QTest::newRow("a change the plant can make, at the slack's edge") << Trace([](Drive &d) {
        regulatingAt70(d);
        d.at(11200);
        d.reading(with(uniform(70), 2, 75.5));
    });
    QTest::newRow("readings back after an outage") << Trace([](Drive &d) {
        regulatingAt70(d);
        d.duty(0);
        d.at(40700);
        // 30 s later the plant has cooled far: 3 + 5 * 30 °C may have passed.
        d.reading(uniform(45));
    });
    QTest::newRow("slow gain that keeps coming") << Trace([](Drive &d) {
        d.test(70);
        d.duty(100);
        for (qint64 ms = 0; ms <= 300000; ms += 1000) {
            d.at(ms);
            // 2 °C every 59 s.
            d.board(25 + 2 * (ms / 59000));
            d.tick();
        }
    });
    QTest::newRow("stuck while the heaters are off") << Trace([](Drive &d) {
        regulatingAt70(d);
        d.duty(0);
        for (qint64 ms = 11200; ms <= 300000; ms += 500) {
            d.at(ms);
            d.reading(uniform(70));
        }
    });
    QTest::newRow("far under the stage before reaching it") << Trace([](Drive &d) {
        d.test(70);
        d.at(1000);
        d.regulation();
        d.duty(100);
        for (qint64 ms = 1000; ms <= 200000; ms += 500) {
            d.at(ms);
            // Rising steadily, 0.25 °C a second.
            d.reading(uniform(25 + (ms - 1000) / 4000));
        }
    });
    QTest::newRow("readings back far under the stage after an outage") << Trace([](Drive &d) {
        regulatingAt70(d);
        d.duty(0);
        d.at(60700);
        d.reading(uniform(40));
        d.duty(100);
        // The plant at full power: 0.25 °C a second, back at the stage well within the period.
        for (qint64 ms = 61200; ms <= 172000; ms += 500) {
            d.at(ms);
            d.reading(uniform(40 + std::floor((ms - 60700) / 4000.0)));
        }
    });
    QTest::newRow("a control channel unchanged, the others moved less than the limit")
        << Trace([](Drive &d) {
               regulatingAt70(d);
               othersRise(d, 4.9, 60000, 2);
           });
    // CPU0_CHE steps 1 °C every 59.5 s while the others gain 10 °C a minute.
    QTest::newRow("a control channel that changes within the period while the others move")
        << Trace([](Drive &d) {
               regulatingAt70(d);
               for (qint64 ms = 11200; ms <= 130000; ms += 500) {
                   d.at(ms);
                   QVector<double> temps = uniform(70 + 10.0 * (ms - 10700) / 60000);
                   temps[4] = 70 + (ms - 10700) / 59500;
                   d.reading(temps);
               }
           });
    QTest::newRow("the board's sensor unchanged, the control temperature moved less than the "
                  "limit")
        << Trace([](Drive &d) {
               boardAt69(d, [](qint64 ms) {
                   return 70 - 4.9 * std::min<qint64>(ms - 11000, 60000) / 60000;
               });
           });
    QTest::newRow("a pre-heat that ends in time") << Trace([](Drive &d) {
        d.test(70);
        d.duty(100);
        for (qint64 ms = 0; ms < 1800000; ms += 1000) {
            d.at(ms);
            d.tick();
        }
        d.at(1799500);
        d.regulation();
        d.at(1900000);
        d.tick();
    });
}

void SafetyChecksTest::healthyEdgesDoNotTrip()
{
    QFETCH(Trace, trace);
    Drive d;
    trace(d);
    QVERIFY2(!d.trip, d.trip ? qPrintable(tripLogLine(*d.trip)) : "");
    QVERIFY(!d.safety.tripped());
}

void SafetyChecksTest::tripHoldsUntilTheNextTest()
{
    Drive d;
    regulatingAt70(d);
    d.at(11200);
    d.reading(with(uniform(70), 1, 0));
    QVERIFY(d.trip);

    // Good readings and frames after the trip change nothing: the first trip stays.
    for (qint64 ms = 11700; ms < 20000; ms += 500) {
        d.at(ms);
        QVERIFY(!d.safety.reading(uniform(70), ms));
        QVERIFY(!d.safety.boardTemperature(120, ms));
        QVERIFY(d.safety.tripped());
    }
    QCOMPARE(d.safety.trip()->source, 1);
    QCOMPARE(d.safety.trip()->value, 0.0);

    // The next test starts clean, and its checks work.
    d.at(20000);
    d.test(70);
    QVERIFY(!d.safety.tripped());
    QVERIFY(!d.safety.reading(uniform(70), 20500));
    const auto again = d.safety.reading(uniform(96), 21000);
    QVERIFY(again);
    QCOMPARE(int(again->check), int(SafetyTrip::OverTemperature));
}

void SafetyChecksTest::identicalRepliesBecomeStale()
{
    HeaterSafety safety;
    const QByteArray reply(48, '\x28');
    QCOMPARE(safety.reply(reply, 0), HeaterSafety::Reply::Fresh);
    QCOMPARE(safety.reply(reply, 29999), HeaterSafety::Reply::Fresh);
    QCOMPARE(safety.reply(reply, 30000), HeaterSafety::Reply::StaleBegins);
    QCOMPARE(safety.reply(reply, 30500), HeaterSafety::Reply::Stale);
    QCOMPARE(safety.reply(reply, 90000), HeaterSafety::Reply::Stale);
    // One byte differs (a tenth): a live reading again, and the count starts anew.
    QByteArray changed = reply;
    changed[1] = 1;
    QCOMPARE(safety.reply(changed, 90500), HeaterSafety::Reply::Fresh);
    QCOMPARE(safety.reply(changed, 120000), HeaterSafety::Reply::Fresh);
    QCOMPARE(safety.reply(changed, 120500), HeaterSafety::Reply::StaleBegins);
}

void SafetyChecksTest::noisyRepliesStayFresh()
{
    HeaterSafety safety;
    // Two replies that take turns: never the same twice in a row.
    QByteArray a(48, '\x46'), b = a;
    b[47] = 3;
    for (qint64 ms = 0; ms < 600000; ms += 500)
        QCOMPARE(safety.reply((ms / 500) % 2 ? a : b, ms), HeaterSafety::Reply::Fresh);
}

void SafetyChecksTest::logLineNamesCheckChannelAndValue_data()
{
    QTest::addColumn<SafetyTrip>("trip");
    QTest::addColumn<QString>("line");

    QTest::newRow("minimum") << SafetyTrip{SafetyTrip::BelowMinimum, 0, 0, 10, 0}
                             << QString("safety trip: implausible reading: CPU0_CHA 0 °C under the "
                                        "minimum 10 °C: heaters off until the next start");
    QTest::newRow("maximum") << SafetyTrip{SafetyTrip::OverTemperature, 19, 96, 95, 0}
                             << QString(
                                    "safety trip: over-temperature: CPU1_CHH 96 °C at or above the "
                                    "maximum 95 °C: heaters off until the next start");
    QTest::newRow("board") << SafetyTrip{SafetyTrip::OverTemperature, SafetyTrip::boardSensor, 95,
                                         95, 0}
                           << QString(
                                  "safety trip: over-temperature: board sensor 95 °C at or above "
                                  "the maximum 95 °C: heaters off until the next start");
    QTest::newRow("rate") << SafetyTrip{SafetyTrip::TooFast, 2, 81, 70, 0.5}
                          << QString(
                                 "safety trip: implausible reading: CPU0_CHC 81 °C after 70 °C 0.5 "
                                 "s before: heaters off until the next start");
    QTest::newRow("gain")
        << SafetyTrip{SafetyTrip::NoHeatingGain, SafetyTrip::controlTemperature, 35.5, 35, 60}
        << QString("safety trip: heating without effect: control temperature 35.5 °C "
                   "after 60 s of heating hard from 35 °C: heaters off until the next "
                   "start");
    QTest::newRow("stuck channel")
        << SafetyTrip{SafetyTrip::StuckSensor, 2, 35, 6, 60}
        << QString("safety trip: stuck sensor: CPU0_CHC stuck at 35 °C for 60 s while the others "
                   "moved 6 °C: heaters off until the next start");
    QTest::newRow("stuck board sensor")
        << SafetyTrip{SafetyTrip::StuckSensor, SafetyTrip::boardSensor, 35, 5.3, 61}
        << QString("safety trip: stuck sensor: board sensor stuck at 35 °C for 61 s while the "
                   "control temperature moved 5.3 °C: heaters off until the next start");
    QTest::newRow("pre-heat") << SafetyTrip{SafetyTrip::PreheatTooLong, SafetyTrip::boardSensor,
                                            noValue, 1800, 1800}
                              << QString(
                                     "safety trip: heating without effect: pre-heat for 1800 s, "
                                     "board sensor without a reading: heaters off until the next "
                                     "start");
}

void SafetyChecksTest::logLineNamesCheckChannelAndValue()
{
    QFETCH(SafetyTrip, trip);
    QFETCH(QString, line);
    QCOMPARE(tripLogLine(trip), line);
}

QTEST_APPLESS_MAIN(SafetyChecksTest)
#include "tst_safety_checks.moc"
