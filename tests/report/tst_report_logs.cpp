// The report tool's reading of hand-written logs: the summary figures that each small log
// shows, the stage it infers, the unusual input it reads through, the clocks it times a test
// by, and how it splits a log into tests.

#include "handlog.h"
#include "logline.h"
#include "logreader.h"
#include "stageinference.h"
#include "stages.h"
#include "summary.h"
#include "summarytext.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// A figure of the summary as "Table/Row", its cells after the first joined by " | "; the
// rows of that name joined by a line break where there are several (the notes).
QString figure(const QVector<SummaryTable> &tables, const QString &name)
{
    const QString table = name.section('/', 0, 0), row = name.section('/', 1);
    QStringList found;
    for (const SummaryTable &t : tables)
        if (t.title == table)
            for (const QStringList &cells : t.rows)
                if (cells.value(0) == row)
                    found << cells.mid(1).join(" | ");
    return found.join('\n');
}

struct ReadLog
{
    QTemporaryDir dir;
    LogReadResult result;

    ReadLog(const QByteArray &text, int stage = 0)
    {
        QFile file(dir.filePath("panel.log"));
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
        file.close();
        result = readLog(file.fileName(), stage);
    }
};

// A whole test of the 70 °C stage: start-up at lift position 2, both links, three pre-heat
// ticks (one frame failing its CRC), then six readings and their control steps.
QStringList wholeTest()
{
    return {
        "@0 2",
        "@0.1 bmc串口打开成功",
        "@0.2 cpld串口打开成功",
        "@1 a = 1",
        "1",
        "温度帧:hex",
        "sensor温度:66",
        "@2 a = 2",
        "0",
        "温度帧:hex",
        "CRC错误",
        "@3 a = 3",
        "0",
        "温度帧:hex",
        "sensor温度:71",
        "@4 " + tempsLine("75"),
        "1",
        "duty = 0 fanDuty = 100",
        "@4.5 " + tempsLine("70"),
        "0",
        "duty = 5.5 fanDuty = 35",
        "@5 " + tempsLine("69"),
        "0",
        "duty = 8.25 fanDuty = 10",
        "@5.5 " + tempsLine("74"),
        "1",
        "duty = 0 fanDuty = 86.6667",
        "@6 " + tempsLine("73"),
        "2",
        "duty = 0 fanDuty = 73.3333",
        "@6.5 " + tempsLine("71"),
        "3",
        "duty = 1.25 fanDuty = 22.5",
    };
}

} // namespace

class ReportLogs : public QObject
{
    Q_OBJECT

private slots:
    void figures_data();
    void figures();
    void splitsTests_data();
    void splitsTests();
    void timesCountFromTheTestsFirstLine();
    void gapsBetweenReadings();
    void panelStateLines_data();
    void panelStateLines();
    void zoneAndBoardOfEachTest();
    void olderLogStages_data();
    void olderLogStages();
    void summarySaysWhenNoReading_data();
    void summarySaysWhenNoReading();
};

