/*
 * Checks parseSimOptions() on whole argument lists, program name first, and compares the options
 * or the error text it returns. Accepted input is tabled with the value a field must take, refused
 * input with the option the error has to name. Plant faults go through describe() first, which
 * turns them into one line of text, so a single comparison covers all the fields it prints. The
 * test of the default folder changes the process environment and puts it back before its first
 * check.
 */
#include "simoptions.h"

#include <QtTest>
#include <unistd.h>

// The folder of the links when --dir is not given: the user's own, so that several users of
// one machine can each run a simulator.
class TestSimOptions : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot once for each row added by the slot of the same name with _data at its
    // end, so the two names of a pair have to change together.
    void defaultLinkFolder_data();
    void defaultLinkFolder();
    void givenLinkFolder();
    void consoleFaults_data();
    void consoleFaults();
    void boardSerial_data();
    void boardSerial();
    void consoleFaultsRefused_data();
    void consoleFaultsRefused();
    void plantFaults_data();
    void plantFaults();
    void plantFaultsRefused_data();
    void plantFaultsRefused();
};

void TestSimOptions::defaultLinkFolder_data()
{
    QTest::addColumn<QByteArray>("runtimeDir"); // null: XDG_RUNTIME_DIR unset
    QTest::addColumn<QString>("folder");
    QTest::newRow("runtime folder")
        << QByteArray("/run/user/1234") << QStringLiteral("/run/user/1234/fixturesim");
    // The user id is asked for at run time, so the row holds for whoever runs the test: id 1000
    // expects /tmp/fixturesim-1000.
    QTest::newRow("no runtime folder")
        << QByteArray() << QStringLiteral("/tmp/fixturesim-%1").arg(getuid());
    // QByteArray("") is empty but not null, so the test sets the variable to an empty string
    // instead of removing it. The folder must fall back to the one under /tmp all the same.
    QTest::newRow("empty runtime folder")
        << QByteArray("") << QStringLiteral("/tmp/fixturesim-%1").arg(getuid());
}

void TestSimOptions::defaultLinkFolder()
{
    QFETCH(QByteArray, runtimeDir);
    QFETCH(QString, folder);
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    // An unset variable and an empty one both come back from qgetenv() as an empty array, so
    // whether it was set is asked separately. Without this an unset variable would be left behind
    // as an empty one.
    const bool wasSet = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    if (runtimeDir.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", runtimeDir);
    const SimOptionsResult result = parseSimOptions({QStringLiteral("fixturesim")});
    // Restored before the first check, because a failing QVERIFY2 or QCOMPARE returns from the
    // function at once and would leave the row's value to the tests after it.
    if (wasSet)
        qputenv("XDG_RUNTIME_DIR", saved);
    else
        qunsetenv("XDG_RUNTIME_DIR");
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(result.options.linkDirectory, folder);
}

void TestSimOptions::givenLinkFolder()
{
    const SimOptionsResult result = parseSimOptions(
        {QStringLiteral("fixturesim"), QStringLiteral("--dir"), QStringLiteral("/srv/links")});
    // The folder is taken as given, without the fixturesim subfolder that the default adds to the
    // runtime folder.
    QCOMPARE(result.options.linkDirectory, QStringLiteral("/srv/links"));
}

void TestSimOptions::consoleFaults_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("prompt");
    QTest::addColumn<double>("logoutAfter");
    QTest::addColumn<double>("stallAfter");
    QTest::newRow("none") << QStringList{} << QByteArray("root@bmc:~# ") << 0.0 << 0.0;
    // The space at the end of the prompt is part of it and has to survive the parsing.
    QTest::newRow("own prompt") << QStringList{"--prompt", "vm# "} << QByteArray("vm# ") << 0.0
                                << 0.0;
    QTest::newRow("logout and stall") << QStringList{"--logout-after", "60", "--stall-after", "2.5"}
                                      << QByteArray("root@bmc:~# ") << 60.0 << 2.5;
}

void TestSimOptions::consoleFaults()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, prompt);
    QFETCH(double, logoutAfter);
    QFETCH(double, stallAfter);
    const SimOptionsResult result = parseSimOptions(QStringList{"fixturesim"} + arguments);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(result.options.prompt, prompt);
    // QCOMPARE lets doubles differ by a tiny relative error. Against an expected 0.0 that leaves
    // no room, so the default must be exactly 0.
    QCOMPARE(result.options.logoutAfterSeconds, logoutAfter);
    QCOMPARE(result.options.stallAfterSeconds, stallAfter);
}

