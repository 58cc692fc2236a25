#pragma once

#include "summary.h"
#include "testrecord.h"

#include <QString>

#include <QStringList>
#include <QVector>

// The summary of one test as plain text for the terminal: the test's heading with the facts
// given (label and value), then every table with its columns lined up.
QString summaryText(const TestRecord &test, const QVector<SummaryTable> &tables,
                    const QVector<QStringList> &facts = {});
