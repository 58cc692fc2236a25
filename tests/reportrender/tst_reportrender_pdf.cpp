// The PDF report read back with poppler's tools: the heading (log file, first and last
// timestamp, stage and whether it was inferred), every summary table row by row, A4 pages and
// the chart embedded.

#include "chartimage.h"
#include "pdfreport.h"
#include "pdftext.h"
#include "provenance.h"

#include <QtTest>

namespace {

// The literals parsed with this pattern must carry all three millisecond digits; text that does
// not fit it gives an invalid QDateTime, which the report prints as "none (no timestamps)".
const QString timeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");

// The tests take this record as it is or copy it and change the fields they are about. The test's
// number and the count of tests in the log keep their defaults, which the page header prints as
// "Test 1 of 2026-12-20.log" and for which the heading says nothing of "in this log".
TestRecord headedTest()
{
    TestRecord test;
    test.logPath = "/var/log/fixture/2026-12-20.log";
    test.firstTime = QDateTime::fromString("2026-12-20 08:00:01.123", timeFormat);
    test.lastTime = QDateTime::fromString("2026-12-20 11:59:58.007", timeFormat);
    test.stage = 70;
    return test;
}

QImage chartStandIn()
{
    // The size is read back: tablesPagesAndChart and channelsOnAPageOfTheirOwn expect 800 by 500
    // in the list of embedded images, so a change here has to be made there too.
    QImage image(800, 500, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

// Small enough to fit under the tables: a page of its own is the report's choice.
QImage channelsStandIn()
{
    // The size differs from the chart's 800 by 500, so the two images can be told apart in the
    // list read back from the PDF.
    QImage image(640, 120, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    return image;
}

// The summary as the tool lays it out, with figures that appear nowhere else on the page.
QVector<SummaryTable> summaryStandIn()
{
    // The tests look for a row as its cells joined by one blank, such as "ticks 612", so a cell
    // must not hold two blanks in a row or a line break.
    SummaryTable preheat{"Pre-heat", {"figure", "value"}, {}};
    preheat.rows << QStringList{"ticks", "612"} << QStringList{"first sensor temperature", "25 °C"}
                 << QStringList{"last sensor temperature", "70 °C"}
                 << QStringList{"CRC errors", "3"} << QStringList{"duration", "10 min 12 s"};

    SummaryTable channels{
        "Channels", {"channel", "min", "mean", "max", "std dev", "without value"}, {}};
    channels.note = "Readings are whole degrees.";
    // Twelve channels for each of two CPUs: i = 0 gives CPU0_CHA, i = 13 gives CPU1_CHB with 73,
    // 70.23, 93, 0.63 and 91, and i = 23 gives CPU1_CHL. Since the figures move with i, a cell
    // printed in the wrong row makes the search for that row fail.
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

    // The one table without a header, so the header check is skipped for it. Its row holds
    // characters that mean something in HTML: if they were taken as markup, "<QIODevice>" would
    // vanish from the page and the row would not be found.
    SummaryTable odd{"Lines it did not recognise", {}, {}};
    odd.rows << QStringList{"count", "4 (<QIODevice> & others)"};
    return {preheat, channels, control, odd};
}

// A line matches when it contains the expected text, whatever stands before or after it. Text
// broken over two lines is not found, which is what the tests for unwrapped rows and digests rely
// on. An empty expected text would match any line, so callers leave out empty notes and headers
// first.
bool hasLine(const QStringList &lines, const QString &expected)
{
    for (const QString &line : lines)
        if (line.contains(expected))
            return true;
    return false;
}

QStringList normalisedLines(const QString &text)
{
    // Columns of a table come out of the PDF with runs of blanks between them; with one blank
    // left, a row equals its cells joined by ' '. The trimming also takes off the form feed that
    // starts a page's first line when the text of the whole document is passed. Empty lines stay
    // in the list.
    QStringList lines;
    for (const QString &line : text.split('\n'))
        lines << oneBlankApart(line).trimmed();
    return lines;
}

// A verdict as judgeTest gives it: PASS, FAIL on max_above, or INCOMPLETE short of min_dwell.
Verdict verdictOf(Outcome outcome)
{
    Verdict verdict;
    verdict.outcome = outcome;
    // Only PASS counts as passed; an INCOMPLETE test has not passed either.
    verdict.passed = outcome == Outcome::Pass;
    // The last flag of each result says whether the criterion held. "readings" holds for every
    // outcome, max_above fails only for FAIL and min_dwell only for INCOMPLETE, so at most one
    // fails at a time. The labels, limits and values are repeated word for word in
    // verdictOpensPageOne and its data.
    verdict.criteria
        << CriterionResult{"readings", "Readings in regulation", "at least 1", "600", true, true}
        << CriterionResult{"max_above",
                           "Highest value of any channel",
                           "below 80 °C (70 + 10)",
                           outcome == Outcome::Fail ? "83 °C, CPU0_CHE" : "74 °C, CPU0_CHA",
                           true,
                           outcome != Outcome::Fail}
        << CriterionResult{"min_dwell",
                           "Time in regulation",
                           "at least 30 min 00 s",
                           outcome == Outcome::Incomplete ? "4 min 12 s" : "31 min 05 s",
                           true,
                           outcome != Outcome::Incomplete};
    // The figure follows from the criterion above: 30 min 00 s wanted less 4 min 12 s reached
    // leaves 25 min 48 s.
    if (outcome == Outcome::Incomplete)
        verdict.incompleteWhy = "The test ended 25 min 48 s before min_dwell.";
    return verdict;
}

// The page's lines of text without blanks at their ends, empty ones left out.
QStringList textLines(const QString &page)
{
    // With the empty lines gone the positions mean something: entry 0 is the page's header and
    // entry 1 the first line below it, which the verdict and pre-heat tests read by index.
    QStringList lines;
    for (const QString &line : normalisedLines(page))
        if (!line.isEmpty())
            lines << line;
    return lines;
}

// The pages of an image, from pdfimages -list.
QVector<int> imagePages(const PdfReadBack &pdf)
{
    // One entry for each image, in the order listed, so a page with two images appears twice. The
    // page numbers count from 1. The column is padded on the left, so the line is simplified
    // before its first field is cut out.
    QVector<int> pages;
    for (const QString &image : pdf.images)
        pages << image.simplified().section(' ', 0, 0).toInt();
    return pages;
}

int pageCount(const PdfReadBack &pdf)
{
    // A line such as "Pages:   3" gives 3. Without such a line the result is -1, which equals no
    // real count, so the comparison in the calling test fails instead of an index going out of
    // range.
    const QStringList pages = pdf.info.filter(QRegularExpression("^Pages:"));
    return pages.isEmpty() ? -1 : pages[0].section(':', 1).trimmed().toInt();
}

// Pixels near `colour` in the image.
int pixelsNear(const QImage &image, const QColor &colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The three channel differences are summed and the comparison adds 1 or 0. Against
            // #2e7d32, which is (46, 125, 50), a pixel of (50, 130, 60) differs by 4 + 5 + 10 = 19
            // and counts, while (56, 135, 60) differs by 30 and does not. Pale pixels at the
            // smoothed edges of letters are thus left out.
            count += std::abs(pixel.red() - colour.red()) +
                         std::abs(pixel.green() - colour.green()) +
                         std::abs(pixel.blue() - colour.blue()) <
                     24;
        }
    return count;
}

SummaryTable emptyGaps()
{
    // The table has a header and a note but no row. "Link event" stands only in the header, so
    // emptyTableIsOneLine can tell from its absence that the header was not printed.
    SummaryTable gaps{"Gaps between readings", {"Start", "time_s", "Length", "Link event"}, {}};
    gaps.note = "No pause of more than 2 s between readings.";
    return gaps;
}

} // namespace

// QTest::addColumn and QFETCH store the record in a QVariant-like table by its type, which needs
// this declaration. It has to stand at global scope and before the first use.
Q_DECLARE_METATYPE(TestRecord)

class ReportPdf : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slots in the order declared here. A slot ending in _data is not a test
    // itself: it fills the table for the slot of the same name, which then runs once for each row.
    void heading_data();
    void heading();
    void tablesPagesAndChart();
    void channelsOnAPageOfTheirOwn();
    void unwritablePath();
    void everyPageHeadedAndNumbered();
    void verdictOpensPageOne_data();
    void verdictOpensPageOne();
    void noBlankPageWhateverThePath();
    void digestsNeverWrapped_data();
    void digestsNeverWrapped();
    void emptyTableIsOneLine();
    void headingNeverAloneAtAPageFoot();
    void preheatAloneIsOnePage();

private:
    // One folder for all the tests, removed with its contents when the object is destroyed. Every
    // report therefore needs a file name of its own, built from the data tag or the loop's counter
    // where a test writes several.
    QTemporaryDir m_dir;
};

// Each row pairs texts that must be in the report with texts that must not, so that one form of
// the heading cannot pass for another.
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

