/*
 * Runs the outside tools that the package checks need and gathers each run's outcome, output and
 * error text in one CommandResult. Finding the .deb and unpacking it go through that same runner.
 */
#include "debpackage.h"

#include <QProcess>

QString debArchitecture()
{
    return QString::fromUtf8(
               runCommand(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).out)
        .trimmed();
}

QString packageFile()
{
    return QStringLiteral(PACKAGE_DIST_DIR "/fixturepanel_" PACKAGE_VERSION "_%1.deb")
        .arg(debArchitecture());
}

QString CommandResult::describe() const
{
    // Both outputs go in with one arg call, so a %5 inside stdout is not taken for a place marker.
    return QStringLiteral("%1 (%2, exit %3)\nstdout: %4\nstderr: %5")
        .arg(command, finished ? QStringLiteral("finished") : QStringLiteral("not finished"))
        .arg(exitCode)
        .arg(QString::fromUtf8(out), QString::fromUtf8(err));
}

CommandResult runCommand(const QString &program, const QStringList &arguments, int timeoutMs,
                         const QProcessEnvironment &environment)
{
    CommandResult result;
    result.command = (QStringList{program} + arguments).join(QLatin1Char(' '));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // A program that cannot start leaves finished false and exitCode -1, with Qt's reason in err.
    if (!process.waitForStarted()) {
        result.err = process.errorString().toUtf8();
        return result;
    }
    // The child reads end of file at once, so a tool that asks for input does not wait.
    process.closeWriteChannel();
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
    }
    // A crash also ends the wait, so finished needs a normal exit too.
    result.finished = result.finished && process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

bool unpackPackage(const QString &root, QString *error)
{
    const CommandResult unpack =
        runCommand(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), packageFile(), root});
    if (unpack.finished && unpack.exitCode == 0)
        return true;
    *error = unpack.describe();
    return false;
}
