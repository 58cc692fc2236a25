#pragma once

#include "summary.h"
#include "testrecord.h"

#include <QString>

// The summary of one test as plain text for the terminal: the test's heading, then every table
// with its columns lined up.
QString summaryText(const TestRecord &test, const QVector<SummaryTable> &tables);
