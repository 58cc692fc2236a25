#include "simoptions.h"

#include <QtTest>
#include <unistd.h>

// The folder of the links when --dir is not given: the user's own, so that several users of
// one machine can each run a simulator.
class TestSimOptions : public QObject
{
    Q_OBJECT

private slots:
    void defaultLinkFolder_data();
    void defaultLinkFolder();
    void givenLinkFolder();
    void consoleFaults_data();
    void consoleFaults();
    void boardSerial_data();
    void boardSerial();
    void consoleFaultsRefused_data();
    void consoleFaultsRefused();
};

void TestSimOptions::defaultLinkFolder_data()
{
    QTest::addColumn<QByteArray>("runtimeDir"); // null: XDG_RUNTIME_DIR unset
    QTest::addColumn<QString>("folder");
    QTest::newRow("runtime folder")
        << QByteArray("/run/user/1234") << QStringLiteral("/run/user/1234/fixturesim");
    QTest::newRow("no runtime folder")
        << QByteArray() << QStringLiteral("/tmp/fixturesim-%1").arg(getuid());
    QTest::newRow("empty runtime folder")
        << QByteArray("") << QStringLiteral("/tmp/fixturesim-%1").arg(getuid());
}

void TestSimOptions::defaultLinkFolder()
{
    QFETCH(QByteArray, runtimeDir);
    QFETCH(QString, folder);
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const bool wasSet = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    if (runtimeDir.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", runtimeDir);
    const SimOptionsResult result = parseSimOptions({QStringLiteral("fixturesim")});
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
    QCOMPARE(result.options.linkDirectory, QStringLiteral("/srv/links"));
}

void TestSimOptions::consoleFaults_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("prompt");
    QTest::addColumn<double>("logoutAfter");
    QTest::addColumn<double>("stallAfter");
    QTest::newRow("none") << QStringList{} << QByteArray("root@bmc:~# ") << 0.0 << 0.0;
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
    QTest::newRow("board serial with a line break")
        << QStringList{"--board-serial", "S1\nS2"} << "--board-serial";
    QTest::newRow("prompt of two lines") << QStringList{"--prompt", "a\nb# "} << "--prompt";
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
    QVERIFY2(result.error.contains(named), qPrintable(result.error));
}

QTEST_GUILESS_MAIN(TestSimOptions)
#include "tst_simoptions.moc"
