// Real records: the panel against the fixture simulator, its log kept the way the test floor
// keeps it (QT_MESSAGE_PATTERN with the wall clock and the boot clock, appended to a file),
// then fixturereport on that log. The CSV is held against what the simulator sent and
// received: its rows against the dumps the console printed, its duties and lift positions
// against the control frames and lift steps the board took. Then what the panel's own runs
// bring: a stage changed during regulation, a line damaged inside a test, a console that
// stalls and one unplugged, two runs of the panel in one day's file.

#include "filebytes.h"
#include "logcapture.h"
#include "logtexts.h"
#include "mainwindow.h"
#include "motorinifile.h"
#include "paneloperator.h"
#include "reportrun.h"
#include "simulatorprocess.h"
#include "simulatorshell.h"
#include "stages.h"
#include "wirebytes.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

const char messagePattern[] = "%{time yyyy-MM-dd hh:mm:ss.zzz} %{time boot} %{message}";

// What a control frame set, and where the board's lift stood when it came.
struct ControlFrame
{
    int heater = 0;
    int fan = 0;
    int lift = 0;
    bool operator==(const ControlFrame &o) const
    {
        return heater == o.heater && fan == o.fan && lift == o.lift;
    }
};

char *toString(const ControlFrame &f)
{
    return QTest::toString(
        QString("heater %1, fan %2, lift %3").arg(f.heater).arg(f.fan).arg(f.lift));
}

// Every control frame the board took, in order, from its --verbose log: a duties line when
// they changed, "duties unchanged" when not; lift lines move the board's position. The panel
// gives all heaters one duty and all fans another, which the board logs as "all N %"; any
// other duties line counts as a frame of duties -1.
QVector<ControlFrame> boardControlFrames(const QString &simLog, int startLift)
{
    static const QRegularExpression duties("cpld: duties: heaters all (\\d+) %, fans all (\\d+) %");
    static const QRegularExpression lift("cpld: lift (up|down) to position (\\d+)");
    QVector<ControlFrame> frames;
    ControlFrame now{0, 0, startLift};
    for (const QString &line : simLog.split('\n')) {
        if (line.contains("cpld: duties: ")) {
            const auto m = duties.match(line);
            now.heater = m.hasMatch() ? m.captured(1).toInt() : -1;
            now.fan = m.hasMatch() ? m.captured(2).toInt() : -1;
            frames << now;
        } else if (line.contains("cpld: control frame, duties unchanged")) {
            frames << now;
        } else if (const auto m = lift.match(line); m.hasMatch()) {
            now.lift = m.captured(2).toInt();
        }
    }
    return frames;
}

struct CsvRow
{
    QDateTime timestamp;
    QString reading; // the 24 channels as the "temps" line lists them
    double timeS = 0;
    QString heaterDuty, fanDuty, lift;
    QString phase;
};

QVector<CsvRow> readCsv(const QString &path, QString *header)
{
    QFile file(path);
    QVector<CsvRow> rows;
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n");
    if (lines.last().isEmpty())
        lines.removeLast();
    *header = lines.takeFirst();
    for (const QString &line : lines) {
        const QStringList fields = line.split(',');
        CsvRow row;
        QStringList channels = fields.mid(3, 24);
        for (QString &c : channels)
            if (c.isEmpty())
                c = "nan";
        row.timestamp = QDateTime::fromString(fields.value(1), Qt::ISODateWithMs);
        row.reading = channels.join(' ');
        row.timeS = fields.value(2).toDouble();
        row.heaterDuty = fields.value(27);
        row.fanDuty = fields.value(28);
        row.lift = fields.value(29);
        row.phase = fields.value(30);
        rows << row;
    }
    return rows;
}