void ReportLogs::figures_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<int>("givenStage");
    QTest::addColumn<int>("stage");
    QTest::addColumn<bool>("inferred");
    QTest::addColumn<QStringList>("expected");

    const QStringList whole{
        "Pre-heat/Ticks=3",
        "Pre-heat/First sensor temperature=66 °C",
        "Pre-heat/Last sensor temperature=71 °C",
        "Pre-heat/CRC errors=1",
        "Regulation/Readings=6",
        "Regulation/Readings skipped (no CPU0_CHA…CHF value)=0",
        "Regulation/Control temperature, mean (CPU0_CHA…CHF)=72.0 °C",
        "Regulation/Control temperature within ±2 °C of 70 °C=50.0 %",
        "Channels/CPU0_CHA=69.0 | 72.0 | 75.0 | 2.16 | 0",
        "Channels/CPU1_CHL=50.0 | 50.0 | 50.0 | 0.00 | 0",
        "Lift/Start position=2",
        "Lift/End position=3",
        "Lift/Steps up=4",
        "Lift/Steps down=3",
        "Lift/Steps refused (at an end, or no CPLD link)=2",
        "Links/Opened=1 | 1",
        "Links/Open failed=0 | 0",
        "Links/Hung up=0 | 0",
        "Log/Position saves failed (motor.ini)=0",
        "Log/Lines not recognised=0",
        "Log/Note=",
    };
    // The pre-heat lasts from the first tick to the frame that ended it; the longest time
    // outside the band runs from 74 °C at 5.5 s to 71 °C at 6.5 s.
    QTest::newRow("whole test") << handLog(wholeTest()) << 0 << 70 << true
                                << whole +
                                       QStringList{"Pre-heat/Duration=2.0 s",
                                                   "Regulation/Longest time outside ±2 °C=1.0 s"};
    QTest::newRow("CR LF line ends") << handLog(wholeTest()).replace("\n", "\r\n") << 0 << 70
                                     << true << whole + QStringList{"Pre-heat/Duration=2.0 s"};
    QTest::newRow("without timestamps")
        << handLog(wholeTest(), false) << 0 << 70 << true
        << whole + QStringList{"Pre-heat/Duration=– (no timestamps)",
                               "Regulation/Longest time outside ±2 °C=2 readings"};

    // No value in CPU0_CHA…CHF: the panel runs no control step, so no position or duty line
    // follows; the next reading's step is still its own.
    QTest::newRow("skipped reading")
        << handLog({"0", "a = 1", "0", "sensor温度:72", tempsLine("nan"), tempsLine("70", "nan"),
                    "0", "duty = 3 fanDuty = 30", tempsLine("nan")})
        << 0 << 70 << true
        << QStringList{"Regulation/Readings=3",
                       "Regulation/Readings skipped (no CPU0_CHA…CHF value)=2",
                       "Regulation/Control temperature, mean (CPU0_CHA…CHF)=70.0 °C",
                       "Channels/CPU0_CHA=70.0 | 70.0 | 70.0 | 0.00 | 2",
                       "Channels/CPU0_CHG=50.0 | 50.0 | 50.0 | 0.00 | 1",
                       "Lift/Steps refused (at an end, or no CPLD link)=2",
                       "Log/Lines not recognised=0"};

    // Qt's own warnings come between a step's lines when a write fails; a hang-up and a
    // failed position save can come inside a control step.
    QTest::newRow("foreign lines inside steps")
        << handLog({"4", "cpld串口打开成功", "a = 1",
                    "QIODevice::write (QSerialPort): device not open", "3", "sensor温度:75",
                    tempsLine("75"), "QIODevice::write (QSerialPort): device not open",
                    "cpld串口断开 Resource error", "4", "motor.ini保存失败: /opt/motor.ini",
                    "QIODevice::write (QSerialPort): device not open", "duty = 0 fanDuty = 100",
                    "Some other program's line", tempsLine("75"), "4", "duty = 0 fanDuty = 100"})
        << 70 << 70 << false
        << QStringList{"Lift/Start position=4",
                       "Lift/End position=4",
                       "Lift/Steps up=1",
                       "Lift/Steps down=1",
                       "Lift/Steps refused (at an end, or no CPLD link)=1",
                       "Links/Hung up=0 | 1",
                       "Log/Position saves failed (motor.ini)=1",
                       "Log/Lines not recognised=4",
                       "Regulation/Readings=2"};

    // The panel's notes on its position file come after the step's lift line: a save waiting
    // for another panel's lock, a link it refused.
    QTest::newRow("position file notes inside steps")
        << handLog({"4", "a = 1", "3",
                    "motor.ini: another save holds /opt/fixturepanel/bin/motor.ini.lock - saving "
                    "later",
                    "sensor温度:75", tempsLine("75"), "4",
                    "motor.ini保存失败: /var/opt/fixturepanel/motor.ini",
                    "motor.ini: /var/opt/fixturepanel/motor.ini is a symbolic link, not followed",
                    "duty = 0 fanDuty = 100"})
        << 70 << 70 << false
        << QStringList{"Lift/Start position=4",
                       "Lift/End position=4",
                       "Lift/Steps up=1",
                       "Lift/Steps down=1",
                       "Log/Position saves failed (motor.ini)=1",
                       "Log/Lines not recognised=0",
                       "Regulation/Readings=1"};

    // A failed open writes a second line with the device and Qt's error text.
    QTest::newRow("failed opens")
        << handLog({"0", "bmc串口打开失败", "bmc串口 /dev/ttyUSB0: No such file or directory",
                    "cpld串口打开失败", "cpld串口 /dev/ttyUSB1: Permission denied",
                    "bmc串口打开成功", "cpld串口打开成功", "a = 1", "0",
                    "bmc串口断开 Resource error"})
        << 0 << 0 << true
        << QStringList{"Links/Opened=1 | 1",
                       "Links/Open failed=1 | 1",
                       "Links/Hung up=1 | 0",
                       "Log/Lines not recognised=0",
                       "Pre-heat/Ticks=1",
                       "Regulation/Readings=0",
                       "Regulation/Control temperature within ±2 °C of the stage (unknown)=–",
                       "Log/Note=The log does not tell the stage; give it with --stage."};

    // The 40 °C stage writes "duty = 0" and steps the lift up from 40 °C on; at the top of
    // the lift's travel the step is refused.
    QTest::newRow("40 °C stage inferred")
        << handLog({"8", "a = 1", "7", "sensor温度:41", tempsLine("45"), "8",
                    "duty = 0 fanDuty = 100", tempsLine("43"), "9", "duty = 0 fanDuty = 80",
                    tempsLine("41"), "9", "duty = 0 fanDuty = 60"})
        << 0 << 40 << true
        << QStringList{"Regulation/Control temperature within ±2 °C of 40 °C=33.3 %",
                       "Lift/Steps up=2", "Lift/Steps down=1",
                       "Lift/Steps refused (at an end, or no CPLD link)=1"};
    // Overshoot after the 70 °C pre-heat: heaters off and the lift going up, as the 40 °C
    // stage would have it too; only the fan curve tells.
    QTest::newRow("70 °C stage from its fan curve")
        << handLog({"0", "a = 1", "0", "sensor温度:70", tempsLine("74"), "1",
                    "duty = 0 fanDuty = 86.6667", tempsLine("73"), "2",
                    "duty = 0 fanDuty = 73.3333"})
        << 0 << 70 << true << QStringList{"Lift/Steps up=2"};
    QTest::newRow("40 °C stage from the pre-heat's end")
        << handLog(
               {"0", "a = 1", "0", "sensor温度:44", tempsLine("80"), "1", "duty = 0 fanDuty = 100"})
        << 0 << 40 << true << QStringList{"Regulation/Readings=1"};
    QTest::newRow("stage given against the log")
        << handLog(wholeTest()) << 40 << 40 << false
        << QStringList{"Regulation/Control temperature within ±2 °C of 40 °C=0.0 %",
                       "Log/Note=The stage was given as 40 °C, but the log looks like the 70 °C "
                       "stage."};

    // The panel was still writing its last line.
    QByteArray cut = handLog(wholeTest());
    cut += "2026-12-20 09:00:07.000 temps 70 70 7";
    QTest::newRow("last line cut off")
        << cut << 0 << 70 << true
        << QStringList{"Regulation/Readings=6", "Log/Lines not recognised=0",
                       "Log/Note=The log's last line has no line end: it was cut off while being "
                       "written, and is left out."};
    QTest::newRow("ends inside a control step")
        << handLog(wholeTest() + QStringList{"@7 " + tempsLine("70"), "2"}) << 0 << 70 << true
        << QStringList{"Regulation/Readings=7", "Lift/End position=2", "Lift/Steps down=4",
                       "Log/Note=The log ends inside a control step: the last reading has its "
                       "lift step but no duties."};

    QByteArray notUtf8 = handLog(wholeTest().mid(0, 3) + QStringList{"a = 1"});
    notUtf8 += "2026-12-20 09:00:00.300 \xff\xfe\xb0 temps\n";
    notUtf8 += "\xe6\xb8\n";
    QTest::newRow("lines not in UTF-8")
        << notUtf8 << 0 << 0 << true
        << QStringList{"Log/Lines not recognised=2",
                       "Log/Note=2 lines are not valid UTF-8 (counted as not recognised): line 5 "
                       "(2026-12-20 09:00:00.300), line 6.\nThe log does not tell the stage; "
                       "give it with --stage."};
    QTest::newRow("malformed lines of the panel's")
        << handLog({"0", "a = 1", "0", "temps 70 70 70", "a = x", "温度帧:a5", "sensor温度:abc",
                    "duty = 1 fanDuty ="})
        << 70 << 70 << false
        << QStringList{"Regulation/Readings=0", "Pre-heat/Ticks=1", "Log/Lines not recognised=5",
                       "Log/Note=5 lines look like the panel's but cannot be read (counted as "
                       "not recognised): line 4 (2026-12-20 09:00:00.000), line 5 (2026-12-20 "
                       "09:00:00.000), line 6 (2026-12-20 09:00:00.000), line 7 (2026-12-20 "
                       "09:00:00.000), line 8 (2026-12-20 09:00:00.000)."};
    QTest::newRow("log begins inside a test")
        << handLog({tempsLine("70"), "5", "duty = 2 fanDuty = 10", tempsLine("70"), "4",
                    "duty = 2 fanDuty = 10"})
        << 70 << 70 << false
        << QStringList{"Pre-heat/Ticks=0", "Regulation/Readings=2", "Lift/Start position=5",
                       "Lift/Steps down=1",
                       "Log/Note=The log begins inside a test: its pre-heat is not in it."};

    // A damaged line stays where it is: the lift step and duty line after it are its step's,
    // not a new start of the panel.
    QStringList damaged = wholeTest();
    damaged[21] = "@5 temps 69 69 69 69 69 <ff>9 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 "
                  "50 50";
    damaged[27] = "@6 " + tempsLine("73").section(' ', 0, 23);
    QTest::newRow("damaged readings inside a test")
        << handLog(damaged) << 0 << 70 << true
        << QStringList{"Regulation/Readings=4",
                       "Pre-heat/Ticks=3",
                       "Lift/End position=3",
                       "Lift/Steps up=4",
                       "Lift/Steps down=3",
                       "Log/Lines not recognised=2",
                       "Log/Note=1 line is not valid UTF-8 (counted as not recognised): line 22 "
                       "(2026-12-20 09:00:05.000).\n1 line looks like the panel's but cannot be "
                       "read (counted as not recognised): line 28 (2026-12-20 09:00:06.000).\n4 "
                       "lines are part of a step whose first line is damaged (its lift step is "
                       "counted)."};

    // Without the boot clock a step of the wall clock back, or forward by more than 2 s while
    // a test runs, is no time; with it, the boot clock times everything.
    QStringList back = wholeTest();
    back.insert(27, "~-3600");
    QTest::newRow("wall clock set back")
        << handLog(back) << 0 << 70 << true
        << QStringList{"Pre-heat/Duration=2.0 s", "Regulation/Longest time outside ±2 °C=0.5 s",
                       "Log/Note=The wall clock went back by 1 h 00 min 00 s before 2026-12-20 "
                       "08:00:06.000: not counted as time."};
    QStringList backInPreheat = wholeTest();
    backInPreheat.insert(7, "~-3600");
    QTest::newRow("wall clock set back during the pre-heat")
        << handLog(backInPreheat) << 0 << 70 << true
        << QStringList{"Pre-heat/Duration=1.0 s", "Regulation/Longest time outside ±2 °C=1.0 s",
                       "Log/Note=The wall clock went back by 59 min 59 s before 2026-12-20 "
                       "08:00:02.000: not counted as time."};
    QStringList forward = wholeTest();
    forward.insert(7, "~3600");
    forward.insert(29, "~-1");
    QTest::newRow("wall clock set forward")
        << handLog(forward) << 0 << 70 << true
        << QStringList{"Pre-heat/Duration=1.0 s", "Regulation/Longest time outside ±2 °C=1.0 s",
                       "Log/Note=The wall clock went forward by 1 h 00 min 01 s before 2026-12-20 "
                       "10:00:02.000 with no line of the panel's between (a clock change or a "
                       "pause: without the boot clock the log cannot tell): not counted as time."};
    QTest::newRow("boot clock across a clock change")
        << handLog(back, Stamps::WallAndBoot) << 0 << 70 << true
        << QStringList{"Pre-heat/Duration=2.0 s", "Regulation/Longest time outside ±2 °C=1.0 s",
                       "Log/Note=The wall clock was set back by 1 h 00 min 00 s before 2026-12-20 "
                       "08:00:06.000; the times are the boot clock's."};
    // %{time boot} counts milliseconds on 32 bits: after 49.7 days it starts again from 0.
    QTest::newRow("boot clock wraps")
        << handLog(wholeTest(), Stamps::WallAndBoot, 4294967.296 - 4.2) << 0 << 70 << true
        << QStringList{"Pre-heat/Duration=2.0 s", "Regulation/Longest time outside ±2 °C=1.0 s",
                       "Log/Note="};
}

