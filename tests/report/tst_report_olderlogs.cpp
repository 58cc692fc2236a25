// Logs of earlier panels stay readable: a line in an older form of a text reads as the same line
// in today's form, and a log that the panel of release 1.1 wrote against the simulator (a 70 °C
// test of 40 readings, kept in fixtures/) gives the figures it gave when it was made.

#include "criteria.h"
#include "logline.h"
#include "logreader.h"
#include "logtexts.h"
#include "stageinference.h"
#include "summary.h"
#include "verdict.h"

#include <QtTest>
#include <cmath>

namespace {

const logtext::OlderForms renamed = {
    {logtext::tick, "tick "},
    {logtext::crcError, "CRC error"},
    {logtext::noReading, "no reading for "},
    {logtext::duty, "heater = "},
};

QString text(const TextSpan &span)
{
    return QString::fromUtf8(span.data, span.size);
}

LogLine parsed(const QByteArray &line, logtext::OlderForms olderForms)
{
    return parseLogLine(line.constData(), line.size(), olderForms);
}

const char previousRelease[] = FIXTURES_DIR "/panel-1.1-70.log";

} // namespace

Q_DECLARE_METATYPE(PanelLine)

class ReportOlderLogs : public QObject
{
    Q_OBJECT

private slots:
    void olderFormReadsAsToday_data();
    void olderFormReadsAsToday();
    void todaysFormStillReads();
    void previousReleaseRecord();
    void previousReleaseFigures();
};

void ReportOlderLogs::olderFormReadsAsToday_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<PanelLine>("kind");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");

    QTest::newRow("tick") << QByteArray("tick 3") << PanelLine::Tick << 3 << ""
                          << "";
    QTest::newRow("whole line") << QByteArray("CRC error") << PanelLine::CrcError << 0 << ""
                                << "";
    QTest::newRow("what follows the text") << QByteArray("no reading for 10 s: heaters off")
                                           << PanelLine::NoReading << 0 << "10 s: heaters off"
                                           << "";
    QTest::newRow("duties") << QByteArray("heater = 5.5 fanDuty = 35") << PanelLine::Duties << 0
                            << "5.5"
                            << "35";
    QTest::newRow("stamped") << QByteArray("2026-12-20 09:00:00.000  12.500 tick 7")
                             << PanelLine::Tick << 7 << ""
                             << "";
    // An older form is read as the text it became, so what does not parse as that is still
    // no line of the panel's.
    QTest::newRow("older form, bad value")
        << QByteArray("tick x") << PanelLine::Malformed << 0 << ""
        << "";
}

void ReportOlderLogs::olderFormReadsAsToday()
{
    QFETCH(QByteArray, line);
    QFETCH(PanelLine, kind);
    QFETCH(int, number);
    QFETCH(QString, first);
    QFETCH(QString, second);

    const LogLine read = parsed(line, renamed);
    QCOMPARE(read.kind, kind);
    QCOMPARE(read.number, number);
    QCOMPARE(text(read.first), first);
    QCOMPARE(text(read.second), second);
    // The message stays as the log wrote it, after the timestamps.
    const int stamps = line.startsWith("2026") ? line.indexOf("tick") : 0;
    QCOMPARE(text(read.message), QString::fromUtf8(line.mid(stamps)));
    // Without the older forms it is no line of the panel's.
    QCOMPARE(parsed(line, {}).kind, PanelLine::Foreign);
}

void ReportOlderLogs::todaysFormStillReads()
{
    const LogLine tick = parsed("a = 4", renamed);
    QCOMPARE(tick.kind, PanelLine::Tick);
    QCOMPARE(tick.number, 4);
    const LogLine duties = parsed("duty = 1.5 fanDuty = 20", renamed);
    QCOMPARE(duties.kind, PanelLine::Duties);
    QCOMPARE(text(duties.first), QString("1.5"));
}

