// fixturereport's judgement and the record's provenance on the command line: hand-made logs
// against criteria files (verdict, failed criteria, exit status), bad criteria files,
// summary.json and SHA256SUMS as other programs read them, and logs through a pipe, standard
// input and gzip.

#include "filebytes.h"
#include "handlog.h"
#include "reportrun.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>
#include <unistd.h>

namespace {

// A 70 °C test: a start request, a tick, then a reading every 0.5 s at `control` with the
// other channels at `rest`; "@T gap" leaves T seconds without a reading.
QStringList heldTest(int readings, const QString &control = "70", const QString &rest = "70",
                     double gapAfter = -1, double gap = 0)
{
    // The request at 0.2 s and the first reading at 1 s are fixed points for other tests:
    // clockZone() expects them 800 ms apart and expects the request 200 ms after the first line.
    // Moving either means changing those figures too.
    QStringList lines{"@0 fixturepanel 1.1", "@0.2 开始测试 70", "@0.4 a = 1", "0",
                      "@0.5 sensor温度:70"};
    double t = 1;
    // Readings count from 0, so the default gapAfter of -1 matches none of them and the series
    // stays even.
    for (int i = 0; i < readings; ++i) {
        // The gap comes on top of the usual half second. With gapAfter 20 and gap 12, reading 19
        // is at 10.5 s and reading 20 at 23 s, which is 12.5 s without a reading.
        if (i == gapAfter)
            t += gap;
        // A reading is three lines: the temperatures, the lift position and the duties of the
        // control step. The first alone carries a time, so shifted() has one line to move for each
        // reading.
        lines << QString("@%1 ").arg(t) + tempsLine(control, rest) << "1"
              << "duty = 50 fanDuty = 40";
        t += 0.5;
    }
    return lines;
}

// The same lines `seconds` later.
QStringList shifted(QStringList lines, double seconds)
{
    // The number between '@' and the first space is replaced and the rest of the line kept: "@0.4
    // a = 1" moved by 60 becomes "@60.4 a = 1". Lines without '@' pass unchanged.
    // QString::number() keeps six significant digits, enough for the half-second steps used here.
    for (QString &line : lines)
        if (line.startsWith('@'))
            line = '@' + QString::number(line.mid(1, line.indexOf(' ') - 1).toDouble() + seconds) +
                   line.mid(line.indexOf(' '));
    return lines;
}

// Text that does not parse as a JSON object gives an empty object, not an error; the caller's
// comparisons of single values then fail on it.
QJsonObject readJson(const QString &path)
{
    return QJsonDocument::fromJson(readFile(path)).object();
}

// The order of the array is kept, which judges() relies on when it compares whole lists. A value
// that is not an array gives an empty list, and an element that is not a string gives an empty
// string.
QStringList strings(const QJsonValue &array)
{
    QStringList out;
    for (const QJsonValue &v : array.toArray())
        out << v.toString();
    return out;
}

} // namespace

// Qt Test calls each slot by itself and runs a slot once for every row of the _data slot of the
// same name, which QFETCH reads by column name. Each test makes its own temporary folder and runs
// the program through report() as a separate process, so no state passes from one test to the
// next.
class ReportRecord : public QObject
{
    Q_OBJECT

private slots:
    void judges_data();
    void judges();
    void refusesBadCriteria_data();
    void refusesBadCriteria();
    void provenance();
    void readsPipesAndGzip_data();
    void readsPipesAndGzip();
    void pipeNeedsAFolder();
    void notARegularFile();
    void clockZone_data();
    void clockZone();
    void boardNamesTheUnit();
    void collectsRecords();
    void schemaRefusesWhatToolsCannotRead_data();
    void schemaRefusesWhatToolsCannotRead();
};

