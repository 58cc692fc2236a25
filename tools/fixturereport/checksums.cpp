/*
 * Hashes the named files in the order given; the first that fails to open or read discards the
 * lines gathered so far.
 */
#include "checksums.h"

#include "sha256.h"

#include <QDir>
#include <QFile>

QByteArray sha256Sums(const QString &folder, const QStringList &names, QString *unreadable)
{
    QByteArray sums;
    for (const QString &name : names) {
        QFile file(QDir(folder).filePath(name));
        Sha256 hash;
        if (!file.open(QIODevice::ReadOnly) || !hash.add(file)) {
            *unreadable = name;
            return QByteArray();
        }
        sums += hash.result().toHex() + "  " + name.toUtf8() + '\n';
    }
    return sums;
}