    // "70 °C" must be absent because the copied record began with stage 70: the heading has to
    // show the stage it was given now and nothing of the usual one.
    TestRecord inferred = headedTest();
    inferred.stage = 40;
    inferred.stageInferred = true;
    QTest::newRow("stage inferred")
        << inferred << QStringList{"Stage 40 °C (inferred)"} << QStringList{"70 °C"};

    // Stage 0 stands for a stage that could not be told. The heading then says "unknown", without
    // a degree sign and so without "0 °C".
    TestRecord unknown = headedTest();
    unknown.stage = 0;
    unknown.stageInferred = true;
    QTest::newRow("stage unknown") << unknown << QStringList{"Stage unknown"} << QStringList{"°C"};

    // A null QDateTime is a test without timestamps. The absent text includes the hour because the
    // date alone is still on the page, in the log file's name.
    TestRecord bare = headedTest();
    bare.firstTime = QDateTime();
    bare.lastTime = QDateTime();
    QTest::newRow("no timestamps") << bare
                                   << QStringList{"First timestamp none (no timestamps)",
                                                  "Last timestamp none (no timestamps)"}
                                   << QStringList{"2026-12-20 08:00"};

    // The line about the test's place in the log appears when the log holds more than one test;
    // the first row checks that it is left out otherwise.
    TestRecord second = headedTest();
    second.number = 2;
    second.testsInLog = 3;
    QTest::newRow("second of three tests")
        << second << QStringList{"Test 2 of 3 in this log"} << QStringList{};

