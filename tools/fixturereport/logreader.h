#pragma once

#include "testrecord.h"

#include <QString>
#include <QVector>

// The tests of a panel log. The file is read line by line and never held in memory; a test
// runs from a start of the panel (or a new start request after readings) to the next one.
// A run of the panel that started no test is counted with the test after it, or with the one
// before it at the end of the log.
struct LogReadResult
{
    // One line for the operator when the log cannot be used (missing, unreadable, without a
    // single line of the panel's, or without a test); tests is then empty.
    QString error;
    QVector<TestRecord> tests;
};

// stage: 40 or 70 as given on the command line; 0 to infer each test's stage from its log.
LogReadResult readLog(const QString &path, int stage = 0);