// A row gives a log, the criteria file and the outcome expected. The names in "failed" must stand
// in the order in which the program lists its criteria, since the lists are compared element by
// element.
void ReportRecord::judges_data()
{
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QByteArray>("criteria"); // null: the built-in ones
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QStringList>("failed");

    // A default QByteArray is null, which judges() tells apart from an empty one: null means that
    // no --criteria option is passed at all.
    const QByteArray none;
    QTest::newRow("held, built-in") << heldTest(40) << none << "PASS" << QStringList{};
    QTest::newRow("held, as the installed file has it")
        << heldTest(40) << QByteArray("[criteria]\nband = 2\ncontrol_share = 95\n") << "PASS"
        << QStringList{};
    // One temperature breaks two criteria: 80 is 10 off the stage, outside the channels' band, and
    // also above the highest value allowed.
    QTest::newRow("a channel reaches 80 °C")
        << heldTest(40, "70", "80") << none << "FAIL" << QStringList{"channel_share", "max_above"};
    QTest::newRow("the control temperature off the band")
        << heldTest(40, "75", "70") << none << "FAIL" << QStringList{"control_share"};
    // 75 lies exactly 5 from the stage's 70, so this row also fixes that the edge of the band
    // counts as inside it.
    QTest::newRow("a wider band holds it")
        << heldTest(40, "75", "70") << QByteArray("band = 5\n") << "PASS" << QStringList{};
    // Readings 19 and 20 are 12.5 s apart, while the control temperature and the channels stay at
    // 70, so the gap is the single failure.
    QTest::newRow("a gap of 12 s")
        << heldTest(40, "70", "70", 20, 12) << none << "FAIL" << QStringList{"max_gap"};
    QTest::newRow("channels off the band, not judged")
        << heldTest(40, "70", "60") << QByteArray("channel_share = 0\n") << "PASS" << QStringList{};
    QTest::newRow("channels off the band, built-in")
        << heldTest(40, "70", "60") << none << "FAIL" << QStringList{"channel_share"};
    // The [70] section must replace both the share and the band: 60 is 10 off, inside 12, and so
    // passes a share of 100. The [40] section after it has a band of 5 and would fail the log if
    // it were applied to a 70 °C test.
    QTest::newRow("channels off the band, in the stage's own section")
        << heldTest(40, "70", "60")
        << QByteArray("channel_share = 0\n[70]\nchannel_band = 12\n"
                      "channel_share = 100\n[40]\nchannel_band = 5\n")
        << "PASS" << QStringList{};
    // The top level's 12 would let 60 pass; the stage's own 5 does not. The FAIL shows that the
    // section wins over the top level even where it is stricter.
    QTest::newRow("the stage's section over the top level")
        << heldTest(40, "70", "60") << QByteArray("channel_band = 12\n[70]\nchannel_band = 5\n")
        << "FAIL" << QStringList{"channel_share"};
    // With a share of 0 the channels would not be judged and the log would pass, so the FAIL shows
    // that a 70 °C test takes nothing from [40].
    QTest::newRow("another stage's section does not apply")
        << heldTest(40, "70", "60") << QByteArray("[40]\nchannel_share = 0\n") << "FAIL"
        << QStringList{"channel_share"};
    QTest::newRow("channels off the band, judged")
        << heldTest(40, "70", "60") << QByteArray("channel_share = 50\n") << "FAIL"
        << QStringList{"channel_share"};
    // min_dwell is in minutes. Forty readings half a second apart run from 1 s to 20.5 s, 19.5 s
    // in all. A dwell that is too short makes the test INCOMPLETE rather than FAIL when nothing
    // else is wrong.
    QTest::newRow("20 s of regulation against a minute")
        << heldTest(40) << QByteArray("# a minute at least\nmin_dwell = 1\n") << "INCOMPLETE"
        << QStringList{"min_dwell"};
    // The readings run from 1 s to 65.5 s, a span of 64.5 s, but 15 s of that is the added gap,
    // and min_dwell is still expected to fail. A long gap must not help a test to its minute.
    QTest::newRow("a minute's span, a gap in it")
        << heldTest(100, "70", "70", 50, 15) << QByteArray("min_dwell = 1\n") << "FAIL"
        << QStringList{"max_gap", "min_dwell"};
    // FAIL outranks INCOMPLETE: more time would not undo a temperature that was too high. The
    // share of 0 takes channel_share out of the list, so that the two criteria in question stand
    // alone.
    QTest::newRow("too short, and already too hot")
        << heldTest(40, "70", "80") << QByteArray("channel_share = 0\nmin_dwell = 1\n") << "FAIL"
        << QStringList{"max_above", "min_dwell"};
    // The trip is logged at 21 s, half a second after the last reading at 20.5 s, so lines that
    // follow the readings still count towards the verdict.
    QTest::newRow("a safety trip")
        << heldTest(40) + QStringList{"@21 safety trip: sensor stuck: CPU0_CHA 70 °C for 60 s: "
                                      "heaters off until the next start"}
        << none << "FAIL" << QStringList{"heaters_off"};
    // Without a reading, the shares and the gap have nothing to be worked out from. They are
    // listed as not held, yet the verdict is INCOMPLETE and not FAIL.
    QTest::newRow("no reading") << heldTest(0) << none << "INCOMPLETE"
                                << QStringList{"readings", "control_share", "channel_share",
                                               "max_gap"};
}