    // Each note has to be found whole on a line, under the title "Notes".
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

    // The row's tag becomes the file name, as in "stage given.pdf", so tags must differ and be
    // valid in a file name.
    const QString path = m_dir.filePath(QString(QTest::currentDataTag()) + ".pdf");
    // No tables are passed, and the chart is a plain area of colour without text. An unwanted "°C"
    // or date in the text can then only come from the heading.
    QVERIFY(writePdfReport(test, {}, chartStandIn(), QImage(), path));
    const PdfReadBack pdf = readPdf(path);
    // A failed check returns from the test function at once, so the lines after it may count on a
    // PDF that was read.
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
    // Titles, notes, headers and rows are each searched for as one line. Notes and headers that
    // are empty are passed over, since hasLine finds an empty text in any line and the check would
    // say nothing.
    for (const SummaryTable &table : tables) {
        QVERIFY2(hasLine(lines, table.title), qPrintable(table.title));
        if (!table.note.isEmpty())
            QVERIFY2(hasLine(lines, table.note), qPrintable(table.note));
        if (!table.header.isEmpty())
            QVERIFY2(hasLine(lines, table.header.join(' ')), qPrintable(table.header.join(' ')));
        for (const QStringList &row : table.rows)
            QVERIFY2(hasLine(lines, row.join(' ')), qPrintable(row.join(' ') + "\n" + pdf.text));
    }

    const QStringList pages = pdf.info.filter(QRegularExpression("^Pages:"));
    QCOMPARE(pages.size(), 1);
    // At least two pages are needed for the rows above to have crossed a page break. With fewer
    // rows in summaryStandIn this could fall to one page and the check would fail.
    QVERIFY2(pages[0].section(':', 1).trimmed().toInt() >= 2, qPrintable(pages[0]));
    QVERIFY2(hasLine(pdf.info, "(A4)"), qPrintable(pdf.info.join('\n')));

    // The chart travels as the image it was given, not a rescaled copy.
    QCOMPARE(pdf.images.size(), 1);
    // Once runs of blanks are collapsed, field 3 is the image's width and field 4 its height in
    // pixels. value() gives an empty string for a missing field, so a short line fails the
    // comparison instead of stopping the program.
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
    // The images are listed page by page, so the chart on page one comes first and the channels on
    // the last page second.
    const QStringList chart = pdf.images[0].simplified().split(' ');
    const QStringList channels = pdf.images[1].simplified().split(' ');
    QCOMPARE(chart.mid(3, 2), (QStringList{"800", "500"}));
    QCOMPARE(channels.mid(3, 2), (QStringList{"640", "120"}));
    QCOMPARE(chart.value(0), QString("1"));