void TestSimOptions::boardSerial_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("serial");
    QTest::newRow("default") << QStringList{} << QByteArray("SIM0000001");
    QTest::newRow("given") << QStringList{"--board-serial", "ZM18AS011234"}
                           << QByteArray("ZM18AS011234");
    // An empty serial is accepted, while an empty prompt is refused, and leaves the field empty. A
    // null and an empty byte array compare equal, so either one passes.
    QTest::newRow("none") << QStringList{"--board-serial", ""} << QByteArray();
}

void TestSimOptions::boardSerial()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, serial);
    const SimOptionsResult result = parseSimOptions(QStringList{"fixturesim"} + arguments);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(result.options.boardSerial, serial);
}

void TestSimOptions::consoleFaultsRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");
    QTest::newRow("empty prompt") << QStringList{"--prompt", ""} << "--prompt";
    // The argument holds a real line break, passed as one string with no shell in between.
    QTest::newRow("board serial with a line break")
        << QStringList{"--board-serial", "S1\nS2"} << "--board-serial";
    QTest::newRow("prompt of two lines") << QStringList{"--prompt", "a\nb# "} << "--prompt";
    // Zero is what the field holds when the option is absent, yet typing it is an error and not a
    // way to switch the logout off.
    QTest::newRow("logout at once") << QStringList{"--logout-after", "0"} << "--logout-after";
    QTest::newRow("logout not a number")
        << QStringList{"--logout-after", "soon"} << "--logout-after";
    QTest::newRow("stall before the start")
        << QStringList{"--stall-after", "-1"} << "--stall-after";
}

void TestSimOptions::consoleFaultsRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    const SimOptionsResult result = parseSimOptions(QStringList{"fixturesim"} + arguments);
    // An accepted argument list fails here too, since an empty error text cannot contain the
    // option's name. The rest of the wording is left open.
    QVERIFY2(result.error.contains(named), qPrintable(result.error));
}

// The faults as a text to compare: every field that differs from a healthy plant.
QString describe(const PlantFaults &faults)
{
    QStringList parts;
    // QMap iterates in ascending key order, so the text does not depend on the order of the
    // options. Channel 7 at value 35 from second 120 becomes "7=35@120".
    const auto timed = [](const QMap<int, PlantFaults::Timed> &map) {
        QStringList items;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            items << QStringLiteral("%1=%2@%3")
                         .arg(it.key())
                         .arg(it.value().value)
                         .arg(it.value().fromSeconds);
        return items.join(QLatin1Char(','));
    };
    // The parts are added in a fixed order, and a row with several faults has to list them in that
    // order, joined by "; ".
    if (!faults.stuckChannels.isEmpty())
        parts << "stuck " + timed(faults.stuckChannels);
    if (!faults.stuckHeaters.isEmpty())
        parts << "heaters " + timed(faults.stuckHeaters);
    if (faults.freezeAtSeconds != PlantFaults::never)
        parts << QStringLiteral("freeze at %1").arg(faults.freezeAtSeconds);
    if (faults.freezeAboveCelsius != PlantFaults::never)
        parts << QStringLiteral("freeze above %1").arg(faults.freezeAboveCelsius);
    // The start time alone decides whether the fault is printed. A stuck temperature without a
    // start time would not show in the text.
    if (faults.sensorStuckFromSeconds != PlantFaults::never)
        parts << QStringLiteral("sensor %1@%2")
                     .arg(faults.sensorStuckCelsius)
                     .arg(faults.sensorStuckFromSeconds);
    if (faults.sensorOffsetFromSeconds != PlantFaults::never)
        parts << QStringLiteral("offset %1@%2")
                     .arg(faults.sensorOffsetCelsius)
                     .arg(faults.sensorOffsetFromSeconds);
    if (faults.ignoreFramesFromSeconds != PlantFaults::never)
        parts << QStringLiteral("deaf from %1").arg(faults.ignoreFramesFromSeconds);
    if (faults.reportFromSeconds != PlantFaults::never)
        parts << QStringLiteral("report %1 ms@%2")
                     .arg(faults.reportEveryMs)
                     .arg(faults.reportFromSeconds);
    return parts.join(QStringLiteral("; "));
}

