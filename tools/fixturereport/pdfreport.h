#pragma once

#include "summary.h"
#include "testrecord.h"
#include "verdict.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

// What every page names beside the test: the log, the board under test, the operator, the
// record's id; the facts of the record (its provenance); and the verdict that opens page 1.
struct PageFacts
{
    QString logName; // empty: the log file's name
    QString unit;
    QString operatorName;
    QVector<QStringList> recordFacts;
    QString recordId = QString(); // at the foot of every page; empty for none
    std::optional<Verdict> verdict = std::nullopt;
};

// The A4 report. Page 1 opens with the verdict in large type (PASS green, FAIL red, INCOMPLETE
// amber) and what failed, then the criteria, the chart and the lines to sign; the record's
// facts (log file, first and last timestamp, stage, provenance) after them, then the summary
// tables (`tables`: without the verdict's), and the chart of every channel on a page of its own.
// A test without a reading (closed in its pre-heat) leaves out the tables of regulation
// figures; without `channels` there is no channels' page. Every page headed "Test N of LOG" with
// the unit and operator, and at its foot the record's id and "page X of Y". Written to a temporary
// file and renamed into place only when whole: false when any write failed, and then no file is
// left under the name.
bool writePdfReport(const TestRecord &test, const QVector<SummaryTable> &tables,
                    const QImage &chart, const QImage &channels, const QString &path,
                    const PageFacts &facts = PageFacts());