    // The last page, after every table, holds the channels and nothing else but its header
    // and number.
    const QStringList pages = pdf.text.split('\f', Qt::SkipEmptyParts);
    // pdfimages counts pages from 1 and the list from 0, hence page - 1 below. The page of the
    // second image must equal the number of pages, which makes it the last.
    const int page = channels.value(0).toInt();
    QCOMPARE(page, pages.size());
    const QString alone = pages[page - 1].simplified();
    // The whole text of the page is compared, not searched, so any further word on it fails the
    // test. Both %1 take the same number: on page 4 the text must end in "page 4 of 4".
    QCOMPARE(alone, QString("Test 1 of 2026-12-20.log page %1 of %1").arg(page));
    const QString before = pages.mid(0, page - 1).join('\n');
    for (const SummaryTable &table : tables)
        QVERIFY2(before.contains(table.title), qPrintable(table.title));
}

void ReportPdf::unwritablePath()
{
    // The folder does not exist. The writer has to return false, and must not create the folder to
    // make the path work.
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
    // The log's name here ends in .gz while the record's path does not, so finding it in the
    // header shows that the header takes the name from these facts. The pairs at the end are
    // printed as label and value on one line.
    const PageFacts facts{"2026-12-20.log.gz", "board 17", "li.wei", {{"Log's SHA-256", "ab12"}}};
    QVERIFY(writePdfReport(test, summaryStandIn(), chartStandIn(), channelsStandIn(), path, facts));
    const PdfReadBack pdf = readPdf(path);
    QVERIFY2(pdf.error.isEmpty(), qPrintable(pdf.error));
    const QStringList pages = pdf.text.split('\f', Qt::SkipEmptyParts);
    // Three pages or more make sure that the loop sees a first page, a last page and one in
    // between.
    QVERIFY(pages.size() >= 3);
    for (int i = 0; i < pages.size(); ++i) {
        const QString text = oneBlankApart(pages[i]);
        QVERIFY2(text.contains("Test 2 of 2026-12-20.log.gz"), qPrintable(text));
        QVERIFY2(text.contains("Unit board 17 Operator li.wei"), qPrintable(text));
        QVERIFY2(text.contains(QString("page %1 of %2").arg(i + 1).arg(pages.size())),
                 qPrintable(text));
    }
    QVERIFY(hasLine(normalisedLines(pages[0]), "Log's SHA-256 ab12"));
}

void ReportPdf::verdictOpensPageOne_data()
{
    // The outcome travels as an int, a type Qt Test's tables know without a declaration, and is
    // cast back to Outcome in the test.
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("why");

    QTest::newRow("PASS") << int(Outcome::Pass) << "PASS" << QColor("#2e7d32")
                          << "Every criterion held.";
    // The sentence is put together from the fields of the failed criterion in verdictOf: label,
    // name in brackets, measured value and limit. A change to one of them there needs the same
    // change here.
    QTest::newRow("FAIL") << int(Outcome::Fail) << "FAIL" << QColor("#c62828")
                          << "Highest value of any channel (max_above): 83 °C, CPU0_CHE; the "
                             "limit: below 80 °C (70 + 10)";
    QTest::newRow("INCOMPLETE") << int(Outcome::Incomplete) << "INCOMPLETE" << QColor("#b26a00")
                                << "The test ended 25 min 48 s before min_dwell.";
}