int summaryFigure(const QString &summary, const QString &row)
{
    const QRegularExpression figure("\\n  " + QRegularExpression::escape(row) + " +(\\d+)\\n");
    const auto m = figure.match(summary);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The rows of a table of the summary as printed, without its title, note and header: the
// lines after them up to the blank line that ends the table.
QStringList summaryRows(const QString &summary, const QString &title)
{
    QStringList lines = summary.section("\n" + title + "\n", 1).section("\n\n", 0, 0).split('\n');
    while (!lines.isEmpty() && !lines.first().startsWith("  Start"))
        lines.removeFirst();
    if (!lines.isEmpty())
        lines.removeFirst();
    return lines;
}

// The summary of each test, in order: each begins with its "Log:" line.
QStringList testSummaries(const QString &summary)
{
    QStringList parts = summary.split(
        QRegularExpression("(?=^Log: )", QRegularExpression::MultilineOption), Qt::SkipEmptyParts);
    return parts;
}

struct ReportRun
{
    int exitCode = -1;
    QString summary;
    QString errors;
    // Every summary.json of the record holds to its schema.
    bool summariesValid = false;
};

// The record was written, with the exit status its verdicts give: 0 when every test passed,
// 3 when one failed its criteria (a short run rarely holds the stage as the defaults ask).
bool recordWritten(const ReportRun &run)
{
    const bool failed = run.summary.contains(
        QRegularExpression("^Verdict: (FAIL|INCOMPLETE)$", QRegularExpression::MultilineOption));
    const bool judged = failed || run.summary.contains("\nVerdict: PASS\n");
    return judged && run.exitCode == (failed ? 3 : 0) && run.summariesValid;
}

ReportRun runReport(const QString &logPath, const QString &out,
                    const QStringList &options = QStringList())
{
    QProcess report;
    report.start(FIXTUREREPORT_PATH, options + QStringList{"--out", out, logPath});
    ReportRun run;
    if (!report.waitForFinished(60000))
        return run;
    run.exitCode = report.exitCode();
    run.summary = QString::fromUtf8(report.readAllStandardOutput());
    run.errors = QString::fromUtf8(report.readAllStandardError());
    QDirIterator records(out, {"summary.json"}, QDir::Files, QDirIterator::Subdirectories);
    run.summariesValid = records.hasNext();
    while (records.hasNext())
        run.summariesValid = summaryIsValid(records.next()) && run.summariesValid;
    return run;
}

QStringList logLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A line's message, after its wall clock and its boot clock.
QString messageOf(const QString &line)
{
    static const QRegularExpression stamped("^\\S+ \\S+ +\\d+\\.\\d{3} (.*)$");
    return stamped.match(line).captured(1);
}

// What main writes first, before the window exists; the tests build the window themselves.
void logPanelStart()
{
    qDebug().noquote() << logtext::panelStart + QStringLiteral(FIXTUREPANEL_VERSION);
}

// What a recorded run plays against: the simulator, with its lift and the panel's position
// file both at `lift`, and a real shell on its BMC console.
struct SimulatedFixture
{
    // options: more of the simulator's own.
    SimulatedFixture(int timeScale, int startTemperature, int lift,
                     const QStringList &options = QStringList())
        : lift(lift),
          sim(QStringList{"--time-scale", QString::number(timeScale), "--start",
                          QString::number(startTemperature), "--lift", QString::number(lift)} +
              options),
          shell(sim.bmcLink())
    {}
    // Empty once all of it is up, else what failed.
    QString start()
    {
        if (!positionFile.setPosition(lift))
            return QStringLiteral("motor.ini cannot be written");
        if (!sim.start())
            return sim.log();
        return shell.start() ? QString() : shell.failure();
    }

    const int lift;
    MotorIniFile positionFile;
    SimulatorProcess sim;
    SimulatorShell shell;
};

// One run of the panel against the simulator, its log appended to logPath: the panel starts,
// both links are opened, then `during` works the window; the panel ends first, so that the
// board has taken every frame it sent.
template <typename During>
bool runPanel(const QString &logPath, SimulatorProcess &sim, SimulatorShell &shell, During during)
{
    LogCapture log(logPath);
    if (!log.keepsLog())
        return false;
    logPanelStart();
    auto window = std::make_unique<MainWindow>();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return false;
    PanelOperator panel(*window);
    if (!panel.connectBmc(shell.linkPath()) || !panel.connectCpld(sim.cpldLink()) ||
        !QTest::qWaitFor([&] { return log.countStartingWith("bmc串口打开成功") == 1; }) ||
        !QTest::qWaitFor([&] { return log.countStartingWith("cpld串口打开成功") == 1; }))
        return false;
    const bool done = during(panel, log);
    window.reset();
    return done;
}

bool awaitReadings(const LogCapture &log, int readings, int timeoutMs = 90000)
{
    return QTest::qWaitFor([&] { return log.countStartingWith("temps ") >= readings; }, timeoutMs);
}

// Readings of regulation, each with its control step; pre-heat's come before them.
bool awaitControlSteps(const LogCapture &log, int steps, int timeoutMs = 90000)
{
    return QTest::qWaitFor([&] { return log.countStartingWith("duty = ") >= steps; }, timeoutMs);
}

} // namespace

class ReportEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void recordsTheTest_data();
    void recordsTheTest();
    void stageChangedDuringRegulation();
    void damagedLineInsideATest_data();
    void damagedLineInsideATest();
    void consoleStallAndUnplug();
    void twoRunsInOneDayFile();
    void stallBeforeTheEnd();
    void closedInThePreheat();
    void builtInCriteriaJudgeEveryChannel_data();
    void builtInCriteriaJudgeEveryChannel();

private:
    QTemporaryDir m_dir;
    QString m_plainLog;
};

void ReportEndToEnd::recordsTheTest_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<int>("startTemperature");
    QTest::addColumn<int>("startLift");

    // Started a little below the stage, so that the pre-heat takes a few ticks and steps the
    // lift down.
    QTest::newRow("40 °C") << 40 << 37 << 3;
    QTest::newRow("70 °C") << 70 << 66 << 2;
}