void TestSimOptions::plantFaults_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("faults");
    // The earliest start time among the row's faults: starts at 0 s and 5 s give 0. It stays at
    // never if no fault has a set time.
    QTest::addColumn<double>("firstScheduled");
    const double never = PlantFaults::never;
    QTest::newRow("healthy") << QStringList{} << QString() << never;
    QTest::newRow("control channels stuck later")
        << QStringList{"--stuck", "0-5=35@120"}
        << "stuck 0=35@120,1=35@120,2=35@120,3=35@120,4=35@120,5=35@120" << 120.0;
    // Without an @ part a fault starts at second 0, and a repeated option adds to the earlier one.
    // "0,7-8=0" puts channels 0, 7 and 8 at value 0, then "23=254@5" adds channel 23 from second
    // 5.
    QTest::newRow("channels of a list and a range, two options")
        << QStringList{"--stuck", "0,7-8=0", "--stuck", "23=254@5"}
        << "stuck 0=0@0,7=0@0,8=0@0,23=254@5" << 0.0;
    // The lambda is called on the spot and builds the 24 items in numeric order, as the int keys
    // of the map give them: 2 comes before 10.
    QTest::newRow("every channel at one value") << QStringList{"--stuck", "all=40@30"} << [] {
        QStringList items;
        for (int i = 0; i < 24; ++i)
            items << QStringLiteral("%1=40@30").arg(i);
        return "stuck " + items.join(',');
    }() << 30.0;
    QTest::newRow("reply freezes at a time")
        << QStringList{"--freeze-at", "90"} << "freeze at 90" << 90.0;
    // This fault waits for a temperature, so it counts as a fault but has no scheduled time.
    QTest::newRow("reply freezes above a temperature")
        << QStringList{"--freeze-above", "40"} << "freeze above 40" << never;
    QTest::newRow("board sensor stuck and offset")
        << QStringList{"--sensor-stuck", "35", "--sensor-offset", "-12.5@60"}
        << "sensor 35@0; offset -12.5@60" << 0.0;
    QTest::newRow("deaf board") << QStringList{"--ignore-frames", "200"} << "deaf from 200"
                                << 200.0;
    QTest::newRow("heater stuck") << QStringList{"--heater-stuck", "7=100@10"} << "heaters 7=100@10"
                                  << 10.0;
    // The number before the @ is the period in milliseconds, the one after it the start in
    // seconds.
    QTest::newRow("board reports on its own")
        << QStringList{"--report-every", "100@300"} << "report 100 ms@300" << 300.0;
}

void TestSimOptions::plantFaults()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, faults);
    QFETCH(double, firstScheduled);
    const SimOptionsResult result = parseSimOptions(QStringList{"fixturesim"} + arguments);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(describe(result.options.faults), faults);
    QCOMPARE(result.options.faults.firstScheduledSeconds(), firstScheduled);
    // The expected text doubles as the expected answer of any(): an empty text means a healthy
    // plant.
    QCOMPARE(result.options.faults.any(), !faults.isEmpty());
}

void TestSimOptions::plantFaultsRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");
    QTest::newRow("stuck without a value") << QStringList{"--stuck", "0-5"} << "--stuck";
    // Channels run from 0 to 23. The range is refused as a whole, though 20 to 23 exist.
    QTest::newRow("stuck channel 24") << QStringList{"--stuck", "20-24=35"} << "--stuck";
    // A backwards range is an error, neither swapped nor taken as an empty set.
    QTest::newRow("stuck range backwards") << QStringList{"--stuck", "5-0=35"} << "--stuck";
    // 254 is accepted in plantFaults_data(), so the two rows together pin the upper limit of a
    // stuck value.
    QTest::newRow("stuck above a reading") << QStringList{"--stuck", "3=255"} << "--stuck";
    QTest::newRow("stuck at a negative time") << QStringList{"--stuck", "3=35@-1"} << "--stuck";
    QTest::newRow("heater above full duty")
        << QStringList{"--heater-stuck", "7=101"} << "--heater-stuck";
    QTest::newRow("freeze at no number") << QStringList{"--freeze-at", "soon"} << "--freeze-at";
    // Only the stuck temperature must not be negative here; a negative offset such as -12.5 is
    // accepted.
    QTest::newRow("sensor stuck below zero")
        << QStringList{"--sensor-stuck", "-5"} << "--sensor-stuck";
    QTest::newRow("sensor offset far off")
        << QStringList{"--sensor-offset", "150"} << "--sensor-offset";
    QTest::newRow("deaf before the start")
        << QStringList{"--ignore-frames", "-3"} << "--ignore-frames";
    QTest::newRow("reports too often") << QStringList{"--report-every", "5"} << "--report-every";
}

void TestSimOptions::plantFaultsRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    const SimOptionsResult result = parseSimOptions(QStringList{"fixturesim"} + arguments);
    QVERIFY2(result.error.contains(named), qPrintable(result.error));
}

// Runs under a QCoreApplication, so no display is needed. The moc output has to be included below
// because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestSimOptions)
#include "tst_simoptions.moc"