// The outcome is the first thing under the header, in large type in its colour, then why, the
// criteria and the chart; the sign-off and the record's facts after them.
void ReportPdf::verdictOpensPageOne()
{
    QFETCH(int, outcome);
    QFETCH(QString, word);
    QFETCH(QColor, colour);
    QFETCH(QString, why);

    const QString path = m_dir.filePath(word + ".pdf");
    PageFacts facts{"2026-12-20.log", "board 17", "li.wei", {{"Fixture", "rig-3"}}};
    facts.verdict = verdictOf(Outcome(outcome));
    QVERIFY(writePdfReport(headedTest(), summaryStandIn(), chartStandIn(), channelsStandIn(), path,
                           facts));
    const PdfReadBack pdf = readPdf(path);
    QVERIFY2(pdf.error.isEmpty(), qPrintable(pdf.error));
    const QStringList pages = pdf.text.split('\f', Qt::SkipEmptyParts);
    const QStringList first = textLines(pages[0]);
    // This guards the reads of first[0] and first[1] below.
    QVERIFY2(first.size() > 3, qPrintable(pages[0]));
    QVERIFY2(first[0].startsWith("Test 1 of 2026-12-20.log"), qPrintable(first[0]));
    QCOMPARE(first[1], word);
    // indexOf on a list compares whole lines. A reason wrapped onto a second line gives -1 and
    // fails, as does one placed before the outcome's word at index 1.
    const int whyAt = first.indexOf(why);
    const int criteriaAt = first.indexOf("Criteria");
    QVERIFY2(whyAt > 1 && criteriaAt > whyAt, qPrintable(pages[0]));
    // The row for max_above fails only under FAIL. For INCOMPLETE it reads the same as for PASS,
    // because there it is min_dwell that is not met.
    const QString judged =
        outcome == int(Outcome::Fail) ? "83 °C, CPU0_CHE NO" : "74 °C, CPU0_CHA yes";
    // PASS has no heading of this kind, and the check below then wants neither wording anywhere in
    // the document.
    const QString heading = outcome == int(Outcome::Fail)         ? "Failed:"
                            : outcome == int(Outcome::Incomplete) ? "Not met in the time it ran:"
                                                                  : QString();
    if (!heading.isEmpty())
        QVERIFY2(first.indexOf(heading) > 1 && first.indexOf(heading) < criteriaAt,
                 qPrintable(pages[0]));
    else
        QVERIFY(!pdf.text.contains("Failed:") && !pdf.text.contains("Not met"));
    if (outcome == int(Outcome::Incomplete))
        QVERIFY2(first.contains("Time in regulation (min_dwell): 4 min 12 s; the limit: at least "
                                "30 min 00 s"),
                 qPrintable(pages[0]));
    // The row must stand on one line below the title "Criteria": label, limit, value and "yes" or
    // "NO".
    QVERIFY2(first.indexOf("Highest value of any channel below 80 °C (70 + 10) " + judged) >
                 criteriaAt,
             qPrintable(pages[0]));
    // value(0) is 0 when the PDF holds no image, so a missing chart fails here too.
    QCOMPARE(imagePages(pdf).value(0), 1);
    const QString all = oneBlankApart(pdf.text);
    QVERIFY(all.indexOf("Tested by Reviewed by Date") > all.indexOf("Periods") ||
            all.indexOf("Tested by Reviewed by Date") > all.indexOf("Time in regulation"));
    QVERIFY(all.indexOf("Log file /var/log/fixture/2026-12-20.log") >
            all.indexOf("Tested by Reviewed by Date"));
    QVERIFY(all.contains("name and signature name and signature yyyy-mm-dd"));

    // The word in its colour at the top of the page; neither other outcome's colour anywhere.
    QString error;
    const QImage page = pdfPageImage(path, 1, 50, &error);
    QVERIFY2(!page.isNull(), qPrintable(error));
    // Only the top sixth of the page is cut out, where the outcome's word stands. More than 100
    // pixels must be near its colour, and in the same strip not one may be near either of the
    // other two.
    QVERIFY(pixelsNear(page.copy(0, 0, page.width(), page.height() / 6), colour) > 100);
    for (const char *other : {"#2e7d32", "#c62828", "#b26a00"})
        if (QColor(other) != colour)
            QCOMPARE(pixelsNear(page.copy(0, 0, page.width(), page.height() / 6), QColor(other)),
                     0);
}

