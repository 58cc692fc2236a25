// The PDF report read back with poppler's tools: the heading (log file, first and last
// timestamp, stage and whether it was inferred), every summary table row by row, A4 pages and
// the chart embedded.

#include "pdfreport.h"
#include "pdftext.h"

#include <QtTest>

namespace {

// Includes milliseconds, so the fixture's times parse to exactly the values that the heading rows
// expect back, such as 08:00:01.123.
const QString timeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");

// The base record that each test copies or passes on. Fields not set here keep the defaults of
// TestRecord, and the cases change just what they are about.
TestRecord headedTest()
{
    TestRecord test;
    test.logPath = "/var/log/fixture/2026-12-20.log";
    test.firstTime = QDateTime::fromString("2026-12-20 08:00:01.123", timeFormat);
    test.lastTime = QDateTime::fromString("2026-12-20 11:59:58.007", timeFormat);
    test.stage = 70;
    return test;
}

// Its 800 x 500 pixels differ from the 640 x 120 of the channels image, so the two can be told
// apart by size in the list of embedded images.
QImage chartStandIn()
{
    QImage image(800, 500, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

// Small enough to fit under the tables: a page of its own is the report's choice.
QImage channelsStandIn()
{
    QImage image(640, 120, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    return image;
}

// The summary as the tool lays it out, with figures that appear nowhere else on the page.
QVector<SummaryTable> summaryStandIn()
{
    SummaryTable preheat{"Pre-heat", {"figure", "value"}, {}};
    preheat.rows << QStringList{"ticks", "612"} << QStringList{"first sensor temperature", "25 °C"}
                 << QStringList{"last sensor temperature", "70 °C"}
                 << QStringList{"CRC errors", "3"} << QStringList{"duration", "10 min 12 s"};

    SummaryTable channels{
        "Channels", {"channel", "min", "mean", "max", "std dev", "without value"}, {}};
    channels.note = "Readings are whole degrees.";
    // Two groups of twelve channels, long enough to push the tables past one page. For i = 13 the
    // row is CPU1_CHB, 73, 70.23, 93, 0.63, 91.
    for (int i = 0; i < 24; ++i)
        channels.rows << QStringList{QString("CPU%1_CH%2").arg(i / 12).arg(QChar('A' + i % 12)),
                                     QString::number(60 + i),
                                     QString("70.%1").arg(10 + i),
                                     QString::number(80 + i),
                                     QString("0.%1").arg(50 + i),
                                     QString::number(i * 7)};

    SummaryTable control{
        "Control temperature (mean of CPU0_CHA … CPU0_CHF)", {"figure", "value"}, {}};
    control.rows << QStringList{"mean", "69.87 °C"}
                 << QStringList{"within ±2 °C of 70 °C", "97.3 %"}
                 << QStringList{"longest time outside", "41.5 s"};

    // A table without a header or note, for which the header check is skipped. The angle brackets
    // and ampersand must come back literally; a renderer that took cell text as markup would lose
    // them.
    SummaryTable odd{"Lines it did not recognise", {}, {}};
    odd.rows << QStringList{"count", "4 (<QIODevice> & others)"};
    return {preheat, channels, control, odd};
}

// A substring match within one line: text before or after the expected words is accepted, but
// words spread over two lines are not found.
bool hasLine(const QStringList &lines, const QString &expected)
{
    for (const QString &line : lines)
        if (line.contains(expected))
            return true;
    return false;
}

// Brings the extracted text into the form that row.join(' ') gives, so padding between columns
// doesn't matter. Trimming also removes the form feed that precedes the first line of a following
// page.
QStringList normalisedLines(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split('\n'))
        lines << oneBlankApart(line).trimmed();
    return lines;
}

} // namespace

// Lets a TestRecord be a column of the data table; it has to stand at global scope, ahead of the
// addColumn and QFETCH calls that use the type.
Q_DECLARE_METATYPE(TestRecord)

class ReportPdf : public QObject
{
    Q_OBJECT

private slots:
    void heading_data();
    void heading();
    void tablesPagesAndChart();
    void channelsOnAPageOfTheirOwn();
    void unwritablePath();
    void everyPageHeadedAndNumbered();

private:
    // Shared by all the test functions and deleted with the test object. Each report gets a file
    // name of its own here, so no test reads back the PDF of another.
    QTemporaryDir m_dir;
};

// Each string in "present" must lie within one line of the report, while those in "absent" are
// looked for in the whole text.
void ReportPdf::heading_data()
{
    QTest::addColumn<TestRecord>("test");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    QTest::newRow("stage given") << headedTest()
                                 << QStringList{"Log file /var/log/fixture/2026-12-20.log",
                                                "First timestamp 2026-12-20 08:00:01.123",
                                                "Last timestamp 2026-12-20 11:59:58.007",
                                                "Stage 70 °C"}
                                 << QStringList{"inferred", "in this log"};

    TestRecord inferred = headedTest();
    inferred.stage = 40;
    inferred.stageInferred = true;
    QTest::newRow("stage inferred")
        << inferred << QStringList{"Stage 40 °C (inferred)"} << QStringList{"70 °C"};

    // Stage 0 prints as unknown even with the inferred flag set. Looking for "°C" anywhere works
    // because heading() passes no tables, whose cells would contain it.
    TestRecord unknown = headedTest();
    unknown.stage = 0;
    unknown.stageInferred = true;
    QTest::newRow("stage unknown") << unknown << QStringList{"Stage unknown"} << QStringList{"°C"};

    // Null times must be spelled out as missing. The absent text includes the hour because the
    // date alone also occurs in the log's file name.
    TestRecord bare = headedTest();
    bare.firstTime = QDateTime();
    bare.lastTime = QDateTime();
    QTest::newRow("no timestamps") << bare
                                   << QStringList{"First timestamp none (no timestamps)",
                                                  "Last timestamp none (no timestamps)"}
                                   << QStringList{"2026-12-20 08:00"};

    TestRecord second = headedTest();
    second.number = 2;
    second.testsInLog = 3;
    QTest::newRow("second of three tests")
        << second << QStringList{"Test 2 of 3 in this log"} << QStringList{};

    TestRecord noted = headedTest();
    noted.notes << "The last line is cut off: the test was still running."
                << "2 lines are not UTF-8."
                << "7 foreign lines between the panel's.";
    QTest::newRow("notes") << noted
                           << QStringList{"Notes",
                                          "The last line is cut off: the test was still running.",
                                          "2 lines are not UTF-8.",
                                          "7 foreign lines between the panel's."}
                           << QStringList{};
}

void ReportPdf::heading()
{
    QFETCH(TestRecord, test);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);

    // The row's name becomes the file name, as in "stage given.pdf", so row names must be unique
    // and valid as file names.
    const QString path = m_dir.filePath(QString(QTest::currentDataTag()) + ".pdf");
    QVERIFY(writePdfReport(test, {}, chartStandIn(), QImage(), path));
    const PdfReadBack pdf = readPdf(path);
    QVERIFY2(pdf.error.isEmpty(), qPrintable(pdf.error));

    const QStringList lines = normalisedLines(pdf.text);
    for (const QString &expected : present)
        QVERIFY2(hasLine(lines, expected), qPrintable("missing: " + expected + "\n" + pdf.text));
    for (const QString &unexpected : absent)
        QVERIFY2(!pdf.text.contains(unexpected), qPrintable("unexpected: " + unexpected));
}

void ReportPdf::tablesPagesAndChart()
{
    const QString path = m_dir.filePath("tables.pdf");
    const QVector<SummaryTable> tables = summaryStandIn();
    QVERIFY(writePdfReport(headedTest(), tables, chartStandIn(), QImage(), path));
    const PdfReadBack pdf = readPdf(path);
    QVERIFY2(pdf.error.isEmpty(), qPrintable(pdf.error));

    // Each row on a line of its own, its cells in order, also across a page break.
    const QStringList lines = normalisedLines(pdf.text);
    for (const SummaryTable &table : tables) {
        QVERIFY2(hasLine(lines, table.title), qPrintable(table.title));
        if (!table.note.isEmpty())
            QVERIFY2(hasLine(lines, table.note), qPrintable(table.note));
        // A header or row counts as found when its cells, joined by single blanks, stand in order
        // on one line, for example "CRC errors 3".
        if (!table.header.isEmpty())
            QVERIFY2(hasLine(lines, table.header.join(' ')), qPrintable(table.header.join(' ')));
        for (const QStringList &row : table.rows)
            QVERIFY2(hasLine(lines, row.join(' ')), qPrintable(row.join(' ') + "\n" + pdf.text));
    }

    // Reads the page count from pdfinfo's output: the part after the colon is trimmed and
    // converted. At least two pages are required, so that the rows above really were checked
    // across a page break.
    const QStringList pages = pdf.info.filter(QRegularExpression("^Pages:"));
    QCOMPARE(pages.size(), 1);
    QVERIFY2(pages[0].section(':', 1).trimmed().toInt() >= 2, qPrintable(pages[0]));
    QVERIFY2(hasLine(pdf.info, "(A4)"), qPrintable(pdf.info.join('\n')));

    // The chart travels as the image it was given, not a rescaled copy.
    QCOMPARE(pdf.images.size(), 1);
    // The listing is padded into columns, so the blanks are collapsed before splitting; index 3 is
    // the width and 4 the height. A missing column yields an empty string and fails the
    // comparison.
    const QStringList columns = pdf.images[0].simplified().split(' ');
    QCOMPARE(columns.value(3), QString("800"));
    QCOMPARE(columns.value(4), QString("500"));
}

void ReportPdf::channelsOnAPageOfTheirOwn()
{
    const QString path = m_dir.filePath("channels.pdf");
    const QVector<SummaryTable> tables = summaryStandIn();
    QVERIFY(writePdfReport(headedTest(), tables, chartStandIn(), channelsStandIn(), path));
    const PdfReadBack pdf = readPdf(path);
    QVERIFY2(pdf.error.isEmpty(), qPrintable(pdf.error));

    // pdfimages -list: page, number, type, width, height, ...
    QCOMPARE(pdf.images.size(), 2);
    const QStringList chart = pdf.images[0].simplified().split(' ');
    const QStringList channels = pdf.images[1].simplified().split(' ');
    // The parentheses around the list keep the macro from taking its comma as an argument
    // separator.
    QCOMPARE(chart.mid(3, 2), (QStringList{"800", "500"}));
    QCOMPARE(channels.mid(3, 2), (QStringList{"640", "120"}));
    QCOMPARE(chart.value(0), QString("1"));

    // The last page, after every table, holds the channels and nothing else but its header
    // and number.
    const QStringList pages = pdf.text.split('\f', Qt::SkipEmptyParts);
    // The listing numbers pages from 1, hence the page - 1 below. Equality with the page count
    // puts the channels image on the last page.
    const int page = channels.value(0).toInt();
    QCOMPARE(page, pages.size());
    const QString alone = pages[page - 1].simplified();
    // One arg() call fills both %1 markers, giving "page 3 of 3" on a third page. Without
    // PageFacts the header shows the file name from logPath and no unit or operator.
    QCOMPARE(alone, QString("Test 1 of 2026-12-20.log page %1 of %1").arg(page));
    const QString before = pages.mid(0, page - 1).join('\n');
    for (const SummaryTable &table : tables)
        QVERIFY2(before.contains(table.title), qPrintable(table.title));
}

// The parent folder does not exist, so the write must report failure through its return value and
// leave no file behind.
void ReportPdf::unwritablePath()
{
    const QString path = m_dir.filePath("no-such-folder/report.pdf");
    QVERIFY(!writePdfReport(headedTest(), summaryStandIn(), chartStandIn(), QImage(), path));
    QVERIFY(!QFile::exists(path));
}

// Each page names the test, the log, the unit and the operator, and its number of all.
void ReportPdf::everyPageHeadedAndNumbered()
{
    const QString path = m_dir.filePath("headed.pdf");
    TestRecord test = headedTest();
    test.number = 2;
    test.testsInLog = 2;
    // The log name here differs from the one in logPath by its ".gz", which shows that the header
    // takes the name from these facts when they are given.
    const PageFacts facts{"2026-12-20.log.gz", "board 17", "li.wei", {{"Log's SHA-256", "ab12"}}};
    QVERIFY(writePdfReport(test, summaryStandIn(), chartStandIn(), channelsStandIn(), path, facts));
    const PdfReadBack pdf = readPdf(path);
    QVERIFY2(pdf.error.isEmpty(), qPrintable(pdf.error));
    const QStringList pages = pdf.text.split('\f', Qt::SkipEmptyParts);
    // The tables need two pages or more and the channels image takes another, so the loop covers
    // first, middle and last pages.
    QVERIFY(pages.size() >= 3);
    for (int i = 0; i < pages.size(); ++i) {
        const QString text = oneBlankApart(pages[i]);
        QVERIFY2(text.contains("Test 2 of 2026-12-20.log.gz"), qPrintable(text));
        QVERIFY2(text.contains("Unit board 17 Operator li.wei"), qPrintable(text));
        QVERIFY2(text.contains(QString("page %1 of %2").arg(i + 1).arg(pages.size())),
                 qPrintable(text));
    }
    // The additional label and value pair is looked for on the first page, printed side by side on
    // one line.
    QVERIFY(hasLine(normalisedLines(pages[0]), "Log's SHA-256 ab12"));
}

// Drawing text with Qt's fonts needs a GUI application object, which this macro creates before
// running the tests.
QTEST_MAIN(ReportPdf)
#include "tst_reportrender_pdf.moc"
