/*
 * Gathers rows and notes in memory, in the order they are added, and renders them as one Markdown
 * table with the notes as a bullet list below it. The count of missed figures comes from the same
 * rows, so a Missed row passed straight to add() counts like one from a failed check().
 */
#include "resulttable.h"

#include <QStringList>

void ResultTable::add(const QString &figure, const QString &measured, const QString &target,
                      Verdict verdict)
{
    m_rows.append({figure, measured, target, verdict});
}

void ResultTable::check(const QString &figure, const QString &measured, const QString &target,
                        bool ok)
{
    add(figure, measured, target, ok ? Met : Missed);
}

void ResultTable::note(const QString &line)
{
    m_notes << line;
}

QString ResultTable::markdown() const
{
    // Indexed by Verdict, so the texts must stay in the enum's order: Met, Missed, Info.
    static const char *const verdicts[] = {"met", "**missed**", "—"};
    QStringList out;
    out << "| figure | measured | target | verdict |"
        << "|---|---|---|---|";
    for (const Row &r : m_rows)
        out << QString("| %1 | %2 | %3 | %4 |")
                   .arg(r.figure, r.measured, r.target.isEmpty() ? "—" : r.target,
                        verdicts[r.verdict]);
    if (!m_notes.isEmpty()) {
        out << "";
        for (const QString &n : m_notes)
            out << "- " + n;
    }
    return out.join('\n') + '\n';
}

int ResultTable::missed() const
{
    int n = 0;
    for (const Row &r : m_rows)
        n += r.verdict == Missed;
    return n;
}
