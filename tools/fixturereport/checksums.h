#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// SHA256SUMS of the named files in folder, as sha256sum writes it and `sha256sum -c` checks it:
// "<hex>  <name>" a line. Empty, with the first file that cannot be read in *unreadable, when
// one cannot.
QByteArray sha256Sums(const QString &folder, const QStringList &names, QString *unreadable);
