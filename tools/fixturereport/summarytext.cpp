/*
 * Lays out one test's summary as plain text: a heading of labelled lines, then each table after a
 * blank line. summaryText() joins the two parts; the tables arrive with their figures already
 * worded, and only their spacing is decided here.
 */
#include "summarytext.h"

#include "durationtext.h"
#include "stageinference.h"

#include <algorithm>

namespace {

const QString timeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");

QString heading(const TestRecord &test, const QVector<QStringList> &facts)
{
    QStringList lines;
    lines << QString("Log: %1").arg(test.logPath);
    if (!test.panelVersion.isEmpty())
        lines << QString("Panel: fixturepanel %1").arg(test.panelVersion);
    if (test.testsInLog > 1)
        lines << QString("Test %1 of %2 in this log").arg(test.number).arg(test.testsInLog);
    if (test.firstTime.isValid())
        lines << QString("From %1 to %2 (%3)")
                     .arg(test.firstTime.toString(timeFormat), test.lastTime.toString(timeFormat),
                          offsetText(test.zone.offsetS))
              << QString("Durations from %1").arg(clockText(test));
    else
        lines << "No timestamps";
    // A stage of 0 stands for unknown: unknownStageText() then supplies the words, and the line
    // below leaves out the inferred mark.
    const QString stage =
        test.stage == 0 ? unknownStageText(test) : QString("%1 °C").arg(test.stage);
    lines << QString("Stage: %1%2")
                 .arg(stage, test.stageInferred && test.stage != 0 ? QStringLiteral(" (inferred)")
                                                                   : QString());
    if (test.readings.isEmpty())
        lines << "No reading in this test";
    for (const QStringList &fact : facts)
        lines << fact.join(": ");
    return lines.join('\n') + '\n';
}

QString tableText(const SummaryTable &table)
{
    // The header sets how many columns are measured. A cell beyond them is still printed, but is
    // not lined up.
    QVector<int> widths(table.header.size(), 0);
    const auto measure = [&widths](const QStringList &cells) {
        for (int i = 0; i < cells.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], int(cells[i].size()));
    };
    measure(table.header);
    for (const QStringList &row : table.rows)
        measure(row);
    const auto line = [&widths](const QStringList &cells) {
        QString out = "  ";
        for (int i = 0; i < cells.size(); ++i) {
            const bool last = i + 1 == cells.size();
            // Two spaces part the columns: a widest cell of 7 characters pads its column to 9. The
            // last cell is not padded, so short rows get no trailing blanks.
            out += last ? cells[i] : cells[i].leftJustified(widths.value(i) + 2);
        }
        return out + '\n';
    };
    QString out = table.title + '\n';
    if (!table.note.isEmpty())
        out += "  " + table.note + '\n';
    out += line(table.header);
    for (const QStringList &row : table.rows)
        out += line(row);
    return out;
}

} // namespace

QString summaryText(const TestRecord &test, const QVector<SummaryTable> &tables,
                    const QVector<QStringList> &facts)
{
    QString out = heading(test, facts);
    for (const SummaryTable &table : tables)
        out += '\n' + tableText(table);
    return out;
}