void ReportLogs::figures()
{
    QFETCH(QByteArray, log);
    QFETCH(int, givenStage);
    QFETCH(int, stage);
    QFETCH(bool, inferred);
    QFETCH(QStringList, expected);

    const ReadLog read(log, givenStage);
    QVERIFY2(read.result.error.isEmpty(), qPrintable(read.result.error));
    QCOMPARE(read.result.tests.size(), 1);
    const TestRecord &test = read.result.tests.first();
    QCOMPARE(test.stage, stage);
    QCOMPARE(test.stageInferred, inferred);
    // Whatever the clocks did, a test's times never run backwards.
    for (int i = 1; i < test.readings.size(); ++i)
        QVERIFY(!(test.readings[i].timeS < test.readings[i - 1].timeS));
    const QVector<SummaryTable> tables = summaryTables(test, summariseRegulation(test));
    for (const QString &e : expected) {
        const QString name = e.section('=', 0, 0);
        QCOMPARE(name + '=' + figure(tables, name), e);
    }
}

void ReportLogs::splitsTests_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QStringList>("tests");

    const QStringList first{"3",
                            "bmc串口打开成功",
                            "cpld串口打开成功",
                            "a = 1",
                            "2",
                            "sensor温度:71",
                            tempsLine("71"),
                            "3",
                            "duty = 1 fanDuty = 20"};
    const QStringList second{"6",
                             "bmc串口打开成功",
                             "cpld串口打开成功",
                             "a = 1",
                             "5",
                             "a = 2",
                             "4",
                             "sensor温度:75",
                             tempsLine("69"),
                             "3",
                             "duty = 9 fanDuty = 10"};

    // Each start of the panel loads the lift position and counts ticks from 1 again.
    QTest::newRow("two runs appended") << handLog(first + second)
                                       << QStringList{"1 readings, 1 ticks, lift 3 to 3, 1 opens",
                                                      "1 readings, 2 ticks, lift 6 to 3, 1 opens"};
    // A start request during regulation (older panels): the ticks resume after they had
    // stopped, the counter runs on; while the new pre-heat lasts, readings come between ticks.
    const QStringList resumed{"@10 a = 2",
                              "2",
                              "sensor温度:69",
                              "@10.5 " + tempsLine("69"),
                              "1",
                              "duty = 9 fanDuty = 10",
                              "@11 a = 3",
                              "0",
                              "sensor温度:70",
                              "@11.5 " + tempsLine("69"),
                              "0",
                              "duty = 9 fanDuty = 10"};
    QTest::newRow("new start request") << handLog(first + resumed)
                                       << QStringList{"1 readings, 1 ticks, lift 3 to 3, 1 opens",
                                                      "2 readings, 2 ticks, lift 3 to 0, 0 opens"};
    QStringList interleaved = first;
    interleaved.insert(6, "@0.5 " + tempsLine("60"));
    interleaved.insert(7, "2");
    interleaved.insert(8, "duty = 1 fanDuty = 20");
    interleaved << "@1 a = 2"
                << "2"
                << "sensor温度:72"
                << "@1.5 " + tempsLine("71") << "1"
                << "duty = 1 fanDuty = 20";
    QTest::newRow("readings between ticks")
        << handLog(interleaved) << QStringList{"3 readings, 2 ticks, lift 3 to 1, 1 opens"};
    // Without timestamps, ticks have stopped when more readings came than fit between two.
    QStringList manyReadings = first;
    for (int i = 0; i < 3; ++i)
        manyReadings << tempsLine("71") << "3"
                     << "duty = 1 fanDuty = 20";
    QTest::newRow("ticks resuming, no timestamps")
        << handLog(manyReadings + resumed, false)
        << QStringList{"4 readings, 1 ticks, lift 3 to 3, 1 opens",
                       "2 readings, 2 ticks, lift 3 to 0, 0 opens"};
    QTest::newRow("readings between ticks, no timestamps")
        << handLog(interleaved, false) << QStringList{"3 readings, 2 ticks, lift 3 to 1, 1 opens"};

    // A panel that names itself writes its start requests: they begin the tests, each with its
    // stage, and the panel's next start ends the last one.
    const QStringList named{"fixturepanel 1.0", "3", "bmc串口打开成功", "开始测试 40"};
    QTest::newRow("start requests")
        << handLog(named + first.mid(3) + QStringList{"@9 开始测试 70"} + resumed)
        << QStringList{"1 readings, 1 ticks, lift 3 to 3, 1 opens, stage 40 requested",
                       "2 readings, 2 ticks, lift 3 to 0, 0 opens, stage 70 requested"};
    QTest::newRow("start request at once after ticks")
        << handLog(named + first.mid(3) + QStringList{"@0.5 开始测试 70", "@1.5 a = 2", "2"})
        << QStringList{"1 readings, 1 ticks, lift 3 to 3, 1 opens, stage 40 requested",
                       "0 readings, 1 ticks, lift 3 to 2, 0 opens, stage 70 requested"};
    QTest::newRow("two named runs")
        << handLog(named + first.mid(3) +
                   QStringList{"@60 fixturepanel 1.0", "6",
                               QString("开始测试 index=%1").arg(panelStageCount), "a = 1", "5"})
        << QStringList{"1 readings, 1 ticks, lift 3 to 3, 1 opens, stage 40 requested",
                       QString("0 readings, 1 ticks, lift 6 to 5, 0 opens, stage 0 requested, "
                               "note: The start request gave stage index %1, for which the panel "
                               "runs no control step.")
                           .arg(panelStageCount)};
    QStringList damagedInside = first;
    damagedInside.insert(6, "temps 71 71 71 71 71 71 50 50");
    damagedInside.insert(7, "2");
    damagedInside.insert(8, "duty = 1 fanDuty = 20");
    damagedInside.insert(9, "a = <ff>");
    damagedInside.insert(10, "2");
    QTest::newRow("damaged lines start nothing")
        << handLog(damagedInside)
        << QStringList{"1 readings, 1 ticks, lift 3 to 3, 1 opens, note: 1 line is not valid "
                       "UTF-8 (counted as not recognised): line 10 (2026-12-20 09:00:00.000)., "
                       "note: 1 line looks like the panel's but cannot be read (counted as not "
                       "recognised): line 7 (2026-12-20 09:00:00.000)., note: 3 lines are part "
                       "of a step whose first line is damaged (its lift step is counted)."};
    // The panel started and closed again without a test: its lines go with the next test.
    QTest::newRow("run without a test between")
        << handLog(first + QStringList{"3", "bmc串口打开失败", "bmc串口 /dev/x: gone"} + second)
        << QStringList{"1 readings, 1 ticks, lift 3 to 3, 1 opens",
                       "1 readings, 2 ticks, lift 6 to 3, 1 opens 1 failed, note: Counted with "
                       "this test: 1 earlier run of the panel that started no test."};
    QTest::newRow("run without a test at the end")
        << handLog(first + QStringList{"3", "bmc串口打开成功"})
        << QStringList{"1 readings, 1 ticks, lift 3 to 3, 2 opens, note: Counted with this test: "
                       "a later run of the panel that started no test."};
    // The start-up line is missing (the log was rotated); the tick counter tells.
    QTest::newRow("tick counter starts again")
        << handLog(first + QStringList{"a = 1", "3", tempsLine("69"), "2", "duty = 9 fanDuty = 10"})
        << QStringList{"1 readings, 1 ticks, lift 3 to 3, 1 opens",
                       "1 readings, 1 ticks, lift 3 to 2, 0 opens"};
    // The panel ended right after a reading; what looked like its lift step was the next
    // start's loaded position, as no duty line followed.
    QTest::newRow("new start right after a reading")
        << handLog(QStringList{"3", "a = 1", "2", "sensor温度:41", tempsLine("71")} + second)
        << QStringList{"1 readings, 1 ticks, lift 3 to 2, 0 opens",
                       "1 readings, 2 ticks, lift 6 to 3, 1 opens"};
}