void ReportRecord::judges()
{
    QFETCH(QStringList, log);
    QFETCH(QByteArray, criteria);
    QFETCH(QString, verdict);
    QFETCH(QStringList, failed);

    QTemporaryDir dir;
    // The log carries the wall clock and the boot clock, unlike the logs of tst_report_program.cpp
    // that leave the second argument out.
    QVERIFY(writeFile(dir.filePath("panel.log"), handLog(log, Stamps::WallAndBoot)));
    QStringList arguments{"--out", dir.filePath("out"), dir.filePath("panel.log")};
    if (!criteria.isNull()) {
        QVERIFY(writeFile(dir.filePath("criteria.ini"), criteria));
        // The path is prepended first and the option second, so that they end up as "--criteria",
        // path, "--out" and so on.
        arguments.prepend(dir.filePath("criteria.ini"));
        arguments.prepend("--criteria");
    }
    const Run run = report(arguments);
    // FAIL and INCOMPLETE share exit status 3; the verdict line and summary.json below tell them
    // apart.
    QVERIFY2(run.exitCode == (verdict == "PASS" ? 0 : 3), qPrintable(run.out + run.err));
    QVERIFY2(run.out.contains("\nVerdict: " + verdict + "\n"), qPrintable(run.out));
    const QJsonObject summary = readJson(dir.filePath("out/summary.json"));
    QCOMPARE(summary.value("verdict").toString(), verdict);
    QCOMPARE(strings(summary.value("failed")), failed);
    // Every criterion is listed, held or not, with its limit and figure.
    const QJsonArray rows = summary.value("criteria").toArray();
    // The count is fixed, so a criterion added to the program or dropped from it must be changed
    // here as well, even if no row's verdict moves.
    QCOMPARE(rows.size(), 7);
    QVERIFY(summaryIsValid(dir.filePath("out/summary.json")));
    for (const QJsonValue &row : rows) {
        const QJsonObject c = row.toObject();
        // Both texts must be there even in the row without readings, where there is no measured
        // value to show.
        QVERIFY(!c.value("limit").toString().isEmpty() && !c.value("figure").toString().isEmpty());
        // "held" in each row must agree with the "failed" list. This catches a criterion that is
        // marked as not held in one place and left out of the other.
        QCOMPARE(c.value("held").toBool(), !failed.contains(c.value("key").toString()));
    }
}

// FILE in a message stands for the path of the criteria file, which is known only once the
// temporary folder exists; refusesBadCriteria() puts it in.
void ReportRecord::refusesBadCriteria_data()
{
    QTest::addColumn<QByteArray>("file"); // null: no such file
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown key") << QByteArray("[criteria]\nband = 2\n\nmax_heat = 3\n")
                                 << "FILE:4: max_heat: unknown key";
    QTest::newRow("out of range") << QByteArray("control_share = 120\n")
                                  << "FILE:1: control_share: 120 is out of range (0 to 100)";
    QTest::newRow("not a number") << QByteArray("# limits\nmax_gap = ten\n")
                                  << "FILE:2: max_gap: \"ten\" is not a number";
    QTest::newRow("not whole") << QByteArray("heaters_off = 1.5\n")
                               << "FILE:1: heaters_off: 1.5 is not a whole number";
    // The message names the line of the second entry, not that of the first.
    QTest::newRow("given twice") << QByteArray("band = 2\nband = 3\n")
                                 << "FILE:2: band: given twice";
    QTest::newRow("not key = value")
        << QByteArray("band 2\n") << "FILE:1: \"band 2\" is not key = value";
    QTest::newRow("missing") << QByteArray() << "FILE: cannot be read (No such file or directory)";
    QTest::newRow("a section of no stage")
        << QByteArray("band = 2\n[55]\nband = 3\n")
        << "FILE:2: [55]: the sections are [criteria] and a stage's, [40], [70]";
    QTest::newRow("a stage's section twice")
        << QByteArray("[70]\nband = 3\n[40]\nband = 4\n[70]\nmax_gap = 5\n")
        << "FILE:5: [70]: given twice";
    QTest::newRow("a key twice in a stage's section")
        << QByteArray("band = 2\n[70]\nband = 3\nband = 4\n") << "FILE:4: band: given twice";
    QTest::newRow("out of range in a stage's section")
        << QByteArray("[40]\nchannel_band = 60\n")
        << "FILE:2: channel_band: 60 is out of range (0.5 to 50)";
    // [criteria] is accepted at the head of a file, as a row of judges_data() has it, but not once
    // a stage's section has begun.
    QTest::newRow("the top level's heading after a stage's section")
        << QByteArray("[70]\nband = 3\n[criteria]\n")
        << "FILE:3: [criteria]: the sections are [criteria] and a stage's, [40], [70]";
}