void ReportEndToEnd::recordsTheTest()
{
    QFETCH(int, stage);
    QFETCH(int, startTemperature);
    QFETCH(int, startLift);
    const int readings = 8;

    QTemporaryDir dir;
    const QString logPath = dir.filePath("panel.log");
    MotorIniFile positionFile;
    QVERIFY(positionFile.setPosition(startLift));
    SimulatorProcess sim({"--verbose", "--time-scale", "20", "--start",
                          QString::number(startTemperature), "--lift", QString::number(startLift),
                          "--absent", "20"});
    QVERIFY2(sim.start(), qPrintable(sim.log()));
    SimulatorShell shell(sim.bmcLink());
    QVERIFY2(shell.start(), qPrintable(shell.failure()));

    {
        LogCapture log(logPath);
        QVERIFY(log.keepsLog());
        auto window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        PanelOperator panel(*window);
        QVERIFY(panel.connectBmc(shell.linkPath()));
        QVERIFY(panel.connectCpld(sim.cpldLink()));
        QVERIFY(QTest::qWaitFor([&] { return log.countStartingWith("bmc串口打开成功") == 1; }));
        QVERIFY(QTest::qWaitFor([&] { return log.countStartingWith("cpld串口打开成功") == 1; }));
        QVERIFY(panel.startTest(rowOfStage(stage)));
        // Between polls the panel has read every dump that the console printed.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const int shown = log.countStartingWith("temps ");
                return shown >= readings && shown == shell.printedDumps().size();
            },
            90000));
        // The panel ends first, so that the board has taken every frame it sent.
        window.reset();
    }
    QVERIFY2(sim.stop(), qPrintable(sim.log()));

    const ReportRun report = runReport(logPath, dir.filePath("record"));
    const QString &summary = report.summary;
    QVERIFY2(recordWritten(report), qPrintable(report.errors));
    // The same run judged against criteria it cannot miss, and against a dwell it cannot have.
    const QString lenient = dir.filePath("lenient.ini");
    QVERIFY(writeFile(lenient, "band = 20\ncontrol_share = 0\nchannel_share = 0\nmax_gap = 86400\n"
                               "max_above = 200\n"));
    const ReportRun passed = runReport(logPath, dir.filePath("lenient"), {"--criteria", lenient});
    QVERIFY2(passed.exitCode == 0 && passed.summary.contains("\nVerdict: PASS\n"),
             qPrintable(passed.summary + passed.errors));
    const QString dwell = dir.filePath("dwell.ini");
    QVERIFY(writeFile(dwell, "band = 20\ncontrol_share = 0\nchannel_share = 0\nmax_gap = 86400\n"
                             "max_above = 200\nmin_dwell = 600\n"));
    // Closed long before the dwell: it could not be judged, and says so.
    const ReportRun failed = runReport(logPath, dir.filePath("dwell"), {"--criteria", dwell});
    QVERIFY2(failed.exitCode == 3 && failed.summary.contains("\nVerdict: INCOMPLETE\n") &&
                 failed.summary.contains("\nINCOMPLETE: 1 test of 1 ended before it could be "
                                         "judged: test 1 (the test ended ") &&
                 !failed.summary.contains("\nFAIL: "),
             qPrintable(failed.summary + failed.errors));
    // The stage is the start request's; the durations are the boot clock's.
    QVERIFY2(summary.contains(QString("\nStage: %1 °C\n").arg(stage)), qPrintable(summary));
    QVERIFY2(summary.contains("\nDurations from the boot clock\n"), qPrintable(summary));

    QString header;
    const QVector<CsvRow> rows = readCsv(dir.filePath("record/readings.csv"), &header);
    QVERIFY(header.startsWith("reading,timestamp,time_s,CPU0_CHA,"));
    QVERIFY(rows.size() >= readings);
    // The moments name the wall clock; the times count from the test's first line.
    QVERIFY(rows.first().timestamp.isValid());
    QVERIFY(rows.first().timeS > 0 && rows.first().timeS < 60);
    QVERIFY(std::abs(rows.first().timestamp.msecsTo(rows.last().timestamp) / 1000.0 -
                     (rows.last().timeS - rows.first().timeS)) < 0.5);

    // Each row is the dump that the console's ipmitool printed, in order; at most the one
    // answering the last poll was still on its way when the panel closed.
    const QStringList dumps = shell.printedDumps();
    QVERIFY2(dumps.size() >= rows.size() && dumps.size() <= rows.size() + 1,
             qPrintable(QString("%1 dumps, %2 rows").arg(dumps.size()).arg(rows.size())));
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(rows[i].reading, wire::readingTextOfDump(dumps[i]));
    for (int i = 1; i < rows.size(); ++i)
        QVERIFY(rows[i].timeS > rows[i - 1].timeS);

    // The board took a control frame for every pre-heat tick, then one for every row of
    // regulation, with the row's duties (as their integer part) and the row's lift position,
    // and last the safe frame of the panel's close. Pre-heat's rows, which come first, run no
    // law.
    const int ticks = summaryFigure(summary, "Ticks");
    QVERIFY2(ticks >= 1, qPrintable(summary));
    QCOMPARE(sim.count("request-frames-accepted"), ticks);
    const int preheatRows = int(std::count_if(
        rows.begin(), rows.end(), [](const CsvRow &row) { return row.phase == "preheat"; }));
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(rows[i].phase, QString(i < preheatRows ? "preheat" : "regulation"));
    const QVector<ControlFrame> frames = boardControlFrames(sim.log(), startLift);
    QVERIFY2(frames.size() == ticks + rows.size() - preheatRows + 1, qPrintable(sim.log()));
    QCOMPARE(frames.last().heater * 1000 + frames.last().fan, 0 * 1000 + 100);
    for (int i = 0; i < ticks; ++i)
        QCOMPARE(frames[i].heater * 1000 + frames[i].fan, 100 * 1000 + 30);
    for (int i = preheatRows; i < rows.size(); ++i) {
        QVERIFY(!rows[i].heaterDuty.isEmpty());
        const ControlFrame fromCsv{int(rows[i].heaterDuty.toDouble()),
                                   int(rows[i].fanDuty.toDouble()), rows[i].lift.toInt()};
        QCOMPARE(fromCsv, frames[ticks + i - preheatRows]);
    }

    // The lift figures are the board's steps; the channel without a reading has none.
    QCOMPARE(summaryFigure(summary, "Steps up"), int(sim.count("lift-steps-up")));
    QCOMPARE(summaryFigure(summary, "Steps down"), int(sim.count("lift-steps-down")));
    QCOMPARE(summaryFigure(summary, "Start position"), startLift);
    QCOMPARE(summaryFigure(summary, "End position"), int(sim.count("lift-position")));
    QVERIFY2(summary.contains(QRegularExpression("\\n  CPU1_CHI +– +– +– +– +" +
                                                 QString::number(rows.size()) + "\\n")),
             qPrintable(summary));
}