// Every page holds text of its own or an image besides its header and footer, for any length
// of the log's path, which the record's facts print whole.
void ReportPdf::noBlankPageWhateverThePath()
{
    // Of the sizes the tool draws: the chart of the whole test and the page of the channels.
    QImage chart(chartImageSize, QImage::Format_RGB32);
    chart.fill(Qt::darkCyan);
    QImage channels(1600, 2100, QImage::Format_RGB32);
    channels.fill(Qt::darkMagenta);
    // The lengths run 8, 49, 90 and so on up to 1566, which makes 39 reports. As the path grows
    // the facts take more lines and push what follows down the page, so its end falls at many
    // different heights.
    for (int length = 8; length < 1600; length += 41) {
        TestRecord test = headedTest();
        // A slash follows every 20 letters: a length of 49 gives folders of 20, 20 and 9 letters.
        // The file name stays the same, so the header begins alike on every page.
        test.logPath = "/" + QString(length, 'd').replace(QRegularExpression("(d{20})"), "\\1/") +
                       "/2026-12-20.log";
        const QString path = m_dir.filePath(QString("path-%1.pdf").arg(length));
        PageFacts facts{"2026-12-20.log", "board 17", "li.wei", {}};
        facts.recordId = "1b4e28ba-2fa1-11d2-883f-0016d3cca427";
        facts.verdict = verdictOf(Outcome::Pass);
        QVector<SummaryTable> tables = summaryStandIn();
        tables << emptyGaps();
        QVERIFY(writePdfReport(test, tables, chart, channels, path, facts));
        const PdfReadBack pdf = readPdf(path);
        QVERIFY2(pdf.error.isEmpty(), qPrintable(pdf.error));
        const QStringList pages = pdf.text.split('\f', Qt::SkipEmptyParts);
        // A page without any text would be dropped from the list by SkipEmptyParts and never reach
        // the loop below. Comparing with the count the PDF itself states catches it.
        QCOMPARE(pageCount(pdf), pages.size());
        const QVector<int> withImages = imagePages(pdf);
        for (int p = 0; p < pages.size(); ++p) {
            QStringList lines = textLines(pages[p]);
            // remove_if only moves the lines to keep to the front; erase then cuts off the rest.
            // What goes is the header, which starts with the test and the log, and the foot, which
            // starts with "Record ".
            lines.erase(std::remove_if(lines.begin(), lines.end(),
                                       [](const QString &line) {
                                           return line.startsWith("Test 1 of 2026-12-20.log") ||
                                                  line.startsWith("Record ");
                                       }),
                        lines.end());
            // A page whose only content is an image is allowed, as the channels' page is. The
            // image list counts pages from 1, hence p + 1.
            QVERIFY2(!lines.isEmpty() || withImages.contains(p + 1),
                     qPrintable(QString("path of %1: page %2 of %3 is blank")
                                    .arg(length)
                                    .arg(p + 1)
                                    .arg(pages.size())));
        }
    }
}

void ReportPdf::digestsNeverWrapped_data()
{
    QTest::addColumn<QString>("logPath");
    QTest::addColumn<bool>("compressed");

    QTest::newRow("short path") << "/a.log" << false;
    QTest::newRow("short path, gzip") << "/a.log.gz" << true;
    QTest::newRow("a day's log") << "/home/li.wei/fixturepanel-logs/2026-12-20.log" << false;
    // The 180 letters offer no place to break the path, so this row tries a cell far wider than
    // the others beside the digests.
    QTest::newRow("long path, gzip")
        << "/home/li.wei/fixturepanel-logs/" + QString(180, 'x') + ".log.gz" << true;
}

// The log's SHA-256 and the record's id each whole on one line among the record's facts as the
// tool gives them, for several hashes and sizes, and the id at the foot of every page.
void ReportPdf::digestsNeverWrapped()
{
    QFETCH(QString, logPath);
    QFETCH(bool, compressed);
    const QString id = "1b4e28ba-2fa1-11d2-883f-0016d3cca427";
    TestRecord test = headedTest();
    test.logPath = logPath;
    test.span = LogSpan{1, 3629, 0, 2597080};
    RecordIdentity identity;
    identity.unit = "board 4711";
    identity.operatorName = "li.wei";
    identity.fixture = "rig-3";
    // Each is 64 lower-case hexadecimal digits. They are turned into 32 bytes below and must come
    // back as the same text, lower case included, since the search minds case.
    const QStringList hashes{"921b6123f47ea70463ab492b1bf843c15bf903f1678ea4e1376a6a2ae08855b6",
                             "8ab334b2817e5487f7be415491a2441e22e6ef09ad27adb9ffffffffffffffff",
                             "0000000000000000000000000000000000000000000000000000000000000000"};
    for (int i = 0; i < hashes.size(); ++i) {
        Provenance provenance;
        provenance.log.path = logPath;
        provenance.log.sha256 = QByteArray::fromHex(hashes[i].toLatin1());
        // The factor grows with the square of i + 1, giving 25191676, 100766704 and 226725084
        // bytes. The cast comes first so that the whole product is computed in 64 bits.
        provenance.log.bytes = qint64(259708) * (i + 1) * (i + 1) * 97;
        provenance.log.compressed = compressed;
        provenance.toolVersion = "1.1";
        provenance.made = QDateTime::fromString("2026-12-20 20:01:15.000", timeFormat);
        provenance.criteriaSource = "/home/li.wei/.config/fixturepanel/criteria.ini";
        provenance.recordId = id;
        // The facts come from the tool's own function instead of being written out here, so the
        // test sees the labels and the widths that real reports have.
        PageFacts facts{"2026-12-20.log", "board 4711", "li.wei",
                        provenanceFacts(test, provenance, identity)};
        // The id is set in two places: through the provenance it becomes the "Record id" line
        // among the facts, and here it becomes the "Record" line at the foot of each page.
        facts.recordId = id;
        facts.verdict = verdictOf(Outcome::Fail);
        const QString path =
            m_dir.filePath(QString("%1-digest-%2.pdf").arg(QTest::currentDataTag()).arg(i));
        QVERIFY(
            writePdfReport(test, summaryStandIn(), chartStandIn(), channelsStandIn(), path, facts));
        const PdfReadBack pdf = readPdf(path);
        QVERIFY2(pdf.error.isEmpty(), qPrintable(pdf.error));
        const QStringList lines = normalisedLines(pdf.text);
        QVERIFY2(hasLine(lines, hashes[i]), qPrintable(pdf.text));
        QVERIFY2(hasLine(lines, "Record id " + id), qPrintable(pdf.text));
        const QStringList pages = pdf.text.split('\f', Qt::SkipEmptyParts);
        QVERIFY(pages.size() >= 3);
        // The foot reads "Record " and then the id. The line among the facts reads "Record id "
        // and the id, which does not contain that text, so it cannot stand in for a missing foot.
        for (int p = 0; p < pages.size(); ++p)
            QVERIFY2(hasLine(normalisedLines(pages[p]), "Record " + id),
                     qPrintable(QString("page %1: %2").arg(p + 1).arg(pages[p])));
    }
}

