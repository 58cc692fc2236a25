/*
 * Deletes, replaces or reads motor.ini as raw bytes, with path() as the one place that names it.
 */
#include "motorini.h"

#include <QCoreApplication>
#include <QFile>

namespace motorini {

QString path()
{
    // The directory is that of the running executable, not the working directory, so a
    // QCoreApplication must exist first.
    return QCoreApplication::applicationDirPath() + "/motor.ini";
}

void remove()
{
    QFile::remove(path());
}

void writeText(const QByteArray &text)
{
    QFile file(path());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
}

QByteArray readText()
{
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray text = file.readAll();
    // An existing empty file must not read as "missing".
    return text.isNull() ? QByteArray("") : text;
}

} // namespace motorini
