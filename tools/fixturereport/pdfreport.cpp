#include "pdfreport.h"

#include "stageinference.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

const QString timeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");
const QUrl chartUrl(QStringLiteral("report:chart.png"));
// The charts' width on the page in the document's pixels (1/96 in): the text width of an A4
// page between its 2 cm margins; a little less under the verdict, so that the lines to sign
// fit on page 1.
constexpr int chartWidth = 620;
constexpr int verdictChartWidths[] = {560, 520, 480, 440};
constexpr int preheatChartWidth = 420;
// The document's pixels per inch, and the margins, header and footer in them.
constexpr double documentDpi = 96;
constexpr double margin = 2 / 2.54 * documentDpi;
constexpr double headerHeight = 28;
constexpr double footerHeight = 24;
// A heading lower on its page than this share of it, whose first row or line would start the
// next page, goes to the next page with them.
constexpr int headingNeighbours = 3;
constexpr int shortTableRows = 3;
// Tables of a pre-heat alone this short go two side by side.
constexpr int sideBySideRows = 8;
constexpr int narrowCellLength = 12;
// Facts of values this short go two to a row.
constexpr int shortFactLength = 30;
// The column of the criteria table that holds the criteria file's keys.
constexpr int criteriaKeyColumn = 1;

// The colours of the outcomes.
QString outcomeColour(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Fail:
        return QStringLiteral("#c62828");
    case Outcome::Incomplete:
        return QStringLiteral("#b26a00");
    case Outcome::Pass:
        break;
    }
    return QStringLiteral("#2e7d32");
}

// Text of the log and the tool, escaped; a digest (a SHA-256, a UUID) in a monospace run that
// fits the text's width, so that no line break cuts it.
const QRegularExpression &digestPattern()
{
    static const QRegularExpression digest(
        QStringLiteral("\\b([0-9a-f]{64}|[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-"
                       "[0-9a-f]{12})\\b"));
    return digest;
}

QString escaped(const QString &text)
{
    QString html = text.toHtmlEscaped();
    return html.replace(digestPattern(),
                        QStringLiteral("<span style=\"font-family: 'DejaVu Sans Mono', "
                                       "monospace; font-size: 8pt\">\\1</span>"));
}

QString cell(const QString &tag, const QString &text, const QString &attributes = QString())
{
    return QString("<%1%2>%3</%1>").arg(tag, attributes, escaped(text));
}

// The first column names what a row is about; the figures after it line up on the right.
// widths: of the columns, in % of the text's width; none for the widths the cells need.
QString row(const QString &tag, const QStringList &cells, const QStringList &widths = {})
{
    QString html = "<tr>";
    for (int i = 0; i < cells.size(); ++i)
        html +=
            cell(tag, cells[i],
                 QString(i == 0 ? " align=\"left\"" : " align=\"right\"") +
                     (i < widths.size() ? QString(" width=\"%1%\"").arg(widths[i]) : QString()));
    return html + "</tr>";
}

QString timestamp(const QDateTime &time)
{
    return time.isValid() ? time.toString(timeFormat) : QStringLiteral("none (no timestamps)");
}

QString stageText(const TestRecord &test)
{
    if (test.stage <= 0)
        return unknownStageText(test);
    const QString stage = QString("%1 °C").arg(test.stage);
    return test.stageInferred ? stage + " (inferred)" : stage;
}

// A test that ended in its pre-heat, before its first reading.
bool closedInPreheat(const TestRecord &test)
{
    return test.readings.isEmpty() && (test.preheat.ticks > 0 || !test.preheat.samples.isEmpty());
}

QString logName(const TestRecord &test, const PageFacts &facts)
{
    return facts.logName.isEmpty() ? QFileInfo(test.logPath).fileName() : facts.logName;
}

