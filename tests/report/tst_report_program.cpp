// fixturereport on the command line: what it writes for a log, and how it refuses bad input.

#include "handlog.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

Run report(const QStringList &arguments)
{
    QProcess process;
    process.start(FIXTUREREPORT_PATH, arguments);
    Run run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QByteArray csvHeader =
    "reading,time_s,CPU0_CHA,CPU0_CHB,CPU0_CHC,CPU0_CHD,CPU0_CHE,CPU0_CHF,CPU0_CHG,CPU0_CHH,"
    "CPU0_CHI,CPU0_CHJ,CPU0_CHK,CPU0_CHL,CPU1_CHA,CPU1_CHB,CPU1_CHC,CPU1_CHD,CPU1_CHE,CPU1_CHF,"
    "CPU1_CHG,CPU1_CHH,CPU1_CHI,CPU1_CHJ,CPU1_CHK,CPU1_CHL,heater_duty,fan_duty,lift_position\r\n";

// Three readings: one with its control step, one without a value in CPU0_CHA…CHF (no step),
// one with channels missing here and there.
QStringList threeReadings()
{
    return {
        "@0 1",
        "@0.5 bmc串口打开成功",
        "@1 a = 1",
        "0",
        "sensor温度:72",
        "@2.25 temps 71 72 73 74 75 76 50 50 50 50 50 50 60 60 60 60 60 60 60 60 60 60 60 61",
        "1",
        "duty = 0.123457 fanDuty = 41.25",
        "@2.75 temps nan nan nan nan nan nan 50 50 50 50 50 50 60 60 60 60 60 60 60 60 60 60 "
        "60 nan",
        "@3.25 temps 70 nan 70 70 70 70 nan 50 50 50 50 50 60 60 60 60 60 60 60 60 60 60 60 254",
        "0",
        "duty = 6 fanDuty = 10"};
}

} // namespace

class ReportProgram : public QObject
{
    Q_OBJECT

private slots:
    void writesTheRecordBesideTheLog();
    void oneFolderForEachTest();
    void refusesBadInput_data();
    void refusesBadInput();
};

void ReportProgram::writesTheRecordBesideTheLog()
{
    QTemporaryDir dir;
    const QString log = dir.filePath("2026-12-20.log");
    QVERIFY(writeFile(log, handLog(threeReadings())));

    const Run run = report({log});
    QCOMPARE(run.exitCode, 0);
    const QDir folder(dir.filePath("2026-12-20-report"));
    QVERIFY2(run.out.contains(QRegularExpression("\\n  Readings +3\\n")), qPrintable(run.out));
    QVERIFY2(run.out.contains("Stage: 70 °C (inferred)"), qPrintable(run.out));
    QVERIFY2(run.out.contains(folder.absolutePath()), qPrintable(run.out));

    // Numbers as the log wrote them, empty fields where it gave none, CR LF line ends.
    const QByteArray expected =
        csvHeader +
        "1,2.250,71,72,73,74,75,76,50,50,50,50,50,50,60,60,60,60,60,60,60,60,60,60,60,61,0.123457,"
        "41.25,1\r\n"
        "2,2.750,,,,,,,50,50,50,50,50,50,60,60,60,60,60,60,60,60,60,60,60,,,,\r\n"
        "3,3.250,70,,70,70,70,70,,50,50,50,50,50,60,60,60,60,60,60,60,60,60,60,60,254,6,10,0\r\n";
    QCOMPARE(readFile(folder.filePath("readings.csv")), expected);
    QVERIFY(!QImage(folder.filePath("chart.png")).isNull());
    QVERIFY(!QImage(folder.filePath("channels.png")).isNull());
    QVERIFY(readFile(folder.filePath("report.pdf")).startsWith("%PDF"));

    // Without timestamps the time column stays empty; --out puts the record where it says.
    const QString bare = dir.filePath("bare.log");
    QVERIFY(writeFile(bare, handLog(threeReadings(), false)));
    QCOMPARE(report({"--out", dir.filePath("elsewhere"), bare}).exitCode, 0);
    const QList<QByteArray> rows = readFile(dir.filePath("elsewhere/readings.csv")).split('\n');
    QVERIFY(rows.value(1).startsWith("1,,71,72"));
    QVERIFY(!QFileInfo::exists(dir.filePath("bare-report")));
}

void ReportProgram::oneFolderForEachTest()
{
    QTemporaryDir dir;
    const QString log = dir.filePath("day.log");
    QStringList second = threeReadings();
    for (QString &line : second)
        if (line.startsWith('@'))
            line = '@' + QString::number(line.mid(1, line.indexOf(' ') - 1).toDouble() + 60) +
                   line.mid(line.indexOf(' '));
    QVERIFY(writeFile(log, handLog(threeReadings() + second)));

    const Run run = report({"--stage", "70", log});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains("Test 2 of 2 in this log"), qPrintable(run.out));
    QVERIFY(!run.out.contains("(inferred)"));
    for (const char *test : {"test-1", "test-2"})
        for (const char *file : {"readings.csv", "chart.png", "channels.png", "report.pdf"})
            QVERIFY2(QFileInfo::exists(dir.filePath(QString("day-report/%1/%2").arg(test, file))),
                     test);
    const QList<QByteArray> rows =
        readFile(dir.filePath("day-report/test-2/readings.csv")).split('\n');
    QCOMPARE(rows.size(), 5);
    QVERIFY(rows.value(1).startsWith("1,62.250,71,"));
}

void ReportProgram::refusesBadInput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QString>("message");

    QTest::newRow("missing log") << QStringList{"LOG"} << QByteArray() << "LOG: no such file";
    QTest::newRow("a folder") << QStringList{"DIR"} << QByteArray()
                              << "DIR: cannot be read (a folder)";
    QTest::newRow("empty log") << QStringList{"LOG"} << QByteArray("")
                               << "LOG: not a log of the panel (no line of the panel's in it)";
    QTest::newRow("no line of the panel's")
        << QStringList{"LOG"}
        << QByteArray("2026-12-20 09:00:00.000 QIODevice::write: device not open\nhello\n"
                      "temps 1 2 3\n")
        << "LOG: not a log of the panel (no line of the panel's in it)";
    QTest::newRow("stage of neither") << QStringList{"--stage", "50", "LOG"} << QByteArray("0\n")
                                      << "--stage 50: the stage is 40 or 70";
    QTest::newRow("no log given") << QStringList{} << QByteArray()
                                  << "give exactly one log (see --help)";
    QTest::newRow("two logs") << QStringList{"LOG", "LOG"} << QByteArray("0\n")
                              << "give exactly one log (see --help)";
}

void ReportProgram::refusesBadInput()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, log);
    QFETCH(QString, message);

    QTemporaryDir dir;
    const QString logPath = dir.filePath("panel.log");
    if (!log.isNull())
        QVERIFY(writeFile(logPath, log));
    for (QString &a : arguments)
        a.replace("LOG", logPath).replace("DIR", dir.path());
    message.replace("LOG", logPath).replace("DIR", dir.path());

    const Run run = report(arguments + QStringList{"--out", dir.filePath("out")});
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err, "fixturereport: " + message + '\n');
    QCOMPARE(run.out, QString());
    QVERIFY(!QFileInfo::exists(dir.filePath("out")));
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             log.isNull() ? QStringList() : QStringList{"panel.log"});
}

QTEST_GUILESS_MAIN(ReportProgram)
#include "tst_report_program.moc"
