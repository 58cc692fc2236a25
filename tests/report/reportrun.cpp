/*
 * Runs the report tool to its end and collects its exit code and output, decoded as UTF-8.
 */
#include "reportrun.h"

#include <QDir>
#include <QProcess>

Run report(const QStringList &arguments, const QString &program, QProcessEnvironment env)
{
    QProcess process;
    env.insert("TZ", "Europe/Berlin");
    env.insert("XDG_CONFIG_HOME", QDir::temp().filePath("fixturereport-tests-no-config"));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Run run;
    // A failed start, a crash or sixty seconds without finishing leaves exitCode at -1 and both
    // texts empty.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}