// The outcome in large type in its colour, and why: the criteria that failed, or what the test
// lacked to be judged.
QString verdictHtml(const TestRecord &test, const Verdict &verdict)
{
    QString html = QString("<p style=\"font-size: 26pt; font-weight: bold; color: %1\">%2</p>")
                       .arg(outcomeColour(verdict.outcome), verdictText(verdict).toHtmlEscaped());
    const QString why = verdict.outcome == Outcome::Incomplete ? verdict.incompleteWhy : QString();
    if (closedInPreheat(test))
        html += cell("p", why.isEmpty() ? QStringLiteral("The test ended in its pre-heat, before "
                                                         "any reading: only the pre-heat is "
                                                         "recorded.")
                                        : why + " Only the pre-heat is recorded.");
    else if (!why.isEmpty())
        html += cell("p", why);
    QStringList failed;
    // A test closed in its pre-heat lacks its readings, which the line above says.
    for (const CriterionResult &c : verdict.criteria)
        if (!c.held && !closedInPreheat(test))
            failed << cell(
                "li", QString("%1 (%2): %3; the limit: %4").arg(c.title, c.key, c.figure, c.limit));
    if (!failed.isEmpty())
        // An incomplete test's criteria are those that more time would have let it meet.
        html += QString("<p><b>%1</b></p><ul>")
                    .arg(verdict.outcome == Outcome::Incomplete ? "Not met in the time it ran:"
                                                                : "Failed:") +
                failed.join(QString()) + "</ul>";
    else if (verdict.outcome == Outcome::Pass)
        html += cell("p", "Every criterion held.");
    return html;
}

// Facts of short values two to a row, the others across the width.
QString factsHtml(const QVector<QStringList> &facts)
{
    const auto isShort = [](const QStringList &fact) {
        // A path or a digest always has the width.
        const QString &value = fact.value(1);
        return value.size() <= shortFactLength && !value.contains('/') &&
               !value.contains(digestPattern());
    };
    QString html = "<table width=\"100%\" cellpadding=\"1\">";
    for (int i = 0; i < facts.size(); ++i) {
        const QStringList &fact = facts[i];
        html += "<tr>" + cell("td", fact.value(0), " width=\"20%\"");
        if (isShort(fact) && i + 1 < facts.size() && isShort(facts[i + 1])) {
            html += cell("td", fact.value(1), " width=\"30%\"") +
                    cell("td", facts[i + 1].value(0), " width=\"20%\"") +
                    cell("td", facts[i + 1].value(1), " width=\"30%\"") + "</tr>";
            ++i;
            continue;
        }
        html += cell("td", fact.value(1), " colspan=\"3\"") + "</tr>";
    }
    return html + "</table>";
}

QString recordHtml(const TestRecord &test, const PageFacts &pageFacts)
{
    QVector<QStringList> facts;
    facts << QStringList{"Log file", test.logPath};
    if (!test.panelVersion.isEmpty())
        facts << QStringList{"Panel", "fixturepanel " + test.panelVersion};
    if (test.testsInLog > 1)
        facts << QStringList{"Test",
                             QString("%1 of %2 in this log").arg(test.number).arg(test.testsInLog)};
    facts << QStringList{"First timestamp", timestamp(test.firstTime)}
          << QStringList{"Last timestamp", timestamp(test.lastTime)}
          << QStringList{"Stage", stageText(test)};
    if (test.firstTime.isValid())
        facts << QStringList{"Durations from", clockText(test)};
    facts += pageFacts.recordFacts;

    QString html = cell("h2", QString("Thermal test report: %1").arg(logName(test, pageFacts))) +
                   factsHtml(facts);
    // A pre-heat alone has its notes in the table of the log only, so that it is one page.
    if (!test.notes.isEmpty() && !closedInPreheat(test)) {
        html += "<p><b>Notes</b></p><ul>";
        for (const QString &note : test.notes)
            html += cell("li", note);
        html += "</ul>";
    }
    return html;
}

const char signOffLabel[] = "Tested by";

// Lines to sign under the verdict: who tested, who reviewed, and when.
QString signOffHtml(bool pageBreakBefore)
{
    QString labels;
    QString lines;
    for (const auto &[label, hint] :
         {std::pair{signOffLabel, "name and signature"},
          std::pair{"Reviewed by", "name and signature"}, std::pair{"Date", "yyyy-mm-dd"}}) {
        labels += cell("th", label, " align=\"left\" width=\"33%\"");
        lines += QString("<td>&nbsp;<br><span style=\"font-size: 7pt; color: #606060\">"
                         "%1</span></td>")
                     .arg(hint);
    }
    return QString(pageBreakBefore ? "<p style=\"page-break-before: always\">&nbsp;</p>"
                                   : "<p>&nbsp;</p>") +
           "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\""
           " style=\"border-collapse: collapse; border-color: #808080\"><tr>" +
           labels + "</tr><tr>" + lines + "</tr></table>";
}

// A chart as wide as the text; empty for no image.
QString imageHtml(const QUrl &url, const QImage &image, int width)
{
    if (image.isNull())
        return QString();
    const int height = image.height() * width / std::max(1, image.width());
    return QString("<p align=\"center\"><img src=\"%1\" width=\"%2\" height=\"%3\"></p>")
        .arg(url.toString())
        .arg(width)
        .arg(height);
}