void ReportLogs::splitsTests()
{
    QFETCH(QByteArray, log);
    QFETCH(QStringList, tests);

    const ReadLog read(log);
    QVERIFY2(read.result.error.isEmpty(), qPrintable(read.result.error));
    QStringList found;
    for (const TestRecord &t : read.result.tests) {
        QCOMPARE(t.testsInLog, read.result.tests.size());
        QCOMPARE(t.number, found.size() + 1);
        QString text = QString("%1 readings, %2 ticks, lift %3 to %4, %5 opens")
                           .arg(t.readings.size())
                           .arg(t.preheat.ticks)
                           .arg(t.lift.startPosition)
                           .arg(t.lift.endPosition)
                           .arg(t.links.bmcOpened);
        if (t.links.bmcOpenFailed > 0)
            text += QString(" %1 failed").arg(t.links.bmcOpenFailed);
        if (t.startRequested)
            text += QString(", stage %1 requested").arg(t.stage);
        for (const QString &note : t.notes)
            text += ", note: " + note;
        found << text;
    }
    QCOMPARE(found, tests);
}

// A test's reading times count from its own first line; its first and last timestamp are its
// own lines'; a reading without a value stays NaN in its channel.
void ReportLogs::timesCountFromTheTestsFirstLine()
{
    const ReadLog read(
        handLog({"@0 0", "@1 a = 1", "0", "sensor温度:71", "@2.25 " + tempsLine("71"), "1",
                 "duty = 1 fanDuty = 20", "@100 0", "@101 a = 1", "0", "sensor温度:72",
                 "@102.5 " + tempsLine("70", "nan"), "1", "duty = 2 fanDuty = 30"}));
    QCOMPARE(read.result.tests.size(), 2);
    const TestRecord &first = read.result.tests[0], &second = read.result.tests[1];
    QCOMPARE(first.readings.first().timeS, 2.25);
    QCOMPARE(first.lastTime, QDateTime(QDate(2026, 12, 20), QTime(9, 0, 2, 250)));
    QCOMPARE(second.readings.first().timeS, 2.5);
    QCOMPARE(stampToDateTime(second.readings.first().wallMs),
             QDateTime(QDate(2026, 12, 20), QTime(9, 1, 42, 500)));
    QCOMPARE(second.firstTime, QDateTime(QDate(2026, 12, 20), QTime(9, 1, 40)));
    QCOMPARE(second.lastTime, QDateTime(QDate(2026, 12, 20), QTime(9, 1, 42, 500)));
    QCOMPARE(second.preheat.seconds, 0.0);
    QVERIFY(std::isnan(second.readings.first().temps[6]));
    QCOMPARE(second.readings.first().temps[5], 70.0f);
    QCOMPARE(second.readings.first().heaterDuty, QString("2"));
    QCOMPARE(second.readings.first().liftPosition, QString("1"));
}