// 40 °C, then 70 chosen and 开始测试 pressed again during regulation: one record per start
// request, each with its own stage and readings, the second timed from its own request; the
// readings taken while the second pre-heat runs are its pre-heat's. The same log as an older
// panel writes it, without its start-up line and start requests: the same two tests, each
// with its stage inferred (or unknown), never the other's.
void ReportEndToEnd::stageChangedDuringRegulation()
{
    const QString logPath = m_dir.filePath("stage-change.log");
    SimulatedFixture fx(40, 37, 3);
    const QString failure = fx.start();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    QVERIFY(runPanel(logPath, fx.sim, fx.shell, [](PanelOperator &panel, LogCapture &log) {
        if (!panel.startTest(rowOfStage(40)) || !awaitControlSteps(log, 6) ||
            !panel.startTest(rowOfStage(70)))
            return false;
        // The new pre-heat ends at 70 °C; readings go on all the while.
        return QTest::qWaitFor(
                   [&] {
                       const QStringList sensors = log.startingWith("sensor温度:");
                       return !sensors.isEmpty() && sensors.last().mid(9).toInt() >= 70 &&
                              log.countStartingWith("a = ") > 0;
                   },
                   120000) &&
               awaitReadings(log, log.countStartingWith("temps ") + 6);
    }));
    QVERIFY2(fx.sim.stop(), qPrintable(fx.sim.log()));

    const QStringList lines = logLines(logPath);
    const int request = lines.indexOf(QRegularExpression(".* 开始测试 70$"));
    QVERIFY(request > 0);
    const int before = lines.mid(0, request).filter(" temps ").size();
    const int after = lines.mid(request).filter(" temps ").size();

    const ReportRun report = runReport(logPath, m_dir.filePath("stage-change"));
    QVERIFY2(recordWritten(report), qPrintable(report.errors));
    const QStringList tests = testSummaries(report.summary);
    QCOMPARE(tests.size(), 2);
    QVERIFY2(tests[0].contains("\nTest 1 of 2 in this log\n") &&
                 tests[0].contains("\nStage: 40 °C\n"),
             qPrintable(tests[0]));
    QVERIFY2(tests[1].contains("\nStage: 70 °C\n"), qPrintable(tests[1]));
    QCOMPARE(summaryFigure(tests[0], "Readings"), before);
    // The new pre-heat's readings are counted apart from regulation's.
    QVERIFY(summaryFigure(tests[1], "Readings while it ran (not regulation's)") > 0);
    QCOMPARE(summaryFigure(tests[1], "Readings") +
                 summaryFigure(tests[1], "Readings while it ran (not regulation's)"),
             after);
    QVERIFY(summaryFigure(tests[1], "Ticks") >= 2);

    QString header;
    const QVector<CsvRow> second =
        readCsv(m_dir.filePath("stage-change/test-2/readings.csv"), &header);
    QCOMPARE(second.size(), after);
    QVERIFY2(second.first().timeS >= 0 && second.first().timeS < 1, qPrintable(header));

    QVERIFY(header.endsWith(",lift_position,phase"));
    // Polls begin with the start request: each test's pre-heat has readings of its own.
    const int firstRequest = lines.indexOf(QRegularExpression(".* 开始测试 40$"));
    QVERIFY(firstRequest >= 0 && firstRequest < request);
    int firstPreheatEnd = firstRequest;
    for (int i = firstRequest; i < request; ++i)
        for (const char *text : {logtext::tick, logtext::temperatureFrame, logtext::sensor})
            if (messageOf(lines[i]).startsWith(QString::fromUtf8(text)))
                firstPreheatEnd = i;
    const int firstPreheat =
        lines.mid(firstRequest, firstPreheatEnd - firstRequest).filter(" temps ").size();
    const QVector<CsvRow> first =
        readCsv(m_dir.filePath("stage-change/test-1/readings.csv"), &header);
    QVERIFY(first.size() >= firstPreheat + 6);
    for (int i = 0; i < first.size(); ++i)
        QCOMPARE(first[i].phase, QString(i < firstPreheat ? "preheat" : "regulation"));
    // The second pre-heat ends at its last tick, frame or sensor temperature.
    int lastPreheatLine = request;
    for (int i = request; i < lines.size(); ++i)
        for (const char *text : {logtext::tick, logtext::temperatureFrame, logtext::sensor})
            if (messageOf(lines[i]).startsWith(QString::fromUtf8(text)))
                lastPreheatLine = i;
    const int preheat = lines.mid(request, lastPreheatLine - request).filter(" temps ").size();
    QVERIFY2(preheat >= 1 && preheat < after,
             qPrintable(QString("%1 of %2 readings in the pre-heat").arg(preheat).arg(after)));
    for (int i = 0; i < second.size(); ++i)
        QCOMPARE(second[i].phase, QString(i < preheat ? "preheat" : "regulation"));

    const QString olderLog = m_dir.filePath("stage-change-older.log");
    QFile older(olderLog);
    QVERIFY(older.open(QIODevice::WriteOnly));
    for (const QString &line : lines) {
        const QString message = messageOf(line);
        if (!message.startsWith(logtext::panelStart) && !message.startsWith(logtext::startRequest))
            older.write(line.toUtf8() + '\n');
    }
    older.close();
    const ReportRun inferred = runReport(olderLog, m_dir.filePath("stage-change-older"));
    QVERIFY2(recordWritten(inferred), qPrintable(inferred.errors));
    const QStringList olderTests = testSummaries(inferred.summary);
    QCOMPARE(olderTests.size(), 2);
    const QRegularExpression stageLine("\nStage: ([^\n]*)\n");
    const QString firstStage = stageLine.match(olderTests[0]).captured(1);
    const QString secondStage = stageLine.match(olderTests[1]).captured(1);
    QVERIFY2(firstStage == "40 °C (inferred)" || firstStage.startsWith("unknown"),
             qPrintable(olderTests[0]));
    QVERIFY2(secondStage == "70 °C (inferred)" || secondStage.startsWith("unknown"),
             qPrintable(olderTests[1]));
    // The second test begins at its first reading, the first after the request.
    QCOMPARE(summaryFigure(olderTests[0], "Readings"), before);
    QCOMPARE(summaryFigure(olderTests[1], "Readings") +
                 summaryFigure(olderTests[1], "Readings while it ran (not regulation's)"),
             after);
}

