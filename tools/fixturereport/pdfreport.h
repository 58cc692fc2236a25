#pragma once

#include "summary.h"
#include "testrecord.h"

#include <QImage>
#include <QString>

// The A4 report: log file, first and last timestamp, stage (marked "inferred" when it was),
// the chart, the summary tables, and the chart of every channel on a page of its own. Written
// to a temporary file and renamed into place only when whole: false when any write failed, and
// then no file is left under the name.
bool writePdfReport(const TestRecord &test, const QVector<SummaryTable> &tables,
                    const QImage &chart, const QImage &channels, const QString &path);