// Every pause of more than 2 s between two readings, from the reading before it, with the
// link events in it; the summary gives the longest.
void ReportLogs::gapsBetweenReadings()
{
    const QString step = "duty = 1 fanDuty = 20";
    const QStringList lines{"@0 2",
                            "@1 a = 1",
                            "1",
                            "sensor温度:71",
                            "@2 " + tempsLine("70"),
                            "1",
                            step,
                            "@2.5 " + tempsLine("70"),
                            "1",
                            step,
                            "@4 bmc串口断开 Resource error",
                            "@12 bmc串口打开成功",
                            "@12.5 " + tempsLine("70"),
                            "1",
                            step,
                            "@15.5 " + tempsLine("70"),
                            "1",
                            step,
                            "@17.5 " + tempsLine("70"),
                            "1",
                            step};
    const ReadLog read(handLog(lines, Stamps::WallAndBoot));
    QCOMPARE(read.result.tests.size(), 1);
    const TestRecord &test = read.result.tests.first();
    const QVector<SummaryTable> tables = summaryTables(test, summariseRegulation(test));
    QCOMPARE(figure(tables, "Regulation/Longest gap between readings"),
             QString("10.0 s from 2026-12-20 09:00:02.500"));
    QStringList gaps;
    for (const SummaryTable &t : tables)
        if (t.title == "Gaps between readings")
            for (const QStringList &row : t.rows)
                gaps << row.join(" | ");
    QCOMPARE(gaps,
             (QStringList{"2026-12-20 09:00:02.500 | 2.500 | 10.0 s | BMC hung up, BMC opened",
                          "2026-12-20 09:00:12.500 | 12.500 | 3.0 s | –"}));
}

