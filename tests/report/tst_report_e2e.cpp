// A real record: the panel against the fixture simulator, its log kept the way the test floor
// keeps it (QT_MESSAGE_PATTERN with timestamps, appended to a file), then fixturereport on
// that log. The CSV is held against what the simulator sent and received: its rows against the
// dumps the console printed, its duties and lift positions against the control frames and
// lift steps the board took.

#include "logcapture.h"
#include "mainwindow.h"
#include "motorinifile.h"
#include "paneloperator.h"
#include "simulatorprocess.h"
#include "simulatorshell.h"
#include "wirebytes.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

const char messagePattern[] = "%{time yyyy-MM-dd hh:mm:ss.zzz} %{message}";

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
    QString reading; // the 24 channels as the "temps" line lists them
    double timeS = 0;
    QString heaterDuty, fanDuty, lift;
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
        QStringList channels = fields.mid(2, 24);
        for (QString &c : channels)
            if (c.isEmpty())
                c = "nan";
        row.reading = channels.join(' ');
        row.timeS = fields.value(1).toDouble();
        row.heaterDuty = fields.value(26);
        row.fanDuty = fields.value(27);
        row.lift = fields.value(28);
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

} // namespace

class ReportEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void recordsTheTest_data();
    void recordsTheTest();
};

void ReportEndToEnd::recordsTheTest_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<int>("stageIndex");
    QTest::addColumn<int>("startTemperature");
    QTest::addColumn<int>("startLift");

    // Started a little below the stage, so that the pre-heat takes a few ticks and steps the
    // lift down.
    QTest::newRow("40 °C") << 40 << 0 << 37 << 3;
    QTest::newRow("70 °C") << 70 << 1 << 66 << 2;
}

void ReportEndToEnd::recordsTheTest()
{
    QFETCH(int, stage);
    QFETCH(int, stageIndex);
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
        QVERIFY(panel.startTest(stageIndex));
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

    QProcess report;
    report.start(FIXTUREREPORT_PATH, {"--out", dir.filePath("record"), logPath});
    QVERIFY(report.waitForFinished(60000));
    const QString summary = QString::fromUtf8(report.readAllStandardOutput());
    QVERIFY2(report.exitCode() == 0, qPrintable(report.readAllStandardError()));
    QVERIFY2(summary.contains(QString("Stage: %1 °C (inferred)").arg(stage)), qPrintable(summary));

    QString header;
    const QVector<CsvRow> rows = readCsv(dir.filePath("record/readings.csv"), &header);
    QVERIFY(header.startsWith("reading,time_s,CPU0_CHA,"));
    QVERIFY(rows.size() >= readings);

    // Each row is the dump that the console's ipmitool printed, in order; at most the one
    // answering the last poll was still on its way when the panel closed.
    const QStringList dumps = shell.printedDumps();
    QVERIFY2(dumps.size() >= rows.size() && dumps.size() <= rows.size() + 1,
             qPrintable(QString("%1 dumps, %2 rows").arg(dumps.size()).arg(rows.size())));
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(rows[i].reading, wire::readingTextOfDump(dumps[i]));
    for (int i = 1; i < rows.size(); ++i)
        QVERIFY(rows[i].timeS > rows[i - 1].timeS);

    // The board took a control frame for every pre-heat tick, then one for every row, with
    // the row's duties (as their integer part) and the row's lift position.
    const int ticks = summaryFigure(summary, "Ticks");
    QVERIFY2(ticks >= 1, qPrintable(summary));
    QCOMPARE(sim.count("request-frames-accepted"), ticks);
    const QVector<ControlFrame> frames = boardControlFrames(sim.log(), startLift);
    QVERIFY2(frames.size() == ticks + rows.size(), qPrintable(sim.log()));
    for (int i = 0; i < ticks; ++i)
        QCOMPARE(frames[i].heater * 1000 + frames[i].fan, 100 * 1000 + 30);
    for (int i = 0; i < rows.size(); ++i) {
        QVERIFY(!rows[i].heaterDuty.isEmpty());
        const ControlFrame fromCsv{int(rows[i].heaterDuty.toDouble()),
                                   int(rows[i].fanDuty.toDouble()), rows[i].lift.toInt()};
        QCOMPARE(fromCsv, frames[ticks + i]);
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
