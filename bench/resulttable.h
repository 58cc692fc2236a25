#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// The one table the bench prints: a row per figure, with its target and whether it is met.
class ResultTable
{
public:
    enum Verdict { Met, Missed, Info };

    void add(const QString &figure, const QString &measured, const QString &target,
             Verdict verdict);
    // Adds a row whose verdict is met when ok holds.
    void check(const QString &figure, const QString &measured, const QString &target, bool ok);
    void note(const QString &line);
    // Markdown, ready for the results file.
    QString markdown() const;
    int missed() const;

private:
    struct Row
    {
        QString figure, measured, target;
        Verdict verdict;
    };
    QVector<Row> m_rows;
    QStringList m_notes;
};