namespace {

// The phase of every reading: R regulation, P pre-heat, H heaters off, N not sent.
QString phases(const TestRecord &test)
{
    QString text;
    for (const Reading &r : test.readings)
        text += "RPHN"[int(r.phase)];
    return text;
}

// The rows of a table of the summary, cells joined by " | ".
QStringList tableRows(const QVector<SummaryTable> &tables, const QString &title)
{
    QStringList rows;
    for (const SummaryTable &t : tables)
        if (t.title == title)
            for (const QStringList &row : t.rows)
                rows << row.join(" | ");
    return rows;
}

const QString regulationStep = "duty = 1 fanDuty = 20";

// A test of the 70 °C stage up to its first two readings, at 2 and 2.5 s.
QStringList regulating()
{
    return {"@0 fixturepanel 1.1",
            "4",
            "@0.1 cpld串口打开成功",
            "@0.5 开始测试 70",
            "@1 a = 1",
            "3",
            "sensor温度:71",
            "@2 " + tempsLine("70"),
            "4",
            regulationStep,
            "@2.5 " + tempsLine("70"),
            "4",
            regulationStep};
}

} // namespace

// The panel's lines on lost feedback, its console, its safe state and frames that never
// reached the board: heaters-off periods, phases, events, and refused steps by their cause.
void ReportLogs::panelStateLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("phases");
    QTest::addColumn<QStringList>("heatersOff");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("BMC outage in regulation")
        // As the panel writes it: the reading that ends the outage, then that readings are back.
        << regulating() + QStringList{"@12.5 no BMC reading for 10 s: heaters off",
                                      "@30 " + tempsLine("70"),
                                      "@30 BMC readings back after 27.5 s", "4", regulationStep}
        << "RRR"
        << QStringList{"2026-12-20 09:00:12.500 | 12.500 | 17.5 s | BMC readings (regulation)"}
        << QStringList{"Gaps between readings/2026-12-20 09:00:02.500=2.500 | 27.5 s | heaters "
                       "off 17.5 s",
                       "Events/2026-12-20 09:00:12.500=12.500 | no BMC reading for 10 s: heaters "
                       "off",
                       "Events/2026-12-20 09:00:30.000=30.000 | BMC readings back after 27.5 s",
                       "Log/Lines not recognised=0"};
    // No end line: the period lasts to the test's last line, the panel's safe stop.
    QTest::newRow("outage to the end, closed during the test")
        << regulating() + QStringList{"@12.5 no BMC reading for 10 s: heaters off",
                                      "@20 closing during a test: heaters off, fans 100",
                                      "not sent to the board: safe state (CPLD link closed)"}
        << "RR"
        << QStringList{"2026-12-20 09:00:12.500 | 12.500 | 7.5 s (to the test's end) | BMC "
                       "readings (regulation)"}
        << QStringList{"Events/2026-12-20 09:00:20.000=20.000 | closing during a test: heaters "
                       "off, fans 100\n20.000 | not sent to the board: safe state (CPLD link "
                       "closed)",
                       "Log/Lines not recognised=0"};
    QTest::newRow("no board temperature in the pre-heat")
        << QStringList{"@0 fixturepanel 1.1",
                       "4",
                       "@0.5 开始测试 40",
                       "@1 a = 1",
                       "3",
                       "@11 no board temperature for 10 s: heaters off",
                       "a = 11",
                       "2",
                       "@23 board temperature back after 12.0 s: full power",
                       "温度帧:hex",
                       "sensor温度:41",
                       "@23.5 " + tempsLine("41"),
                       "3",
                       "duty = 0 fanDuty = 60"}
        << "R"
        << QStringList{"2026-12-20 09:00:11.000 | 11.000 | 12.0 s | board temperature "
                       "(pre-heat)"}
        << QStringList{"Events/2026-12-20 09:00:23.000=23.000 | board temperature back after "
                       "12.0 s: full power\n23.000 | regulation begins"};
    // The link went down: the step's frame never reached the board, its lift step was refused
    // inside the travel; at the top of the travel with the link up the end refuses it.
    QTest::newRow("not sent, steps refused by their cause")
        << regulating() + QStringList{"@3 cpld串口断开 Resource error",
                                      "@3.5 " + tempsLine("70"),
                                      "4",
                                      "duty = 1.5 fanDuty = 35",
                                      "not sent to the board: control step (CPLD link closed)",
                                      "@4 " + tempsLine("71"),
                                      "4",
                                      "duty = 2 fanDuty = 40",
                                      "not sent to the board: control step (CPLD link closed)",
                                      "@4.5 cpld串口打开成功",
                                      "@5 " + tempsLine("75"),
                                      "5",
                                      regulationStep}
        << "RRNNR" << QStringList{}
        << QStringList{"Lift/Steps refused (at an end, or no CPLD link)=3",
                       "Lift/Steps refused at an end of the travel=0",
                       "Lift/Steps refused with the CPLD link down=3",
                       "Events/2026-12-20 09:00:03.000=3.000 | CPLD hung up",
                       "Events/2026-12-20 09:00:04.500=4.500 | CPLD opened"};
    QTest::newRow("refused at the top of the travel")
        << QStringList{"@0 fixturepanel 1.1",
                       "9",
                       "@0.1 cpld串口打开成功",
                       "@0.5 开始测试 40",
                       "@1 a = 1",
                       "8",
                       "sensor温度:41",
                       "@2 " + tempsLine("45"),
                       "9",
                       "duty = 0 fanDuty = 100",
                       "@2.5 " + tempsLine("45"),
                       "9",
                       "duty = 0 fanDuty = 100"}
        << "RR" << QStringList{}
        << QStringList{"Lift/Steps refused at an end of the travel=1",
                       "Lift/Steps refused with the CPLD link down=0"};
    QTest::newRow("console lines")
        << regulating() + QStringList{"@3 BMC console slow: 3.1 s a reply",
                                      "@4 BMC console asks for a login: polls stopped",
                                      "@5 no BMC prompt for 10 s: Ctrl-C",
                                      "@6 BMC console gives no root prompt: login:",
                                      "@7 lost BMC answer: Ctrl-C to resync the polls"}
        << "RR" << QStringList{}
        << QStringList{"Events/2026-12-20 09:00:03.000=3.000 | BMC console slow: 3.1 s a reply",
                       "Events/2026-12-20 09:00:04.000=4.000 | BMC console asks for a login: "
                       "polls stopped",
                       "Events/2026-12-20 09:00:05.000=5.000 | no BMC prompt for 10 s: Ctrl-C",
                       "Events/2026-12-20 09:00:06.000=6.000 | BMC console gives no root "
                       "prompt: login:",
                       "Events/2026-12-20 09:00:07.000=7.000 | lost BMC answer: Ctrl-C to "
                       "resync the polls",
                       "Log/Lines not recognised=0"};
    // The lines of other threads come between a step's lines without breaking the step.
    QTest::newRow("clock zone, board and safety trip inside steps")
        << regulating() + QStringList{"@3 " + tempsLine("70"),
                                      "clock zone: +08:00 Asia/Shanghai",
                                      "4",
                                      "board FRU: serial SN 7; part P-1; product Board",
                                      regulationStep,
                                      "@3.5 safety trip: sensor stuck: CPU0_CHA 70 °C for 60 s: "
                                      "heaters off until the next start",
                                      "@4 " + tempsLine("70"),
                                      "4",
                                      regulationStep}
        // The trip holds the heaters off to the test's end: the reading after it too.
        << "RRRH"
        << QStringList{"2026-12-20 09:00:03.500 | 3.500 | 0.5 s (to the test's end) | a safety "
                       "trip (off until the next start)"}
        << QStringList{"Events/2026-12-20 09:00:03.500=3.500 | safety trip: sensor stuck: "
                       "CPU0_CHA 70 °C for 60 s: heaters off until the next start",
                       "Log/Lines not recognised=0"};
    QTest::newRow("a clock zone line that does not parse")
        << regulating() +
               QStringList{"@3 clock zone: +8:00 Asia/Shanghai", "@3.5 clock zone: +08:00"}
        << "RR" << QStringList{} << QStringList{"Log/Lines not recognised=2"};
}