void ReportEndToEnd::damagedLineInsideATest_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("a byte not in UTF-8") << "byte";
    QTest::newRow("23 values") << "value";
}

// A line of a real log damaged in the middle of the test: still one test, the line noted by
// its number, every other reading and the pre-heat counted.
void ReportEndToEnd::damagedLineInsideATest()
{
    QFETCH(QString, damage);
    if (m_plainLog.isEmpty()) {
        m_plainLog = m_dir.filePath("plain.log");
        SimulatedFixture fx(20, 66, 2);
        const QString failure = fx.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(runPanel(m_plainLog, fx.sim, fx.shell, [](PanelOperator &panel, LogCapture &log) {
            return panel.startTest(rowOfStage(70)) && awaitReadings(log, 12);
        }));
        QVERIFY2(fx.sim.stop(), qPrintable(fx.sim.log()));
    }
    const ReportRun whole = runReport(m_plainLog, m_dir.filePath("whole-" + damage));
    QVERIFY2(recordWritten(whole), qPrintable(whole.errors));

    QFile file(m_plainLog);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = file.readAll().split('\n');
    QVector<int> readings;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains(" temps "))
            readings << i;
    const int damaged = readings[readings.size() / 2];
    QByteArray &line = lines[damaged];
    if (damage == "byte")
        line[line.lastIndexOf(' ') + 1] = '\xff';
    else
        line.truncate(line.lastIndexOf(' '));
    const QString damagedLog = m_dir.filePath("damaged-" + damage + ".log");
    QFile out(damagedLog);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QVERIFY(out.write(lines.join('\n')) > 0);
    out.close();

    const ReportRun report = runReport(damagedLog, m_dir.filePath("damaged-" + damage));
    QVERIFY2(recordWritten(report), qPrintable(report.errors));
    QCOMPARE(testSummaries(report.summary).size(), 1);
    QVERIFY2(!report.summary.contains(" of 2 in this log"), qPrintable(report.summary));
    QVERIFY2(report.summary.contains(QString("line %1 (").arg(damaged + 1)),
             qPrintable(report.summary));
    QVERIFY2(!report.summary.contains("begins inside a test"), qPrintable(report.summary));
    QCOMPARE(summaryFigure(report.summary, "Readings"), readings.size() - 1);
    QCOMPARE(summaryFigure(report.summary, "Ticks"), summaryFigure(whole.summary, "Ticks"));
    QCOMPARE(summaryFigure(report.summary, "Lines not recognised"),
             summaryFigure(whole.summary, "Lines not recognised") + 1);
}

