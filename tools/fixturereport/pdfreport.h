#pragma once

#include "summary.h"
#include "testrecord.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector>

// What every page names beside the test: the log, the board under test, the operator; and the
// facts of the record (its provenance) for the first page.
struct PageFacts
{
    QString logName; // empty: the log file's name
    QString unit;
    QString operatorName;
    QVector<QStringList> recordFacts;
};

// The A4 report: log file, first and last timestamp, stage (marked "inferred" when it was),
// the chart, the summary tables, and the chart of every channel on a page of its own; every
// page headed "Test N of LOG" with the unit and operator, and numbered "page X of Y". Written
// to a temporary file and renamed into place only when whole: false when any write failed, and
// then no file is left under the name.
bool writePdfReport(const TestRecord &test, const QVector<SummaryTable> &tables,
                    const QImage &chart, const QImage &channels, const QString &path,
                    const PageFacts &facts = PageFacts());
