#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The records under some folders as one CSV, for a floor's spreadsheet or database: a header
// row, then a row for each test's summary.json found under them (at any depth), in the order of
// their paths. RFC 4180 with CR LF; text from the log or the options is never a formula.
struct CollectResult
{
    QByteArray csv;
    int records = 0;
    // "PATH: what is wrong" for a folder that cannot be read or a summary.json that is not
    // one of this tool's records; csv is then empty.
    QString error;
};

CollectResult collectRecords(const QStringList &folders);