// A table without a row is one line: its title and what its note says.
// widths: as row() takes them; with them the table is as wide as the text.
QString tableHtml(const SummaryTable &table, bool withTitle = true,
                  const QStringList &widths = QStringList())
{
    if (table.rows.isEmpty())
        return QString("<p><b>%1.</b> %2</p>")
            .arg(escaped(table.title), escaped(table.note.isEmpty() ? "None." : table.note));
    QString html = withTitle ? cell("h2", table.title) : QString();
    if (!table.note.isEmpty() && withTitle)
        html += cell("p", table.note);
    html += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\"" +
            QString(widths.isEmpty() ? "" : " width=\"100%\"") +
            " style=\"border-collapse: collapse; border-color: #808080\">";
    // A header row is repeated at the top of every page the table runs onto.
    if (!table.header.isEmpty())
        html += "<thead>" + row("th", table.header, widths) + "</thead>";
    for (const QStringList &cells : table.rows)
        html += row("td", cells);
    return html + "</table>";
}

// A table of few rows and narrow columns: a figure and its value, or a few counts.
bool isNarrow(const SummaryTable &table)
{
    if (table.rows.isEmpty() || table.rows.size() > sideBySideRows || table.header.size() > 3)
        return false;
    if (table.header.size() <= 2)
        return true;
    for (const QStringList &cells : table.rows)
        for (const QString &text : cells)
            if (text.size() > narrowCellLength)
                return false;
    return true;
}

// The tables of a pre-heat alone: the narrow ones in two columns, each to the shorter, so that
// the record is one page.
QString preheatTablesHtml(const QVector<SummaryTable> &tables)
{
    QString html;
    QString columns[2];
    int rows[2] = {0, 0};
    for (const SummaryTable &table : tables) {
        if (table.ofReadings)
            continue;
        if (!isNarrow(table)) {
            html += tableHtml(table);
            continue;
        }
        // A heading counts as two rows.
        const int column = rows[1] < rows[0];
        columns[column] += tableHtml(table);
        rows[column] += table.rows.size() + 2;
    }
    return html + QString("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr>"
                          "<td width=\"50%\">%1</td><td width=\"50%\">%2</td></tr></table>")
                      .arg(columns[0], columns[1]);
}

QString documentHtml(const TestRecord &test, const QVector<SummaryTable> &tables,
                     const QImage &chart, const PageFacts &facts, int verdictChartWidth,
                     bool signOffPageBreak)
{
    const bool preheatAlone = closedInPreheat(test);
    QString html;
    if (facts.verdict)
        html += verdictHtml(test, *facts.verdict);
    // A pre-heat alone has no figure to hold against a criterion: its table would be dashes.
    if (facts.verdict && !preheatAlone) {
        // Without the criteria file's keys (the failed ones are named above), so that each
        // criterion is one line.
        SummaryTable criteria = criteriaTable(*facts.verdict);
        criteria.header.removeAt(criteriaKeyColumn);
        for (QStringList &cells : criteria.rows)
            cells.removeAt(criteriaKeyColumn);
        html += cell("h2", "Criteria") + tableHtml(criteria, false, {"39", "24", "30", "7"});
    }
    html += imageHtml(chartUrl, chart,
                      preheatAlone    ? preheatChartWidth
                      : facts.verdict ? verdictChartWidth
                                      : chartWidth);
    if (facts.verdict)
        html += signOffHtml(signOffPageBreak);
    html += recordHtml(test, facts);
    if (preheatAlone)
        return html + preheatTablesHtml(tables);
    for (const SummaryTable &table : tables)
        html += tableHtml(table);
    return html;
}

double bottomOf(const QTextDocument &document, const QTextBlock &block)
{
    return document.documentLayout()->blockBoundingRect(block).bottom();
}

// The block that must share a heading's page: the first body row of its table (the whole of a
// short table), else its first lines of text (a note under a heading goes with the table after
// it).
QTextBlock followerOf(const QTextBlock &heading)
{
    QTextBlock last;
    int lines = 0;
    for (QTextBlock block = heading.next(); block.isValid(); block = block.next()) {
        if (QTextTable *table = QTextCursor(block).currentTable()) {
            // A short table stays whole; a longer one keeps its first row.
            const int row = table->rows() <= shortTableRows
                                ? table->rows() - 1
                                : std::min(table->format().headerRowCount(), table->rows() - 1);
            return table->cellAt(row, 0).lastCursorPosition().block();
        }
        if (block.blockFormat().headingLevel() > 0)
            break;
        if (block.length() > 1) {
            last = block;
            if (++lines == headingNeighbours)
                break;
        }
    }
    return last;
}