// The clock zone and the board: each test takes the run's, from the lines before or in it; a
// new run starts without either; a later board in the same test is noted, not taken.
void ReportLogs::zoneAndBoardOfEachTest()
{
    QStringList lines = regulating();
    lines.insert(1, "clock zone: +08:00 Asia/Shanghai");
    lines.insert(3, "board FRU: serial A1; part P-1; product Board");
    lines << "@3 board FRU: serial B2; part P-2; product Board"
          << "@3.2 开始测试 70"
          << "@3.3 clock zone: +09:00 Asia/Tokyo"
          << "@3.5 " + tempsLine("70") << "4" << regulationStep << "@10 fixturepanel 1.1"
          << "4"
          << "@10.5 开始测试 70"
          << "@11 " + tempsLine("70") << "4" << regulationStep;
    const ReadLog read(handLog(lines, Stamps::WallAndBoot));
    QCOMPARE(read.result.tests.size(), 3);
    const TestRecord &first = read.result.tests[0];
    QVERIFY(first.zone.recorded);
    QCOMPARE(first.zone.offsetS, 8 * 3600);
    QCOMPARE(first.zone.name, QString("Asia/Shanghai"));
    QCOMPARE(first.board.serial, QString("A1"));
    QCOMPARE(first.board.part, QString("P-1"));
    QVERIFY(first.notes.join('\n').contains("Another board answered during the test: serial B2"));
    const TestRecord &second = read.result.tests[1];
    QCOMPARE(second.zone.offsetS, 9 * 3600);
    QCOMPARE(second.zone.name, QString("Asia/Tokyo"));
    QCOMPARE(second.board.serial, QString("B2"));
    const TestRecord &third = read.result.tests[2];
    QVERIFY(!third.zone.recorded);
    QCOMPARE(third.zone.offsetS, third.firstTime.offsetFromUtc());
    QVERIFY(!third.board.recorded);
}