void ReportRecord::refusesBadCriteria()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, message);

    QTemporaryDir dir;
    const QString path = dir.filePath("criteria.ini");
    if (!file.isNull())
        QVERIFY(writeFile(path, file));
    // The log is a good one, so the criteria file is the one reason left for the run to be
    // refused.
    QVERIFY(writeFile(dir.filePath("panel.log"), handLog(heldTest(4), Stamps::WallAndBoot)));
    const Run run =
        report({"--criteria", path, "--out", dir.filePath("out"), dir.filePath("panel.log")});
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err, "fixturereport: " + message.replace("FILE", path) + '\n');
    // The criteria must be refused before the record's folder is made, so a run with exit status 2
    // leaves nothing behind.
    QVERIFY(!QFileInfo::exists(dir.filePath("out")));
}

// summary.json as Python reads it, SHA256SUMS as sha256sum checks it, the log's hash and each
// test's lines and bytes, which together are the whole log.
void ReportRecord::provenance()
{
    QTemporaryDir dir;
    // The second test begins 60 s after the first and has its control temperature at 75, so the
    // first passes and the second fails control_share. One failed test is enough for exit status
    // 3.
    const QByteArray log =
        handLog(heldTest(6) + shifted(heldTest(6, "75"), 60), Stamps::WallAndBoot);
    QVERIFY(writeFile(dir.filePath("day.log"), log));
    const Run run = report({"--unit", "board 17", "--operator", "li.wei", "--fixture", "rig-3",
                            dir.filePath("day.log")});
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.out.contains("\nFAIL: 1 test of 2 failed the criteria: test 2 (control_share)\n"),
             qPrintable(run.out));

    const QString hash = QCryptographicHash::hash(log, QCryptographicHash::Sha256).toHex();
    // Bytes count from 0 with end_byte one past the last, so the next test begins at end_byte
    // itself. Lines count from 1 with last_line included, so the next test begins one line further
    // on.
    qint64 nextByte = 0;
    qint64 nextLine = 1;
    for (int test = 1; test <= 2; ++test) {
        const QString folder = dir.filePath(QString("day-report/test-%1").arg(test));
        QProcess check;
        check.setWorkingDirectory(folder);
        // The check runs inside the test's folder because the names in SHA256SUMS are looked up
        // from there. With --strict, a badly formed line also makes the exit status non-zero.
        check.start("sha256sum", {"-c", "--strict", "SHA256SUMS"});
        QVERIFY(check.waitForFinished());
        QCOMPARE(check.exitCode(), 0);
        // Five files are listed: the two images, the CSV, the PDF and summary.json. SHA256SUMS
        // cannot hold its own hash.
        QCOMPARE(QString(check.readAllStandardOutput()).count(": OK\n"), 5);
        QProcess json;
        json.setStandardOutputFile(QProcess::nullDevice());
        // Python's parser is a second opinion beside Qt's, which the rest of this test uses. Its
        // output is thrown away, as the exit status says whether the file parsed.
        json.start("python3", {"-m", "json.tool", folder + "/summary.json"});
        QVERIFY(json.waitForFinished());
        QCOMPARE(json.exitCode(), 0);

        const QJsonObject summary = readJson(folder + "/summary.json");
        const QJsonObject p = summary.value("provenance").toObject();
        QCOMPARE(p.value("log_sha256").toString(), hash);
        QCOMPARE(p.value("log_bytes").toInt(), log.size());
        QCOMPARE(p.value("first_byte").toInt(), nextByte);
        QCOMPARE(p.value("first_line").toInt(), nextLine);
        nextByte = p.value("end_byte").toInt();
        nextLine = p.value("last_line").toInt() + 1;
        QCOMPARE(p.value("tool_version").toString(), QString(FIXTUREPANEL_VERSION));
        // The moment must end in a numeric offset: neither "Z" nor a zone's name after it matches.
        // The zone's name has its own field, made_zone.
        QVERIFY2(QRegularExpression("^2\\d{3}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d$")
                     .match(p.value("made").toString())
                     .hasMatch(),
                 qPrintable(p.value("made").toString()));
        QCOMPARE(p.value("made_zone").toString(), QString("Europe/Berlin"));
        QVERIFY(summaryIsValid(folder + "/summary.json"));
        QCOMPARE(summary.value("unit").toString(), QString("board 17"));
        QCOMPARE(summary.value("operator").toString(), QString("li.wei"));
        QCOMPARE(summary.value("fixture").toString(), QString("rig-3"));
        QCOMPARE(summary.value("channels").toArray().size(), 24);
        QCOMPARE(summary.value("test").toInt(), test);
    }
    // With the links checked in the loop, this closes the chain: the first test starts at byte 0,
    // the second where the first ends, and the last ends with the file. The log ends in a line
    // break, so the line after its last one is the number of line breaks plus 1.
    QCOMPARE(nextByte, log.size());
    QCOMPARE(nextLine, log.count('\n') + 1);

    // Without --operator, the log file's owner.
    QVERIFY(writeFile(dir.filePath("one.log"), handLog(heldTest(6), Stamps::WallAndBoot)));
    QCOMPARE(report({dir.filePath("one.log")}).exitCode, 0);
    QCOMPARE(readJson(dir.filePath("one-report/summary.json")).value("operator").toString(),
             QFileInfo(dir.filePath("one.log")).owner());
}