// A table without a row prints no header: one line says there is nothing.
void ReportPdf::emptyTableIsOneLine()
{
    const QString path = m_dir.filePath("empty.pdf");
    // This table has no note either, so the report has to supply the word "None." itself, where
    // the other prints its note after the title.
    SummaryTable none{"Lines it did not recognise", {"Line", "Text"}, {}};
    QVERIFY(writePdfReport(headedTest(), {emptyGaps(), none}, chartStandIn(), QImage(), path));
    const PdfReadBack pdf = readPdf(path);
    QVERIFY2(pdf.error.isEmpty(), qPrintable(pdf.error));
    const QStringList lines = normalisedLines(pdf.text);
    // The list's contains compares whole lines: title, full stop and note must make up the line
    // with nothing beside them.
    QVERIFY2(lines.contains("Gaps between readings. No pause of more than 2 s between readings."),
             qPrintable(pdf.text));
    QVERIFY(lines.contains("Lines it did not recognise. None."));
    QVERIFY(!pdf.text.contains("Link event"));
    QVERIFY(!oneBlankApart(pdf.text).contains("Line Text"));
    QCOMPARE(pageCount(pdf), 1);
}

// However far down the page a section begins, its title goes onto the page of its first row.
// Tables of every length end anywhere on their last page.
void ReportPdf::headingNeverAloneAtAPageFoot()
{
    // Each round adds one row of filler, from 10 to 59, and so moves the three sections down by a
    // row. Between them the rounds bring the sections' titles to the page's foot at different
    // points.
    for (int filler = 10; filler < 60; ++filler) {
        SummaryTable first{"Filler", {"Row", "Value"}, {}};
        for (int i = 0; i < filler; ++i)
            first.rows << QStringList{QString("filler %1").arg(i), "x"};
        QVector<SummaryTable> tables{first};
        for (const char *name : {"Section Alpha", "Section Beta", "Section Gamma"}) {
            SummaryTable section{name, {"Figure", "Value"}, {}};
            section.note = QString("The figures of %1.").arg(name);
            // Each row carries the name of its section, so "Section Beta row 0 y" cannot be found
            // in place of another section's first row.
            for (int i = 0; i < 6; ++i)
                section.rows << QStringList{QString("%1 row %2").arg(name).arg(i), "y"};
            tables << section;
        }
        const QString path = m_dir.filePath(QString("heading-%1.pdf").arg(filler));
        QVERIFY(writePdfReport(headedTest(), tables, chartStandIn(), QImage(), path));
        const PdfReadBack pdf = readPdf(path);
        QVERIFY2(pdf.error.isEmpty(), qPrintable(pdf.error));
        const QStringList pages = pdf.text.split('\f', Qt::SkipEmptyParts);
        QCOMPARE(pageCount(pdf), pages.size());
        // Nor does a page hold only its header and footer, wherever the last table ends.
        for (int p = 0; p < pages.size(); ++p)
            QVERIFY2(
                textLines(pages[p]).size() > 2,
                qPrintable(QString("%1 rows of filler: page %2 blank").arg(filler).arg(p + 1)));
        // The filler itself is skipped; only the sections after it are checked.
        for (const SummaryTable &table : tables.mid(1)) {
            int page = -1;
            // The title has to be a whole line. The note "The figures of Section Alpha." and the
            // rows contain the title as well, and a search for part of a line could settle on a
            // page that holds only those. The search stops at the first page found.
            for (int p = 0; p < pages.size() && page < 0; ++p)
                if (textLines(pages[p]).contains(table.title))
                    page = p;
            QVERIFY2(
                page >= 0,
                qPrintable(QString("%1 rows of filler: %2 missing").arg(filler).arg(table.title)));
            QVERIFY2(hasLine(normalisedLines(pages[page]), table.rows[0].join(' ')),
                     qPrintable(QString("%1 rows of filler: %2 alone on page %3")
                                    .arg(filler)
                                    .arg(table.title)
                                    .arg(page + 1)));
        }
    }
}