// A console that stalls for 3 s, then one unplugged for 3 s and plugged in again: both pauses
// in the gaps table, the unplug with its link events, the longest in the summary.
void ReportEndToEnd::consoleStallAndUnplug()
{
    const QString logPath = m_dir.filePath("gaps.log");
    SimulatedFixture fx(20, 66, 2);
    const QString failure = fx.start();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    QVERIFY(runPanel(logPath, fx.sim, fx.shell, [&fx](PanelOperator &panel, LogCapture &log) {
        if (!panel.startTest(rowOfStage(70)) || !awaitReadings(log, 4) || !fx.shell.stall(3000) ||
            !awaitReadings(log, log.countStartingWith("temps ") + 4))
            return false;
        fx.shell.unplug();
        if (!QTest::qWaitFor([&] { return log.countStartingWith("bmc串口断开") == 1; }))
            return false;
        QTest::qWait(3000);
        return fx.shell.plugIn() && panel.connectBmc(fx.shell.linkPath()) &&
               QTest::qWaitFor([&] { return log.countStartingWith("bmc串口打开成功") == 2; }) &&
               awaitReadings(log, log.countStartingWith("temps ") + 4);
    }));
    QVERIFY2(fx.sim.stop(), qPrintable(fx.sim.log()));

    const ReportRun report = runReport(logPath, m_dir.filePath("gaps"));
    QVERIFY2(recordWritten(report), qPrintable(report.errors));
    const QStringList gaps = summaryRows(report.summary, "Gaps between readings");
    QCOMPARE(gaps.size(), 2);
    const QRegularExpression row("^  (\\S+ \\S+) +(\\S+) +([0-9.]+) s +(.*)$");
    const auto stall = row.match(gaps[0]), unplug = row.match(gaps[1]);
    QVERIFY2(stall.hasMatch() && unplug.hasMatch(), qPrintable(gaps.join('\n')));
    QVERIFY2(stall.captured(3).toDouble() >= 2.9 && stall.captured(4) == "–", qPrintable(gaps[0]));
    QVERIFY2(unplug.captured(3).toDouble() >= 3 && unplug.captured(4) == "BMC hung up, BMC opened",
             qPrintable(gaps[1]));
    const QString longest = stall.captured(3).toDouble() > unplug.captured(3).toDouble()
                                ? stall.captured(1)
                                : unplug.captured(1);
    QVERIFY2(report.summary.contains(
                 QRegularExpression("\\n  Longest gap between readings +[0-9.]+ s from " +
                                    QRegularExpression::escape(longest) + "\\n")),
             qPrintable(report.summary));
}

// Two runs of the panel appended to one day's file: two tests, each named by its panel, each
// timed from its own first line, the first ending before the second begins.
void ReportEndToEnd::twoRunsInOneDayFile()
{
    const QString logPath = m_dir.filePath("day.log");
    SimulatedFixture fx(20, 66, 2);
    const QString failure = fx.start();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    for (int run = 0; run < 2; ++run)
        QVERIFY(runPanel(logPath, fx.sim, fx.shell, [](PanelOperator &panel, LogCapture &log) {
            return panel.startTest(rowOfStage(70)) && awaitReadings(log, 5);
        }));
    QVERIFY2(fx.sim.stop(), qPrintable(fx.sim.log()));

    const QStringList lines = logLines(logPath);
    const int secondStart = lines.lastIndexOf(QRegularExpression(".* fixturepanel \\S+$"));
    QVERIFY(secondStart > 0);
    const ReportRun report = runReport(logPath, m_dir.filePath("day"));
    QVERIFY2(recordWritten(report), qPrintable(report.errors));
    const QStringList tests = testSummaries(report.summary);
    QCOMPARE(tests.size(), 2);
    for (const QString &test : tests)
        QVERIFY2(test.contains(QString("\nPanel: fixturepanel %1\n").arg(FIXTUREPANEL_VERSION)) &&
                     test.contains("\nStage: 70 °C\n"),
                 qPrintable(test));
    QCOMPARE(summaryFigure(tests[0], "Readings"),
             lines.mid(0, secondStart).filter(" temps ").size());

    const QRegularExpression span("\\nFrom (\\S+ \\S+) to (\\S+ \\S+) \\([+-]\\d\\d:\\d\\d\\)\\n");
    const auto first = span.match(tests[0]), second = span.match(tests[1]);
    QVERIFY(first.hasMatch() && second.hasMatch());
    QCOMPARE(first.captured(2), lines[secondStart - 1].left(23));
    QCOMPARE(second.captured(1), lines[secondStart].left(23));

    QString header;
    const QVector<CsvRow> rows = readCsv(m_dir.filePath("day/test-2/readings.csv"), &header);
    QVERIFY(!rows.isEmpty());
    QVERIFY2(rows.first().timeS > 0 && rows.first().timeS < 30,
             qPrintable(QString::number(rows.first().timeS)));
}

