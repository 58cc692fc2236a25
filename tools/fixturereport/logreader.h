#pragma once

#include "testrecord.h"

#include <QByteArray>
#include <QString>
#include <QVector>

class LogInput;

// What the log was, as read: for the record's provenance.
struct LogSource
{
    // As given; "-" is standard input.
    QString path;
    // The name the record gives it: the file's name, or "standard input".
    QString name;
    QByteArray sha256;
    qint64 bytes = 0;
    bool compressed = false;
    bool pipe = false;
    QString owner;
};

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
    LogSource source;
};

// stage: 40 or 70 as given on the command line; 0 to infer each test's stage from its log.
LogReadResult readLog(const QString &path, int stage = 0);
// The same from a log already opened (LogInput::openLog).
LogReadResult readLog(LogInput &input, const QString &path, int stage = 0);
