#include "pdfreport.h"

#include "stageinference.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>

namespace {

const QString timeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");
const QUrl chartUrl(QStringLiteral("report:chart.png"));
const QUrl channelsUrl(QStringLiteral("report:channels.png"));
// The charts' width on the page in the document's pixels (1/96 in): the text width of an A4
// page between its 2 cm margins.
constexpr int chartWidth = 620;
// The document's pixels per inch, and the margins, header and footer in them.
constexpr double documentDpi = 96;
constexpr double margin = 2 / 2.54 * documentDpi;
constexpr double headerHeight = 28;
constexpr double footerHeight = 24;

QString cell(const QString &tag, const QString &text, const QString &attributes = QString())
{
    return QString("<%1%2>%3</%1>").arg(tag, attributes, text.toHtmlEscaped());
}

// The first column names what a row is about; the figures after it line up on the right.
QString row(const QString &tag, const QStringList &cells)
{
    QString html = "<tr>";
    for (int i = 0; i < cells.size(); ++i)
        html += cell(tag, cells[i], i == 0 ? " align=\"left\"" : " align=\"right\"");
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

QString logName(const TestRecord &test, const PageFacts &facts)
{
    return facts.logName.isEmpty() ? QFileInfo(test.logPath).fileName() : facts.logName;
}

QString heading(const TestRecord &test, const PageFacts &pageFacts)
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

    const QString title = QString("Thermal test report: %1").arg(logName(test, pageFacts));
    QString html = cell("h1", title) + "<table cellpadding=\"2\">";
    for (const QStringList &fact : facts)
        html += "<tr>" + cell("td", fact[0]) + cell("td", fact[1]) + "</tr>";
    html += "</table>";
    if (!test.notes.isEmpty()) {
        html += "<p><b>Notes</b></p><ul>";
        for (const QString &note : test.notes)
            html += cell("li", note);
        html += "</ul>";
    }
    return html;
}

// A chart as wide as the text; empty for no image.
QString imageHtml(const QUrl &url, const QImage &image, const QString &attributes = QString())
{
    if (image.isNull())
        return QString();
    const int height = image.height() * chartWidth / std::max(1, image.width());
    return QString("<p%1><img src=\"%2\" width=\"%3\" height=\"%4\"></p>")
        .arg(attributes, url.toString())
        .arg(chartWidth)
        .arg(height);
}

QString tableHtml(const SummaryTable &table)
{
    QString html = cell("h2", table.title);
    if (!table.note.isEmpty())
        html += cell("p", table.note);
    html += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\""
            " style=\"border-collapse: collapse; border-color: #808080\">";
    // A header row is repeated at the top of every page the table runs onto.
    if (!table.header.isEmpty())
        html += "<thead>" + row("th", table.header) + "</thead>";
    for (const QStringList &cells : table.rows)
        html += row("td", cells);
    return html + "</table>";
}

// The document laid out on pages of the body's size, each drawn under a header that names the
// test and over a footer that numbers it: QTextDocument::print numbers pages but heads none.
void printPages(QTextDocument &document, QPdfWriter &writer, const TestRecord &test,
                const PageFacts &facts)
{
    QPainter painter(&writer);
    const double scale = writer.resolution() / documentDpi;
    const QSizeF page = writer.pageLayout().fullRectPixels(writer.resolution()).size() / scale;
    const QRectF body(margin, margin + headerHeight, page.width() - 2 * margin,
                      page.height() - 2 * margin - headerHeight - footerHeight);
    document.setPageSize(body.size());
    const int pages = document.pageCount();

    QString left = QString("Test %1 of %2").arg(test.number).arg(logName(test, facts));
    QStringList right;
    if (!facts.unit.isEmpty())
        right << "Unit " + facts.unit;
    if (!facts.operatorName.isEmpty())
        right << "Operator " + facts.operatorName;
    // In the document's pixels, which the painter scales to the page: 8 pt.
    QFont font = document.defaultFont();
    font.setPixelSize(11);
    painter.scale(scale, scale);
    for (int p = 0; p < pages; ++p) {
        if (p > 0)
            writer.newPage();
        painter.setFont(font);
        painter.setPen(Qt::darkGray);
        const QRectF header(margin, margin, body.width(), headerHeight - 8);
        painter.drawText(header, Qt::AlignLeft | Qt::AlignBottom, left);
        painter.drawText(header, Qt::AlignRight | Qt::AlignBottom, right.join("   "));
        painter.drawLine(QPointF(margin, margin + headerHeight - 4),
                         QPointF(margin + body.width(), margin + headerHeight - 4));
        const QRectF footer(margin, body.bottom() + 4, body.width(), footerHeight - 4);
        painter.drawText(footer, Qt::AlignRight | Qt::AlignBottom,
                         QString("page %1 of %2").arg(p + 1).arg(pages));

        painter.save();
        painter.translate(body.left(), body.top() - p * body.height());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, p * body.height(), body.width(), body.height());
        painter.setClipRect(context.clip);
        document.documentLayout()->draw(&painter, context);
        painter.restore();
    }
}

} // namespace

bool writePdfReport(const TestRecord &test, const QVector<SummaryTable> &tables,
                    const QImage &chart, const QImage &channels, const QString &path,
                    const PageFacts &facts)
{
    // The PDF is made in memory and written in one checked write: the PDF writer does not
    // look at what its writes return, and a write cut short by a full disk reports no error.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);

    QString html = heading(test, facts) + imageHtml(chartUrl, chart);
    for (const SummaryTable &table : tables)
        html += tableHtml(table);
    // The small plots of the channels need the whole page to be read.
    html += imageHtml(channelsUrl, channels, " style=\"page-break-before: always\"");

    QTextDocument document;
    QFont font = document.defaultFont();
    font.setPointSizeF(9);
    // Ligatures would come back from the PDF as "ﬁ", and a search for "file" would miss them.
    font.setStyleStrategy(QFont::PreferNoShaping);
    document.setDefaultFont(font);
    document.addResource(QTextDocument::ImageResource, chartUrl, chart);
    document.addResource(QTextDocument::ImageResource, channelsUrl, channels);
    document.setHtml(html);

    {
        QPdfWriter writer(&pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(300);
        writer.setPageMargins(QMarginsF());
        writer.setTitle(QString("Thermal test report: %1").arg(logName(test, facts)));
        writer.setCreator("fixturereport");
        printPages(document, writer, test, facts);
    }
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(pdf.data()) == pdf.size() && file.commit();
}