// A test closed in its pre-heat: one page that says so, with the pre-heat's curve, and none of
// the regulation's tables of dashes.
void ReportPdf::preheatAloneIsOnePage()
{
    TestRecord test = headedTest();
    test.startRequested = true;
    test.startRequestS = 0;
    test.endS = 150;
    test.preheat.ticks = 70;
    // The times run 1, 3, 5 up to 139 s, within the 150 s at which the test ends. The division is
    // between integers, so the temperature rises one degree every five samples, from 40 to 40 + 69
    // / 5 = 53, which agrees with the first and last sensor values set below.
    for (int i = 0; i < 70; ++i)
        test.preheat.samples << PreheatSample{1.0 + 2 * i, 40 + i / 5};
    test.preheat.firstSensor = 40;
    test.preheat.lastSensor = 53;
    // No regulation reading is in the record. The tables and the chart come from the tool's own
    // functions here, so the test covers what they yield for such a record and not only the page
    // layout.
    const RegulationFigures figures = summariseRegulation(test);
    Verdict verdict;
    verdict.outcome = Outcome::Incomplete;
    verdict.passed = false;
    verdict.incompleteWhy = "No reading in regulation: the test ended in its pre-heat.";
    // The last flag is false: 0 readings do not meet "at least 1", in keeping with the INCOMPLETE
    // outcome set above.
    verdict.criteria << CriterionResult{
        "readings", "Readings in regulation", "at least 1", "0", true, false};
    PageFacts facts{"2026-12-20.log",
                    "board 17",
                    "li.wei",
                    {{"Log's SHA-256", QString(64, 'a')}, {"Criteria", "built-in"}}};
    facts.recordId = "1b4e28ba-2fa1-11d2-883f-0016d3cca427";
    facts.verdict = verdict;
    const QString path = m_dir.filePath("preheat.pdf");
    QVERIFY(writePdfReport(test, summaryTables(test, figures), renderChart(test), QImage(), path,
                           facts));
    const PdfReadBack pdf = readPdf(path);
    QVERIFY2(pdf.error.isEmpty(), qPrintable(pdf.error));
    QCOMPARE(pageCount(pdf), 1);
    const QStringList lines = textLines(pdf.text);
    QCOMPARE(lines.value(1), QString("INCOMPLETE"));
    // The first sentence is the verdict's incompleteWhy; the second is added by the report. Both
    // must fit on one line.
    QVERIFY2(lines.contains("No reading in regulation: the test ended in its pre-heat. Only the "
                            "pre-heat is recorded."),
             qPrintable(pdf.text));
    QVERIFY(hasLine(lines, "Pre-heat"));
    QVERIFY(lines.contains("Tested by Reviewed by Date"));
    // These are texts of the regulation's tables and of the channels' table, which have nothing to
    // show for this record.
    for (const char *absent : {"Channels within the band", "Regulation (first", "Std dev"})
        QVERIFY2(!pdf.text.contains(absent), absent);
    QCOMPARE(imagePages(pdf).value(0), 1);
}

// This supplies main() with the application object and runs the slots. The .moc file has to be
// included because the Q_OBJECT class is defined in a .cpp file; without it the class's
// meta-object code is not linked.
QTEST_MAIN(ReportPdf)
#include "tst_reportrender_pdf.moc"
