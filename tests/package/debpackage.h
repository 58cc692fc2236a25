#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The package under test and the commands that its checks run on it.

// dist/fixturepanel_<version>_<architecture>.deb, named after this machine's architecture.
QString packageFile();
QString debArchitecture();

struct CommandResult
{
    QString command;
    bool finished = false; // false: did not start, crashed, or was killed at the deadline
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    // For failure messages: the command and what it wrote.
    QString describe() const;
};

CommandResult
runCommand(const QString &program, const QStringList &arguments, int timeoutMs = 60000,
           const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// The package's files under root, as dpkg would place them (dpkg-deb -x).
bool unpackPackage(const QString &root, QString *error);
