/*
 * Runs the report tool and the Python summary check as child processes, each waited for up to a
 * time limit.
 */
#include "reportrun.h"

#include <QDir>
#include <QProcess>

Run report(const QStringList &arguments, const QString &program, QProcessEnvironment env)
{
    QProcess process;
    // Set after the caller's variables, so these two win over any of the same name in env.
    env.insert("TZ", "Europe/Berlin");
    env.insert("XDG_CONFIG_HOME", QDir::temp().filePath("fixturereport-tests-no-config"));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Run run;
    // A failed start, a crash or 60 s without an end leaves exitCode at -1 and both texts empty.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

bool summaryIsValid(const QString &path)
{
    QProcess check;
    // Merged so that readAll() below also returns what Python writes to standard error.
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start("python3", {SUMMARY_CHECK_PATH, SUMMARY_SCHEMA_PATH, path});
    if (!check.waitForFinished(30000) || check.exitStatus() != QProcess::NormalExit)
        return false;
    if (check.exitCode() != 0)
        qWarning("%s: %s", qPrintable(path), check.readAll().constData());
    return check.exitCode() == 0;
}
