#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// The files of a record, in the order they are written; SHA256SUMS, last, lists the others.
namespace recordfile {
inline const QString readings = QStringLiteral("readings.csv");
inline const QString chart = QStringLiteral("chart.png");
inline const QString channels = QStringLiteral("channels.png");
inline const QString report = QStringLiteral("report.pdf");
inline const QString summary = QStringLiteral("summary.json");
inline const QString checksums = QStringLiteral("SHA256SUMS");
inline const QStringList all{readings, chart, channels, report, summary, checksums};
} // namespace recordfile

// The folder of a record, replaced whole or not at all. Every file is written into a staging
// folder inside it first; only when all are written does commit() take away the earlier
// record's files (its top-level files and test-N folders) and move the new ones into place, so
// that nothing of an earlier report of the log survives beside the new one. Files of other
// names in the folder are left as they are. Failed or abandoned, the staging folder goes away.
class RecordFolder
{
public:
    explicit RecordFolder(const QString &folder);

    // Creates the folder and the staging folder; false with error() set when it cannot.
    bool begin();
    // Where to write the record's file "relative" ("readings.csv", "test-2/chart.png"); its
    // folder is made. Empty, with error() set, when it cannot be.
    QString stagedPath(const QString &relative);
    QString finalPath(const QString &relative) const;
    bool commit();
    QString error() const { return m_error; }

private:
    bool removeEarlierRecord();
    bool moveEntries(const QString &from, const QString &to);

    QString m_folder;
    std::unique_ptr<QTemporaryDir> m_staging;
    QString m_error;
};