// The first heading (counted from 0) that stands alone at a page's foot, its table or text
// beginning on the next page; -1 for none.
int headingAlone(const QTextDocument &document, double pageHeight)
{
    int heading = -1;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 0)
            continue;
        ++heading;
        // Tables side by side are one row of an outer table: a break inside it would split
        // the row.
        if (QTextCursor(block).currentTable())
            continue;
        const QTextBlock follower = followerOf(block);
        if (!follower.isValid())
            continue;
        const QRectF rect = document.documentLayout()->blockBoundingRect(block);
        const int page = int(rect.top() / pageHeight);
        const bool atTop = rect.top() - page * pageHeight < rect.height();
        if (!atTop && int(bottomOf(document, follower) / pageHeight) != page)
            return heading;
    }
    return -1;
}

// The HTML with a page break before each of the headings (counted from 0).
QString breakingBefore(QString html, const QVector<int> &headings)
{
    const QString tag = QStringLiteral("<h2>");
    int at = -1;
    for (int heading = 0; (at = html.indexOf(tag, at + 1)) >= 0; ++heading)
        if (headings.contains(heading))
            html.replace(at, tag.size(),
                         QStringLiteral("<h2 style=\"page-break-before: always\">"));
    return html;
}

// No heading stands alone at a page's foot: one whose table or text would begin on the next
// page goes there with it. QTextDocument knows no rule to keep a block with the next, and
// breaks set in a laid-out document leave blocks after them unpainted: the document is made
// again from its HTML for each heading moved.
void layOutKeepingHeadings(QTextDocument &document, const QString &html, const QSizeF &page)
{
    QVector<int> moved;
    document.setHtml(html);
    document.setPageSize(page);
    for (int heading;
         (heading = headingAlone(document, page.height())) >= 0 && !moved.contains(heading);) {
        moved << heading;
        document.setHtml(breakingBefore(html, moved));
        document.setPageSize(page);
    }
}

// Whether the whole table of the lines to sign lies on page 1.
bool signOffOnPageOne(const QTextDocument &document, double pageHeight)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.text() != QLatin1String(signOffLabel))
            continue;
        const QTextTable *table = QTextCursor(block).currentTable();
        if (!table)
            return false;
        const QTextBlock last =
            table->cellAt(table->rows() - 1, table->columns() - 1).lastCursorPosition().block();
        return bottomOf(document, last) < pageHeight;
    }
    return false;
}

class PagePrinter
{
public:
    PagePrinter(QPdfWriter &writer, const TestRecord &test, const PageFacts &facts, int pages)
        : m_writer(writer), m_painter(&writer), m_pages(pages)
    {
        const double scale = writer.resolution() / documentDpi;
        const QSizeF page = writer.pageLayout().fullRectPixels(writer.resolution()).size() / scale;
        m_body = QRectF(margin, margin + headerHeight, page.width() - 2 * margin,
                        page.height() - 2 * margin - headerHeight - footerHeight);
        m_left = QString("Test %1 of %2").arg(test.number).arg(logName(test, facts));
        QStringList right;
        if (!facts.unit.isEmpty())
            right << "Unit " + facts.unit;
        if (!facts.operatorName.isEmpty())
            right << "Operator " + facts.operatorName;
        m_right = right.join("   ");
        m_recordId = facts.recordId.isEmpty() ? QString() : "Record " + facts.recordId;
        m_painter.scale(scale, scale);
    }

    static QSizeF bodySize(QPdfWriter &writer)
    {
        const double scale = writer.resolution() / documentDpi;
        const QSizeF page = writer.pageLayout().fullRectPixels(writer.resolution()).size() / scale;
        return QSizeF(page.width() - 2 * margin,
                      page.height() - 2 * margin - headerHeight - footerHeight);
    }

