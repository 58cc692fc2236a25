#include "checksums.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

QByteArray sha256Sums(const QString &folder, const QStringList &names, QString *unreadable)
{
    QByteArray sums;
    for (const QString &name : names) {
        QFile file(QDir(folder).filePath(name));
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
            *unreadable = name;
            return QByteArray();
        }
        sums += hash.result().toHex() + "  " + name.toUtf8() + '\n';
    }
    return sums;
}
