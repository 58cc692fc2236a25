// fixturereport on the command line: what it writes for a log, how it replaces an earlier
// record, how it refuses bad input, and how it fails when the record cannot be written.

#include "filebytes.h"
#include "handlog.h"
#include "reportrun.h"
#include "stages.h"

#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The stage table's temperatures as the program lists them: "40 or 70", "40, 55 or 70".
QString stageList()
{
    QString list;
    for (int row = 0; row < panelStageCount; ++row) {
        if (row > 0)
            list += row + 1 < panelStageCount ? ", " : " or ";
        list += QString::number(panelStages[row].temperature);
    }
    return list;
}

// The record written, and a test that failed its criteria: the three readings below do (a
// channel at 254 °C, the control temperature in the band half the time).
constexpr int testFailed = 3;

const QByteArray csvHeader =
    "reading,timestamp,time_s,CPU0_CHA,CPU0_CHB,CPU0_CHC,CPU0_CHD,CPU0_CHE,CPU0_CHF,CPU0_CHG,CPU0_"
    "CHH,"
    "CPU0_CHI,CPU0_CHJ,CPU0_CHK,CPU0_CHL,CPU1_CHA,CPU1_CHB,CPU1_CHC,CPU1_CHD,CPU1_CHE,CPU1_CHF,"
    "CPU1_CHG,CPU1_CHH,CPU1_CHI,CPU1_CHJ,CPU1_CHK,CPU1_CHL,heater_duty,fan_duty,lift_position,"
    "phase\r\n";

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
    void replacesAnEarlierRecord_data();
    void replacesAnEarlierRecord();
    void refusesBadInput_data();
    void refusesBadInput();
    void failsOnAFullDisk_data();
    void failsOnAFullDisk();
    void quietOnStandardError_data();
    void quietOnStandardError();
};

void ReportProgram::writesTheRecordBesideTheLog()
{
    QTemporaryDir dir;
    const QString log = dir.filePath("2026-12-20.log");
    QVERIFY(writeFile(log, handLog(threeReadings())));

    const Run run = report({log});
    QCOMPARE(run.exitCode, testFailed);
    const QDir folder(dir.filePath("2026-12-20-report"));
    QVERIFY2(run.out.contains(QRegularExpression("\\n  Readings +3\\n")), qPrintable(run.out));
    QVERIFY2(run.out.contains("Stage: 70 °C (inferred)"), qPrintable(run.out));
    QVERIFY2(run.out.contains("\nDurations from the wall clock (the log has no boot clock"),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(folder.absolutePath()), qPrintable(run.out));

    // Numbers as the log wrote them, empty fields where it gave none, CR LF line ends; the
    // moment of each reading with its offset from UTC, its time from the test's first line.
    const QByteArray expected =
        csvHeader +
        "1,2026-12-20T09:00:02.250+01:00,2.250,71,72,73,74,75,76,50,50,50,50,50,50,60,60,60,60,60,"
        "60,60,60,60,60,60,61,0.123457,41.25,1,regulation\r\n"
        "2,2026-12-20T09:00:02.750+01:00,2.750,,,,,,,50,50,50,50,50,50,60,60,60,60,60,60,60,60,60,"
        "60,60,,,,,regulation\r\n"
        "3,2026-12-20T09:00:03.250+01:00,3.250,70,,70,70,70,70,,50,50,50,50,50,60,60,60,60,60,60,"
        "60,60,60,60,60,254,6,10,0,regulation\r\n";
    QCOMPARE(readFile(folder.filePath("readings.csv")), expected);
    QVERIFY(!QImage(folder.filePath("chart.png")).isNull());
    QVERIFY(!QImage(folder.filePath("channels.png")).isNull());
    QVERIFY(readFile(folder.filePath("report.pdf")).startsWith("%PDF"));
    QVERIFY(summaryIsValid(folder.filePath("summary.json")));

    // Without timestamps the time column stays empty; --out puts the record where it says.
    const QString bare = dir.filePath("bare.log");
    QVERIFY(writeFile(bare, handLog(threeReadings(), false)));
    QCOMPARE(report({"--out", dir.filePath("elsewhere"), bare}).exitCode, testFailed);
    const QList<QByteArray> rows = readFile(dir.filePath("elsewhere/readings.csv")).split('\n');
    QVERIFY(rows.value(1).startsWith("1,,,71,72"));
    QVERIFY(!QFileInfo::exists(dir.filePath("bare-report")));
    QVERIFY(summaryIsValid(dir.filePath("elsewhere/summary.json")));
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
    QCOMPARE(run.exitCode, testFailed);
    QVERIFY2(run.out.contains("Test 2 of 2 in this log"), qPrintable(run.out));
    QVERIFY(!run.out.contains("(inferred)"));
    for (const char *test : {"test-1", "test-2"})
        for (const char *file : {"readings.csv", "chart.png", "channels.png", "report.pdf"})
            QVERIFY2(QFileInfo::exists(dir.filePath(QString("day-report/%1/%2").arg(test, file))),
                     test);
    for (const char *test : {"test-1", "test-2"})
        QVERIFY(summaryIsValid(dir.filePath(QString("day-report/%1/summary.json").arg(test))));
    const QList<QByteArray> rows =
        readFile(dir.filePath("day-report/test-2/readings.csv")).split('\n');
    QCOMPARE(rows.size(), 5);
    QVERIFY(rows.value(1).startsWith("1,2026-12-20T09:01:02.250+01:00,2.250,71,"));
}