void ReportLogs::panelStateLines()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, phases);
    QFETCH(QStringList, heatersOff);
    QFETCH(QStringList, expected);

    const ReadLog read(handLog(lines, Stamps::WallAndBoot));
    QVERIFY2(read.result.error.isEmpty(), qPrintable(read.result.error));
    QCOMPARE(read.result.tests.size(), 1);
    const TestRecord &test = read.result.tests.first();
    QCOMPARE(::phases(test), phases);
    for (const Reading &r : test.readings)
        QCOMPARE(r.heaterDuty.isEmpty(), r.phase == ReadingPhase::NotSent);
    const QVector<SummaryTable> tables = summaryTables(test, summariseRegulation(test));
    QCOMPARE(tableRows(tables, "Heaters off"), heatersOff);
    QCOMPARE(test.heatersOff.size(), heatersOff.size());
    for (const QString &e : expected) {
        const QString name = e.section('=', 0, 0);
        QCOMPARE(name + '=' + figure(tables, name), e);
    }
}

// Older panels write no start request: a 40 °C test, then 70 chosen during its regulation.
// The two readings between the request and the first tick already ran the 70 °C law: they are
// the second test's, in its pre-heat, and cannot make the first one a 70 °C test.
void ReportLogs::olderLogStages_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QStringList>("tests");

    QStringList fortyThenSeventy{"@0 3", "@0.1 cpld串口打开成功", "@1 a = 1",
                                 "2",    "sensor温度:38",         "@2 a = 2",
                                 "1",    "sensor温度:40"};
    for (int k = 0; k < 10; ++k)
        fortyThenSeventy << QString("@%1 ").arg(2.4 + 0.5 * k) + tempsLine(k % 2 ? "41" : "40")
                         << QString::number(std::min(9, 2 + k))
                         << (k % 2 ? "duty = 0 fanDuty = 60" : "duty = 0 fanDuty = 40");
    fortyThenSeventy << "@7.4 " + tempsLine("41") << "8"
                     << "duty = 100 fanDuty = 10"
                     << "@7.9 " + tempsLine("41") << "7"
                     << "duty = 100 fanDuty = 10"
                     << "@8.3 a = 3"
                     << "6"
                     << "sensor温度:45"
                     << "@8.4 " + tempsLine("45") << "5"
                     << "duty = 100 fanDuty = 10"
                     << "@9.3 a = 4"
                     << "4"
                     << "sensor温度:70";
    for (int k = 0; k < 4; ++k)
        fortyThenSeventy << QString("@%1 ").arg(9.6 + 0.5 * k) + tempsLine("70") << "4"
                         << "duty = 5 fanDuty = 35";
    const QStringList split{"10 readings, stage 40 (inferred), RRRRRRRRRR, lift 3 to 9",
                            "7 readings, stage 70 (inferred), PPPRRRR, lift 9 to 4"};
    QTest::newRow("40 then 70") << handLog(fortyThenSeventy) << split;
    QTest::newRow("40 then 70, no timestamps") << handLog(fortyThenSeventy, false) << split;

    // Steps of both laws all through one test: no stage is guessed.
    QStringList mixed{"3", "a = 1", "2", "sensor温度:40"};
    for (int k = 0; k < 12; ++k)
        mixed << tempsLine("41") << "2"
              << (k % 3 ? "duty = 0 fanDuty = 60" : "duty = 100 fanDuty = 10");
    QTest::newRow("conflicting control steps")
        << handLog(mixed)
        << QStringList{"12 readings, stage unknown (conflicting control steps), RRRRRRRRRRRR, "
                       "lift 3 to 2"};
}

void ReportLogs::olderLogStages()
{
    QFETCH(QByteArray, log);
    QFETCH(QStringList, tests);

    const ReadLog read(log);
    QVERIFY2(read.result.error.isEmpty(), qPrintable(read.result.error));
    QStringList found;
    for (const TestRecord &t : read.result.tests) {
        QCOMPARE(t.stageConflict, t.stage == 0);
        const QString stage = t.stage == 0 ? unknownStageText(t) : QString::number(t.stage);
        found << QString("%1 readings, stage %2%3, %4, lift %5 to %6")
                     .arg(t.readings.size())
                     .arg(stage, t.stageInferred && t.stage != 0 ? " (inferred)" : "", phases(t))
                     .arg(t.lift.startPosition)
                     .arg(t.lift.endPosition);
        if (t.stage == 0)
            QVERIFY2(t.notes.join('\n').contains("conflicting control steps"),
                     qPrintable(t.notes.join('\n')));
        // A later test begins at its first reading, where the one before ends, with no tail
        // gap between its last reading and that end.
        if (t.number > 1 && !std::isnan(t.readings.first().timeS)) {
            QCOMPARE(t.readings.first().timeS, 0.0);
            const TestRecord &before = read.result.tests[t.number - 2];
            QCOMPARE(before.end, TestEnd::NextStartRequest);
            QCOMPARE(before.endWallMs, t.readings.first().wallMs);
            QCOMPARE(before.tailPause.seconds, before.endS - before.readings.last().timeS);
            QVERIFY(before.tailPause.seconds <= 1);
        }
    }
    QCOMPARE(found, tests);
}

void ReportLogs::summarySaysWhenNoReading_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("noReading");
    QTest::newRow("pre-heat only") << QStringList(regulating().mid(0, 7)) << true;
    QTest::newRow("readings") << regulating() << false;
}

// Right under the stage, before the record's facts and tables.
void ReportLogs::summarySaysWhenNoReading()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, noReading);
    const ReadLog read(handLog(lines));
    QCOMPARE(read.result.tests.size(), 1);
    const TestRecord &test = read.result.tests.first();
    const QString text = summaryText(test, summaryTables(test, summariseRegulation(test)));
    QCOMPARE(text.contains("\nStage: 70 °C\nNo reading in this test\n"), noReading);
}

QTEST_GUILESS_MAIN(ReportLogs)
#include "tst_report_logs.moc"