    // Page `p` of the document, under its header and over its footer.
    void documentPage(QTextDocument &document, int p)
    {
        frame(p);
        m_painter.save();
        m_painter.translate(m_body.left(), m_body.top() - p * m_body.height());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, p * m_body.height(), m_body.width(), m_body.height());
        m_painter.setClipRect(context.clip);
        document.documentLayout()->draw(&m_painter, context);
        m_painter.restore();
    }

    // An image alone on page `p`, as wide as the text, or as high as the page allows.
    void imagePage(const QImage &image, int p)
    {
        frame(p);
        QSizeF size(chartWidth, double(image.height()) * chartWidth / std::max(1, image.width()));
        size.scale(size.boundedTo(m_body.size()), Qt::KeepAspectRatio);
        m_painter.drawImage(QRectF(m_body.topLeft(), size), image);
    }

private:
    void frame(int p)
    {
        if (p > 0)
            m_writer.newPage();
        // In the document's pixels, which the painter scales to the page: 8 pt.
        QFont font = m_painter.font();
        font.setPixelSize(11);
        font.setStyleStrategy(QFont::PreferNoShaping);
        m_painter.setFont(font);
        m_painter.setPen(Qt::darkGray);
        const QFontMetricsF metrics(font);
        const QRectF header(margin, margin, m_body.width(), headerHeight - 8);
        const double rightWidth = metrics.horizontalAdvance(m_right);
        // A long log name gives way to the unit and the operator.
        const QString left = metrics.elidedText(m_left, Qt::ElideMiddle,
                                                std::max(0.0, header.width() - rightWidth - 20));
        m_painter.drawText(header, Qt::AlignLeft | Qt::AlignBottom, left);
        m_painter.drawText(header, Qt::AlignRight | Qt::AlignBottom, m_right);
        m_painter.drawLine(QPointF(margin, margin + headerHeight - 4),
                           QPointF(margin + m_body.width(), margin + headerHeight - 4));
        const QRectF footer(margin, m_body.bottom() + 4, m_body.width(), footerHeight - 4);
        m_painter.drawText(footer, Qt::AlignLeft | Qt::AlignBottom, m_recordId);
        m_painter.drawText(footer, Qt::AlignRight | Qt::AlignBottom,
                           QString("page %1 of %2").arg(p + 1).arg(m_pages));
    }

    QPdfWriter &m_writer;
    QPainter m_painter;
    int m_pages = 1;
    QRectF m_body;
    QString m_left;
    QString m_right;
    QString m_recordId;
};

} // namespace

bool writePdfReport(const TestRecord &test, const QVector<SummaryTable> &tables,
                    const QImage &chart, const QImage &channels, const QString &path,
                    const PageFacts &facts)
{
    // The PDF is made in memory and written in one checked write: the PDF writer does not
    // look at what its writes return, and a write cut short by a full disk reports no error.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);

    QTextDocument document;
    QFont font = document.defaultFont();
    // A pre-heat alone is one page, a little smaller.
    font.setPointSizeF(closedInPreheat(test) ? 7.5 : 9);
    // Ligatures would come back from the PDF as "ﬁ", and a search for "file" would miss them.
    font.setStyleStrategy(QFont::PreferNoShaping);
    document.setDefaultFont(font);
    document.addResource(QTextDocument::ImageResource, chartUrl, chart);

    {
        QPdfWriter writer(&pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(300);
        writer.setPageMargins(QMarginsF());
        writer.setTitle(QString("Thermal test report: %1").arg(logName(test, facts)));
        writer.setCreator("fixturereport");

        const QSizeF body = PagePrinter::bodySize(writer);
        // The lines to sign go on page 1 with the verdict when a narrower chart makes room,
        // else whole at the top of page 2. Page 1 has no heading to move: the chart's width is
        // chosen first, with the document laid out only as far as the lines to sign.
        int width = verdictChartWidths[0];
        bool placed = !facts.verdict || closedInPreheat(test);
        for (int i = 0; !placed && i < int(std::size(verdictChartWidths)); ++i) {
            document.setHtml(
                documentHtml(test, tables, chart, facts, verdictChartWidths[i], false));
            document.setPageSize(body);
            placed = signOffOnPageOne(document, body.height());
            if (placed)
                width = verdictChartWidths[i];
        }
        layOutKeepingHeadings(document, documentHtml(test, tables, chart, facts, width, !placed),
                              body);
        const int pages = document.pageCount();
        // The small plots of the channels need the whole page to be read.
        const bool channelsPage = !channels.isNull();
        PagePrinter printer(writer, test, facts, pages + channelsPage);
        for (int p = 0; p < pages; ++p)
            printer.documentPage(document, p);
        if (channelsPage)
            printer.imagePage(channels, pages);
    }
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(pdf.data()) == pdf.size() && file.commit();
}