// Most of these commands give the program a log without a usable name or folder, so they pass
// --out; pipeNeedsAFolder() has the case without it.
void ReportRecord::readsPipesAndGzip_data()
{
    QTest::addColumn<QString>("command"); // LOG: the log file, OUT: the folder, GZ: gzipped
    QTest::addColumn<bool>("gzip");
    QTest::addColumn<QString>("folder");

    QTest::newRow("standard input") << "REPORT --out OUT - < LOG" << false << "OUT";
    QTest::newRow("a pipe into -") << "cat LOG | REPORT --out OUT -" << false << "OUT";
    QTest::newRow("/dev/stdin") << "cat LOG | REPORT --out OUT /dev/stdin" << false << "OUT";
    QTest::newRow("process substitution") << "REPORT --out OUT <(cat LOG)" << false << "OUT";
    QTest::newRow("zcat into /dev/stdin")
        << "zcat GZ | REPORT --out OUT /dev/stdin" << true << "OUT";
    // Given by name, the compressed log needs no --out: both endings are dropped, and panel.log.gz
    // gives panel-report beside it.
    QTest::newRow(".gz beside the log") << "REPORT GZ" << true << "DIR/panel-report";
    QTest::newRow(".gz through -") << "REPORT --out OUT - < GZ" << true << "OUT";
}

void ReportRecord::readsPipesAndGzip()
{
    QFETCH(QString, command);
    QFETCH(bool, gzip);
    QFETCH(QString, folder);

    QTemporaryDir dir;
    const QByteArray log = handLog(heldTest(12), Stamps::WallAndBoot);
    QVERIFY(writeFile(dir.filePath("panel.log"), log));
    // A plain run on the file itself gives the readings.csv that each way of feeding the same log
    // must match byte for byte.
    QCOMPARE(report({"--out", dir.filePath("file"), dir.filePath("panel.log")}).exitCode, 0);
    if (gzip)
        QCOMPARE(
            QProcess::execute(
                "sh", {"-c", QString("gzip -c '%1' > '%1.gz'").arg(dir.filePath("panel.log"))}),
            0);
    // The match is case-sensitive, so replacing OUT leaves the option --out alone.
    command.replace("REPORT", FIXTUREREPORT_PATH)
        .replace("LOG", dir.filePath("panel.log"))
        .replace("GZ", dir.filePath("panel.log.gz"))
        .replace("OUT", dir.filePath("out"));
    folder.replace("OUT", dir.filePath("out")).replace("DIR", dir.path());
    // Process substitution, <(...), needs bash rather than a plain sh. In the rows with a pipe the
    // program comes last, so the shell's exit status is the program's.
    const Run run = report({"-c", command}, "bash");
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    QCOMPARE(readFile(folder + "/readings.csv"), readFile(dir.filePath("file/readings.csv")));
    // The hash is of the bytes as they came.
    const QByteArray read =
        gzip && !command.contains("zcat") ? readFile(dir.filePath("panel.log.gz")) : log;
    const QJsonObject p = readJson(folder + "/summary.json").value("provenance").toObject();
    QCOMPARE(p.value("log_sha256").toString(),
             QString(QCryptographicHash::hash(read, QCryptographicHash::Sha256).toHex()));
    // The byte positions count in the unpacked log, even where the hash is that of the compressed
    // one.
    QCOMPARE(p.value("end_byte").toInt(), log.size());
}

void ReportRecord::pipeNeedsAFolder()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("panel.log"), handLog(heldTest(4), Stamps::WallAndBoot)));
    // The shell changes into the temporary folder first, so a record put in the working directory
    // by default would show up in the listing below.
    const Run run = report(
        {"-c", QString("cd '%1' && cat panel.log | '%2' -").arg(dir.path(), FIXTUREREPORT_PATH)},
        "bash");
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err, QString("fixturereport: -: a pipe or standard input; give the record's "
                              "folder with --out\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{"panel.log"});
}

void ReportRecord::notARegularFile()
{
    QTemporaryDir dir;
    const Run device = report({"--out", dir.filePath("out"), "/dev/null"});
    QCOMPARE(device.exitCode, 2);
    QCOMPARE(device.err, QString("fixturereport: /dev/null: not a regular file\n"));
    // Permission bits do not stop root from reading, so the second half would not get the error it
    // expects.
    if (geteuid() == 0)
        QSKIP("root reads a file without read permission");
    QVERIFY(writeFile(dir.filePath("locked.log"), handLog(heldTest(4), Stamps::WallAndBoot)));
    QVERIFY(QFile::setPermissions(dir.filePath("locked.log"), QFile::WriteOwner));
    const Run locked = report({"--out", dir.filePath("out"), dir.filePath("locked.log")});
    QCOMPARE(locked.exitCode, 2);
    QCOMPARE(locked.err, QString("fixturereport: %1: cannot be read (Permission denied)\n")
                             .arg(dir.filePath("locked.log")));
}