// A record made again into a folder that holds an earlier one: nothing of the earlier one is
// left beside the new one, and files of other names stay.
void ReportProgram::replacesAnEarlierRecord_data()
{
    QTest::addColumn<QStringList>("earlier");
    QTest::addColumn<int>("tests");
    QTest::addColumn<QStringList>("after");

    const QStringList one{"SHA256SUMS",   "channels.png", "chart.png",
                          "readings.csv", "report.pdf",   "summary.json"};
    QStringList two;
    for (const char *test : {"test-1", "test-2"})
        for (const QString &file : one)
            two << QString("%1/%2").arg(test, file);
    QTest::newRow("one test over two")
        << two + QStringList{"notes.txt"} << 1 << one + QStringList{"notes.txt"};
    QTest::newRow("two tests over one") << one << 2 << two;
    QTest::newRow("two tests over three")
        << two + QStringList{"test-3/readings.csv", "test-3/chart.png", "test-3/channels.png",
                             "test-3/report.pdf"}
        << 2 << two;
    QTest::newRow("a test folder with a file of its own")
        << two + QStringList{"test-2/mine.txt"} << 1 << one + QStringList{"test-2/mine.txt"};
    QTest::newRow("two tests over a test folder with a file of its own")
        << two + QStringList{"test-2/mine.txt"} << 2 << two + QStringList{"test-2/mine.txt"};
}