// A console that stalls 14 s before the panel closes: the silence at the end is a gap of the
// test, held against max_gap (FAIL with built-in criteria that held everything else), a row of
// the gaps table to the test's end, and the end of the chart's data.
void ReportEndToEnd::stallBeforeTheEnd()
{
    const QString logPath = m_dir.filePath("tail.log");
    // 400 s of plant time are 20 s of the clock: readings for a while, then none.
    SimulatedFixture fx(20, 66, 2, {"--stall-after", "400"});
    const QString failure = fx.start();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(runPanel(logPath, fx.sim, fx.shell, [](PanelOperator &panel, LogCapture &log) {
        if (!panel.startTest(1) || !awaitReadings(log, 4))
            return false;
        // The panel closes once 14 s have passed without a reading.
        QElapsedTimer quiet;
        quiet.start();
        int readings = log.countStartingWith("temps ");
        return QTest::qWaitFor(
            [&] {
                if (log.countStartingWith("temps ") != readings) {
                    readings = log.countStartingWith("temps ");
                    quiet.restart();
                }
                return quiet.elapsed() >= 14000;
            },
            90000);
    }));
    QVERIFY2(fx.sim.stop(), qPrintable(fx.sim.log()));

    const QString lenient = m_dir.filePath("tail.ini");
    QVERIFY(writeFile(lenient, "band = 20\ncontrol_share = 0\nchannel_share = 0\nmax_above = 200\n"
                               "heaters_off = 10\n"));
    const ReportRun report = runReport(logPath, m_dir.filePath("tail"), {"--criteria", lenient});
    QVERIFY2(recordWritten(report), qPrintable(report.summary + report.errors));
    QVERIFY2(report.exitCode == 3 &&
                 report.summary.contains("\nFAIL: 1 test of 1 failed the criteria: test 1 "
                                         "(max_gap)\n"),
             qPrintable(report.summary));
    QVERIFY2(report.summary.contains(QRegularExpression(
                 "\\n  Longest time without a reading +max_gap +at most 10\\.0 s +1[2-5]\\.\\d+ s "
                 "from \\S+ \\S+ to the test's end +NO\\n")),
             qPrintable(report.summary));
    const QStringList gaps = summaryRows(report.summary, "Gaps between readings");
    QVERIFY2(!gaps.isEmpty() && gaps.last().contains(" s (to the test's end)"),
             qPrintable(gaps.join('\n')));
    const QJsonObject summary =
        QJsonDocument::fromJson(readFile(m_dir.filePath("tail/summary.json"))).object();
    const QJsonObject end = summary.value("end").toObject();
    const QJsonObject tail = summary.value("gaps").toArray().last().toObject();
    QCOMPARE(tail.value("place").toString(), QString("after_last_reading"));
    QCOMPARE(end.value("by").toString(), QString("panel_closed"));
    // The data reach the close: the tail ends where the test does.
    QVERIFY(std::abs(tail.value("start_s").toDouble() + tail.value("seconds").toDouble() -
                     end.value("time_s").toDouble()) < 1e-6);
    QVERIFY(tail.value("seconds").toDouble() >= 12);
}