// The panel's clock zone names every moment of the record: the CSV's and summary.json's read
// back through an ISO 8601 parser to the same instant. An older log without the line says the
// zone was not recorded and which it assumed: this machine's, Europe/Berlin in December.
void ReportRecord::clockZone_data()
{
    QTest::addColumn<QString>("zoneLine"); // empty: an older log without it
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<QString>("offset");
    QTest::addColumn<QString>("fact");

    QTest::newRow("Shanghai") << "@0.1 clock zone: +08:00 Asia/Shanghai" << true << "+08:00"
                              << "Clock zone: +08:00 Asia/Shanghai (the panel's)";
    QTest::newRow("New York") << "@0.1 clock zone: -05:00 America/New_York" << true << "-05:00"
                              << "Clock zone: -05:00 America/New_York (the panel's)";
    QTest::newRow("older log") << QString() << false << "+01:00"
                               << "Clock zone: not recorded in the log; assumed +01:00 "
                                  "Europe/Berlin (this machine's)";
}

void ReportRecord::clockZone()
{
    QFETCH(QString, zoneLine);
    QFETCH(bool, recorded);
    QFETCH(QString, offset);
    QFETCH(QString, fact);

    QStringList log = heldTest(8);
    // At index 1 the line for 0.1 s falls between those for 0 s and 0.2 s, which keeps the log in
    // order of time and puts the zone ahead of the start request.
    if (!zoneLine.isEmpty())
        log.insert(1, zoneLine);
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("panel.log"), handLog(log, Stamps::WallAndBoot)));
    const Run run = report({"--out", dir.filePath("out"), dir.filePath("panel.log")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    QVERIFY2(run.out.contains('\n' + fact + '\n'), qPrintable(run.out));
    QVERIFY(summaryIsValid(dir.filePath("out/summary.json")));
    const QJsonObject summary = readJson(dir.filePath("out/summary.json"));
    QCOMPARE(summary.value("clock_zone").toObject().value("recorded").toBool(), recorded);
    QCOMPARE(summary.value("clock_zone").toObject().value("offset").toString(), offset);

    // 09:00:00.200 on the panel's clock, whatever this machine's zone.
    const QDateTime request = QDateTime::fromString(
        summary.value("start_request").toObject().value("time").toString(), Qt::ISODateWithMs);
    QVERIFY(request.isValid());
    // The date is a dummy: it lets Qt turn the text of the offset into seconds, so "+08:00"
    // becomes 28800.
    QCOMPARE(request.offsetFromUtc(),
             QDateTime::fromString("2000-01-01T00:00:00" + offset, Qt::ISODate).offsetFromUtc());
    // time() gives the clock time in the value's own offset. The same 09:00:00.200 is therefore
    // expected for Shanghai, New York and the assumed zone, though these are three different
    // instants.
    QCOMPARE(request.time(), QTime(9, 0, 0, 200));
    QCOMPARE(summary.value("start_request").toObject().value("time_s").toDouble(), 0.2);
    const QDateTime first =
        QDateTime::fromString(summary.value("first_time").toString(), Qt::ISODateWithMs);
    QCOMPARE(first.msecsTo(request), 200);
    // The CSV's first reading, 0.8 s after the request, on the same clock.
    const QList<QByteArray> rows = readFile(dir.filePath("out/readings.csv")).split('\n');
    const QDateTime reading =
        QDateTime::fromString(QString(rows.value(1).split(',').value(1)), Qt::ISODateWithMs);
    // The first reading is at 1 s and the request at 0.2 s. The timestamp is the second field of
    // the row after the header.
    QCOMPARE(request.msecsTo(reading), 800);
    // The difference above would be the same whichever offset the moment was written in, so the
    // text of the offset is checked separately.
    QVERIFY(rows.value(1).split(',').value(1).endsWith(offset.toLatin1()));
}

// The board's FRU line names the unit of every test after it; two boards in two runs give two
// units; --unit still names them all.
void ReportRecord::boardNamesTheUnit()
{
    QStringList log = heldTest(8);
    // Index 2 puts this line after the first test's start request; in the other two tests the line
    // comes before it. A board that is read only once the test has begun must still name that
    // test.
    log.insert(2, "board FRU: serial SN-0001; part 0x1234-A; product Fixture Board");
    QStringList second = shifted(heldTest(8), 60);
    second.insert(1, "board FRU: serial SN-0002; part 0x1234-B; product Fixture Board");
    QStringList third = shifted(heldTest(8), 120);
    third.insert(1, "board FRU: none (the console gave no FRU within 10 s)");
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("day.log"), handLog(log + second + third, Stamps::WallAndBoot)));
    const Run run = report({"--out", dir.filePath("out"), dir.filePath("day.log")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    // Despite its name, this returns the whole summary of a test; the checks pick the unit or the
    // board from it.
    const auto unitOf = [&](int test) {
        return readJson(dir.filePath(QString("out/test-%1/summary.json").arg(test)));
    };
    QCOMPARE(unitOf(1).value("unit").toString(), QString("SN-0001"));
    QCOMPARE(unitOf(1).value("board").toObject().value("part").toString(), QString("0x1234-A"));
    QCOMPARE(unitOf(2).value("unit").toString(), QString("SN-0002"));
    QCOMPARE(unitOf(2).value("board").toObject().value("product").toString(),
             QString("Fixture Board"));
    // The third test must not inherit SN-0002 from the one before. isNull() is false for a key
    // that is absent, so "unit" has to be there with the value null.
    QVERIFY(unitOf(3).value("unit").isNull());
    QCOMPARE(unitOf(3).value("board").toObject().value("none_because").toString(),
             QString("the console gave no FRU within 10 s"));
    QVERIFY2(run.out.contains("\nUnit: SN-0001 (the board's FRU; part 0x1234-A; product Fixture "
                              "Board)\n") &&
                 run.out.contains("\nUnit: – (not given; the board's FRU gave none: the console "
                                  "gave no FRU within 10 s)\n"),
             qPrintable(run.out));
    for (int test = 1; test <= 3; ++test)
        QVERIFY(summaryIsValid(dir.filePath(QString("out/test-%1/summary.json").arg(test))));

    // The same log again: --unit takes the place of both serials and also fills in the third test,
    // whose board gave none.
    const Run given =
        report({"--unit", "board 17", "--out", dir.filePath("given"), dir.filePath("day.log")});
    QCOMPARE(given.exitCode, 0);
    for (int test = 1; test <= 3; ++test)
        QCOMPARE(readJson(dir.filePath(QString("given/test-%1/summary.json").arg(test)))
                     .value("unit")
                     .toString(),
                 QString("board 17"));
}

// Many records as one CSV: a row per test, its moments ISO 8601 with their offset, text from
// outside never a formula.
void ReportRecord::collectsRecords()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("day.log"),
                      handLog(heldTest(8) + shifted(heldTest(8, "75"), 60), Stamps::WallAndBoot)));
    QVERIFY(writeFile(dir.filePath("one.log"), handLog(heldTest(0), Stamps::WallAndBoot)));
    // The unit begins with "=" and the operator with "@", both of which a spreadsheet may take for
    // a formula. Their quotes and the comma also test the CSV quoting.
    QCOMPARE(report({"--unit", "=HYPERLINK(\"x\")", "--operator", "@li, \"wei\"", "--out",
                     dir.filePath("floor/day"), dir.filePath("day.log")})
                 .exitCode,
             3);
    QCOMPARE(report({"--out", dir.filePath("other/one"), dir.filePath("one.log")}).exitCode, 3);

    // The folders given are not records themselves: the records lie one level down under other and
    // two levels down under floor, so the search has to descend.
    const Run run = report({"--collect", dir.filePath("floor"), dir.filePath("other")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY(run.err.isEmpty());
    QStringList rows = run.out.split("\r\n");
    // The last row ends in CR LF as well, so the split leaves an empty piece at the end. What
    // remains is the header and three tests.
    QCOMPARE(rows.takeLast(), QString());
    QCOMPARE(rows.size(), 4);
    const QStringList header = rows.takeFirst().split(',');
    const auto column = [&](int row, const QString &name) {
        // No field of these rows but the quoted ones holds a comma: split on the quotes first.
        QStringList cells;
        const QString &line = rows[row];
        QString cell;
        bool quoted = false;
        for (int i = 0; i < line.size(); ++i) {
            // This case must come before the plain quote: two quotes inside a quoted field stand
            // for one, and toggling twice would lose it. The field "'@li, ""wei""" with its
            // closing quote is read as '@li, "wei".
            if (line[i] == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (line[i] == '"') {
                quoted = !quoted;
            } else if (line[i] == ',' && !quoted) {
                cells << cell;
                cell.clear();
            } else {
                cell += line[i];
            }
        }
        // No comma follows the last field, so it is added here.
        cells << cell;
        // A column name that is not in the header gives index -1, and value() then returns an
        // empty text, which fails the comparison instead of reading outside the list.
        return cells.value(header.indexOf(name));
    };
    QCOMPARE(column(0, "verdict"), QString("PASS"));
    QCOMPARE(column(1, "verdict"), QString("FAIL"));
    QCOMPARE(column(1, "failed"), QString("control_share"));
    QCOMPARE(column(2, "verdict"), QString("INCOMPLETE"));
    // The apostrophe put in front makes a spreadsheet take the field as text.
    QCOMPARE(column(0, "unit"), QString("'=HYPERLINK(\"x\")"));
    QCOMPARE(column(0, "operator"), QString("'@li, \"wei\""));
    QCOMPARE(column(0, "test"), QString("1"));
    QCOMPARE(column(1, "test"), QString("2"));
    QCOMPARE(column(0, "stage_c"), QString("70"));
    // The log has no clock zone line, so the offset is the assumed +01:00, 60 minutes, and the
    // next column says that it was not recorded.
    QCOMPARE(column(0, "clock_zone_offset_min"), QString("60"));
    QCOMPARE(column(0, "clock_zone_recorded"), QString("false"));
    QCOMPARE(column(0, "regulation_readings"), QString("8"));
    QVERIFY(QUuid::fromString(column(2, "record_id")).version() == QUuid::Random);
    QCOMPARE(QDateTime::fromString(column(0, "start_request"), Qt::ISODateWithMs),
             QDateTime(QDate(2026, 12, 20), QTime(9, 0, 0, 200), Qt::OffsetFromUTC, 3600));
    QCOMPARE(column(2, "folder"), dir.filePath("other/one"));

    const Run missing = report({"--collect", dir.filePath("nowhere")});
    QCOMPARE(missing.exitCode, 2);
    QCOMPARE(missing.err,
             QString("fixturereport: %1: not a folder\n").arg(dir.filePath("nowhere")));
}

// The schema holds each record to what a floor's tools read: the faults of the earlier
// summary.json fail it.
void ReportRecord::schemaRefusesWhatToolsCannotRead_data()
{
    QTest::addColumn<QString>("key");      // "a/b": b in the object a
    QTest::addColumn<QJsonValue>("value"); // undefined: the key taken away

    // Each row changes one thing in a record that is otherwise valid, so that a refusal can be put
    // down to that one fault.
    QTest::newRow("made with a zone's name")
        << "provenance/made" << QJsonValue("2026-12-20T20:01:15Z (Etc/UTC)");
    QTest::newRow("a moment without offset")
        << "first_time" << QJsonValue("2026-12-20T19:59:12.472");
    QTest::newRow("a gap start as the page writes it")
        << "longest_gap/start" << QJsonValue("2026-12-20 19:59:12.472");
    QTest::newRow("a number as text") << "control_mean_c" << QJsonValue("70.1 °C");
    QTest::newRow("no record id") << "record_id" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("no schema version") << "schema_version" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("an outcome of its own") << "verdict" << QJsonValue("PASSED");
}

void ReportRecord::schemaRefusesWhatToolsCannotRead()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);

    QTemporaryDir dir;
    // The added 3 s puts 3.5 s between the fourth and fifth readings, at 2.5 s and 6 s. The run
    // still passes, so the gap stays within the built-in limit.
    QVERIFY(writeFile(dir.filePath("panel.log"),
                      handLog(heldTest(8, "70", "70", 4, 3), Stamps::WallAndBoot)));
    QCOMPARE(report({"--out", dir.filePath("out"), dir.filePath("panel.log")}).exitCode, 0);
    const QString path = dir.filePath("out/summary.json");
    QVERIFY(summaryIsValid(path));
    QJsonObject record = readJson(path);
    // "longest_gap/start" splits into the object longest_gap and its key start. A key without a
    // slash, such as "verdict", leaves the outer part empty and means the top level.
    const QString outer = key.section('/', 0, -2);
    const QString inner = key.section('/', -1);
    QJsonObject object = outer.isEmpty() ? record : record.value(outer).toObject();
    // The key has to exist beforehand: removing an absent one would change nothing, and inserting
    // it would test an extra key rather than a wrong value.
    QVERIFY(object.contains(inner));
    if (value.isUndefined())
        object.remove(inner);
    else
        object.insert(inner, value);
    // QJsonObject is a value, so the code above changed a copy, which has to be put back into the
    // record before it is written.
    if (outer.isEmpty())
        record = object;
    else
        record.insert(outer, object);
    QVERIFY(writeFile(dir.filePath("changed.json"), QJsonDocument(record).toJson()));
    QVERIFY(!summaryIsValid(dir.filePath("changed.json")));
}

QTEST_MAIN(ReportRecord)
#include "tst_report_record.moc"
