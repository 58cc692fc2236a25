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

QTEST_GUILESS_MAIN(TestSimOptions)
#include "tst_simoptions.moc"