void ReportProgram::replacesAnEarlierRecord()
{
    QFETCH(QStringList, earlier);
    QFETCH(int, tests);
    QFETCH(QStringList, after);

    QTemporaryDir dir;
    const QDir out(dir.filePath("out"));
    for (const QString &file : earlier) {
        QVERIFY(out.mkpath(QFileInfo(file).path()));
        QVERIFY(writeFile(out.filePath(file), "earlier"));
    }
    QStringList lines = threeReadings();
    if (tests == 2)
        lines += threeReadings();
    QVERIFY(writeFile(dir.filePath("panel.log"), handLog(lines)));

    const Run run = report({"--out", out.path(), dir.filePath("panel.log")});
    QCOMPARE(run.exitCode, testFailed);
    QStringList found;
    QDirIterator it(out.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << out.relativeFilePath(it.next());
    found.sort();
    after.sort();
    QCOMPARE(found, after);
    for (const QString &file : after)
        if (!file.endsWith(".txt"))
            QVERIFY2(readFile(out.filePath(file)) != "earlier", qPrintable(file));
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
    // Bare numbers are lift positions of a panel that started and did nothing more.
    QTest::newRow("no test in it") << QStringList{"LOG"} << QByteArray("3\n4\n5\n")
                                   << "LOG: no test in it (no start request, pre-heat tick or "
                                      "reading)";
    QTest::newRow("stage of neither") << QStringList{"--stage", "50", "LOG"} << QByteArray("0\n")
                                      << "--stage 50: the stage is " + stageList();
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

// The record on a disk that fills up while it is written: the run fails with exit status 1,
// names the file that could not be written by its own name, and leaves no file under a final
// name (an earlier record stays whole). The disk is a small tmpfs where the machine lets the
// test mount one, and in every case the same limit as the largest file a process may write.
void ReportProgram::failsOnAFullDisk_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("failingFile");
    for (const char *device : {"tmpfs", "file size limit"})
        for (const char *file : {"readings.csv", "chart.png", "report.pdf"})
            QTest::newRow(qPrintable(QString("%1, %2").arg(device, file))) << device << file;
}

void ReportProgram::failsOnAFullDisk()
{
    QFETCH(QString, device);
    QFETCH(QString, failingFile);

    // A test of a few hundred readings, whose files the limits fall between.
    QStringList lines = threeReadings();
    for (int i = 0; i < 400; ++i)
        lines << QString("temps 70 70 70 70 70 %1 50 50 50 50 50 50 60 60 60 60 60 60 60 60 60 60 "
                         "60 61")
                     .arg(60 + i % 20)
              << "1"
              << "duty = 0.5 fanDuty = 41.25";
    QTemporaryDir dir;
    const QString log = dir.filePath("panel.log");
    QVERIFY(writeFile(log, handLog(lines)));
    QCOMPARE(report({"--out", dir.filePath("roomy"), log}).exitCode, testFailed);
    const QStringList order{"readings.csv", "chart.png", "report.pdf"};
    QVector<qint64> sizes;
    for (const QString &file : order)
        sizes << QFileInfo(dir.filePath("roomy/" + file)).size();

    const int failing = order.indexOf(failingFile);
    const QString out = dir.filePath("disk/record");
    Run run;
    if (device == "tmpfs") {
        // Room for the files before, not for this one: tmpfs counts whole pages.
        const auto pages = [](qint64 bytes) {
            return (bytes + 4095) / 4096;
        };
        qint64 before = 0;
        for (int i = 0; i < failing; ++i)
            before += pages(sizes[i]);
        if (pages(sizes[failing]) < 2)
            QSKIP("the file is too small to fail on its own on a tmpfs");
        const qint64 size = 4096 * (before + pages(sizes[failing]) / 2);
        QVERIFY(QDir().mkpath(dir.filePath("disk")));
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", QString("size=%1").arg(size), "tmpfs",
                                        dir.filePath("disk")}) != 0)
            QSKIP("no tmpfs can be mounted here; the file size limit rows stand in");
        run = report({"--out", out, log});
        QProcess::execute("umount", {dir.filePath("disk")});
    } else {
        // A limit between the largest file before and this one; it fails that file's writes.
        qint64 before = 0;
        for (int i = 0; i < failing; ++i)
            before = std::max(before, sizes[i]);
        if (sizes[failing] <= before + 2048)
            QSKIP("the files before are as large as this one");
        const qint64 blocks = (before + sizes[failing]) / 2 / 1024;
        QVERIFY(QDir().mkpath(out));
        run = report({"-c", QString("trap '' XFSZ; ulimit -f %1; exec \"$0\" \"$@\"").arg(blocks),
                      FIXTUREREPORT_PATH, "--out", out, log},
                     "bash");
    }
    QCOMPARE(run.exitCode, 1);
    // Nothing of the tests is said before their record is in place: the error alone.
    QCOMPARE(run.out, QString());
    // Qt and libpng may have had their say on the lines before.
    const QStringList said = run.err.split('\n', Qt::SkipEmptyParts).filter("fixturereport: ");
    QCOMPARE(said, QStringList{QString("fixturereport: %1: cannot be written")
                                   .arg(QDir(out).absoluteFilePath(failingFile))});
    if (QFileInfo::exists(out))
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
}

void ReportProgram::quietOnStandardError_data()
{
    QTest::addColumn<bool>("sessionRuntimeFolder");
    QTest::newRow("runtime folder of the session") << true;
    QTest::newRow("no runtime folder (cron, ssh)") << false;
}

// A run that goes well writes nothing on standard error, with or without a session's runtime
// folder, and leaves no folder of its own behind.
void ReportProgram::quietOnStandardError()
{
    QFETCH(bool, sessionRuntimeFolder);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("runtime") && QDir(dir.path()).mkpath("tmp"));
    QFile::setPermissions(dir.filePath("runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString log = dir.filePath("test.log");
    QVERIFY(writeFile(log, handLog(threeReadings())));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("XDG_RUNTIME_DIR");
    if (sessionRuntimeFolder)
        env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
    env.insert("TMPDIR", dir.filePath("tmp"));
    const Run run = report({log}, FIXTUREREPORT_PATH, env);
    QCOMPARE(run.exitCode, testFailed);
    QCOMPARE(run.err, QString());
    QVERIFY(QFileInfo::exists(dir.filePath("test-report/report.pdf")));
    QCOMPARE(QDir(dir.filePath("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
}

QTEST_GUILESS_MAIN(ReportProgram)
#include "tst_report_program.moc"