// The window closed three ticks into the pre-heat: nothing to judge, so INCOMPLETE (exit 3),
// not FAIL, and the record says why.
void ReportEndToEnd::closedInThePreheat()
{
    const QString logPath = m_dir.filePath("preheat.log");
    SimulatedFixture fx(1, 30, 5);
    const QString failure = fx.start();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(runPanel(logPath, fx.sim, fx.shell, [](PanelOperator &panel, LogCapture &log) {
        return panel.startTest(1) &&
               QTest::qWaitFor([&] { return log.countStartingWith("a = ") >= 3; }, 30000) &&
               log.countStartingWith("temps ") == 0;
    }));
    QVERIFY2(fx.sim.stop(), qPrintable(fx.sim.log()));

    const ReportRun report = runReport(logPath, m_dir.filePath("preheat"));
    QVERIFY2(recordWritten(report), qPrintable(report.summary + report.errors));
    QVERIFY2(report.exitCode == 3 && report.summary.contains("\nVerdict: INCOMPLETE\n") &&
                 report.summary.contains("\n  The test ended in the pre-heat: no reading in "
                                         "regulation. Not judged: it could not be.\n") &&
                 report.summary.contains("\nINCOMPLETE: 1 test of 1 ended before it could be "
                                         "judged: test 1 (the test ended in the pre-heat: no "
                                         "reading in regulation)\n") &&
                 !report.summary.contains("\nFAIL"),
             qPrintable(report.summary));
    const QJsonObject summary =
        QJsonDocument::fromJson(readFile(m_dir.filePath("preheat/summary.json"))).object();
    QCOMPARE(summary.value("verdict").toString(), QString("INCOMPLETE"));
    QVERIFY(summary.value("regulation_start").isNull());
    QVERIFY(summary.value("preheat").toObject().value("ticks").toInt() >= 3);
    QVERIFY(summary.value("gaps").toArray().isEmpty());
}

namespace {

// The log with one channel's values changed on every reading of the test: lowered by `by` °C
// (a weak heater), or held at `by` °C when `stuck` (a sensor that no longer follows).
QByteArray withChannel(const QByteArray &log, int channel, int by, bool stuck)
{
    QList<QByteArray> lines = log.split('\n');
    for (QByteArray &line : lines) {
        const int at = line.indexOf(" temps ");
        if (at < 0)
            continue;
        QList<QByteArray> values = line.mid(at + 7).split(' ');
        if (values.size() != 24 || values[channel] == "nan")
            continue;
        values[channel] = QByteArray::number(stuck ? by : values[channel].toInt() - by);
        line = line.left(at + 7) + values.join(' ');
    }
    return lines.join('\n');
}

} // namespace

void ReportEndToEnd::builtInCriteriaJudgeEveryChannel_data()
{
    QTest::addColumn<int>("stageIndex");
    QTest::addColumn<int>("startTemperature");
    QTest::addColumn<int>("lift");
    // The plant in real time, started near the stage: the record of a short test holds the
    // approach as the built-in criteria judge it.
    QTest::newRow("40 °C") << 0 << 40 << 5;
    QTest::newRow("70 °C") << 1 << 69 << 2;
}

// A healthy simulated test passes the built-in criteria; the same log with one channel weak,
// stuck or far off fails them on that channel.
void ReportEndToEnd::builtInCriteriaJudgeEveryChannel()
{
    QFETCH(int, stageIndex);
    QFETCH(int, startTemperature);
    QFETCH(int, lift);
    const QString name = QString("healthy-%1").arg(stageIndex);
    const QString logPath = m_dir.filePath(name + ".log");
    SimulatedFixture fx(1, startTemperature, lift);
    const QString failure = fx.start();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(runPanel(logPath, fx.sim, fx.shell, [&](PanelOperator &panel, LogCapture &log) {
        return panel.startTest(stageIndex) && awaitReadings(log, 80, 120000);
    }));
    QVERIFY2(fx.sim.stop(), qPrintable(fx.sim.log()));

    const ReportRun healthy = runReport(logPath, m_dir.filePath(name));
    QVERIFY2(recordWritten(healthy), qPrintable(healthy.summary + healthy.errors));
    qInfo("%s", qPrintable(healthy.summary));
    QVERIFY2(healthy.exitCode == 0 && healthy.summary.contains("\nVerdict: PASS\n"),
             qPrintable(healthy.summary));

    const QByteArray log = readFile(logPath);
    struct Fault
    {
        const char *what;
        int channel;
        int by;
        bool stuck;
    };
    for (const Fault &fault : {Fault{"weak", 5, 6, false}, Fault{"stuck", 9, 25, true},
                               Fault{"far off", 20, -7, false}}) {
        const QString faulty = m_dir.filePath(name + "-" + fault.what + ".log");
        QVERIFY(writeFile(faulty, withChannel(log, fault.channel, fault.by, fault.stuck)));
        const ReportRun run = runReport(faulty, m_dir.filePath(name + "-" + fault.what));
        QVERIFY2(recordWritten(run), qPrintable(run.summary + run.errors));
        QVERIFY2(run.exitCode == 3 && run.summary.contains("\nVerdict: FAIL\n") &&
                     run.summary.contains(QRegularExpression(
                         "\\nFAIL: 1 test of 1 failed the criteria: test 1 \\([^)]*channel_share")),
                 qPrintable(fault.what + run.summary));
    }
}

int main(int argc, char **argv)
{
    // What the record-keeping command sets. Qt reads it once, when it formats its first
    // message; then it goes again, so that the simulator, a child, keeps its own pattern.
    qputenv("QT_MESSAGE_PATTERN", messagePattern);
    qFormatLogMessage(QtDebugMsg, QMessageLogContext(), QString());
    qunsetenv("QT_MESSAGE_PATTERN");
    QApplication app(argc, argv);
    ReportEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_report_e2e.moc"
