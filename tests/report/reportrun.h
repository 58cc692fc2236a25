#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// fixturereport run as the test floor runs it, with the built-in criteria whatever the user
// running the tests keeps, in a time zone of UTC+1 in December (the logs' local times).
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// program: the report tool, or a shell that starts it; arguments then start with its own.
// env: the environment the tool is started in, before the two settings above.
Run report(const QStringList &arguments, const QString &program = FIXTUREREPORT_PATH,
           QProcessEnvironment env = QProcessEnvironment::systemEnvironment());

// Whether the record's summary.json at path holds to docs/summary.schema.json and every moment in
// it reads back through Python's ISO 8601 parser with its offset; the reason goes to the test's
// log when it does not.
bool summaryIsValid(const QString &path);