void ReportOlderLogs::previousReleaseRecord()
{
    const LogReadResult read = readLog(previousRelease);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    QCOMPARE(read.tests.size(), 1);
    const TestRecord &test = read.tests.first();
    QCOMPARE(test.panelVersion, QString("1.1"));
    QVERIFY(test.startRequested);
    QCOMPARE(test.stage, 70);
    QVERIFY(!test.stageInferred);
    QVERIFY(test.bootClock);
    QCOMPARE(test.span.firstLine, 1);
    QCOMPARE(test.span.lastLine, 139);
    // A line of Qt's own, not the panel's.
    QCOMPARE(test.unrecognisedLines, 1);

    QCOMPARE(test.preheat.ticks, 3);
    QCOMPARE(test.preheat.firstSensor, 65);
    QCOMPARE(test.preheat.lastSensor, 70);
    QCOMPARE(test.preheat.crcErrors, 0);
    QCOMPARE(test.links.bmcOpened, 1);
    QCOMPARE(test.links.cpldOpened, 1);
    QCOMPARE(test.links.bmcHangUps + test.links.cpldHangUps, 0);

    QCOMPARE(test.readings.size(), 40);
    const Reading &first = test.readings.first();
    const float firstTemps[] = {76, 75, 76, 76, 77, 75, 77, 75, 76,  76, 76, 76,
                                76, 76, 75, 75, 76, 75, 76, 76, NAN, 76, 77, 76};
    for (int channel = 0; channel < recordChannelCount; ++channel) {
        if (std::isnan(firstTemps[channel]))
            QVERIFY(std::isnan(first.temps[channel]));
        else
            QCOMPARE(first.temps[channel], firstTemps[channel]);
    }
    QCOMPARE(first.heaterDuty, QString("0"));
    QCOMPARE(first.fanDuty, QString("100"));
    QCOMPARE(first.liftPosition, QString("1"));
    const Reading &last = test.readings.last();
    QCOMPARE(last.heaterDuty, QString("6.915"));
    QCOMPARE(last.fanDuty, QString("16.25"));
    QCOMPARE(last.liftPosition, QString("0"));
    for (const Reading &r : test.readings) {
        QVERIFY(std::isnan(r.temps[20]));
        QVERIFY(!r.heaterDuty.isEmpty() && !r.fanDuty.isEmpty() && !r.liftPosition.isEmpty());
    }

    QCOMPARE(test.lift.startPosition, 2);
    QCOMPARE(test.lift.endPosition, 0);
    QCOMPARE(test.lift.stepsUp, 9);
    QCOMPARE(test.lift.stepsDown, 11);
    QCOMPARE(test.lift.stepsRefused, 23);
    QCOMPARE(test.lift.stepsRefusedLinkDown, 0);
    QVERIFY(test.gaps.isEmpty());
    QVERIFY(test.heatersOff.isEmpty());
    QVERIFY(std::any_of(test.events.begin(), test.events.end(),
                        [](const TestEvent &e) { return e.kind == TestEventKind::SafeStop; }));

    // Its control steps tell its stage as the start request does.
    const InferredStage inferred = inferStage(test);
    QVERIFY(!inferred.conflict);
    QCOMPARE(inferred.stage, 70);
}

void ReportOlderLogs::previousReleaseFigures()
{
    const LogReadResult read = readLog(previousRelease);
    QCOMPARE(read.tests.size(), 1);
    const TestRecord &test = read.tests.first();
    const RegulationFigures figures = summariseRegulation(test);
    QCOMPARE(figures.readings, 40);
    QCOMPARE(figures.skipped, 0);
    QCOMPARE(QString::number(figures.controlMean, 'f', 1), QString("70.2"));
    QCOMPARE(QString::number(figures.shareWithinBand * 100, 'f', 1), QString("77.5"));
    QCOMPARE(figures.highestValue, 77.0);
    QCOMPARE(figures.highestChannel, 4);

    const Verdict verdict = judgeTest(test, figures, Criteria());
    QVERIFY(!verdict.passed);
    // The default criteria judge every channel too, and 40 readings of a short run hold neither
    // share.
    QCOMPARE(verdict.failed(), (QStringList{"control_share", "channel_share"}));
    const auto readings =
        std::find_if(verdict.criteria.begin(), verdict.criteria.end(),
                     [](const CriterionResult &c) { return c.key == "readings"; });
    QVERIFY(readings != verdict.criteria.end());
    QVERIFY(readings->held);
    QCOMPARE(readings->figure, QString("40"));
}

QTEST_GUILESS_MAIN(ReportOlderLogs)
#include "tst_report_olderlogs.moc"
