/*
 * Gathers a record's files in a temporary staging folder, then swaps them in for the earlier
 * record by renaming. begin() has to succeed first, since stagedPath() and commit() both use the
 * folder it makes. commit() clears the old names before it moves the new files, because a rename
 * does not overwrite. Failures come back as false or an empty path, with the reason in m_error.
 */
#include "recordfolder.h"

#include <QDir>
#include <QRegularExpression>

namespace {

bool isTestFolder(const QString &name)
{
    static const QRegularExpression pattern("^test-[0-9]+$");
    return pattern.match(name).hasMatch();
}

} // namespace

RecordFolder::RecordFolder(const QString &folder) : m_folder(QDir(folder).absolutePath()) {}

bool RecordFolder::begin()
{
    if (!QDir().mkpath(m_folder)) {
        m_error = QString("%1: cannot create the folder").arg(m_folder);
        return false;
    }
    // Inside the target folder, so that the moves in commit() normally stay on one file system.
    m_staging = std::make_unique<QTemporaryDir>(QDir(m_folder).filePath(".fixturereport-XXXXXX"));
    if (!m_staging->isValid()) {
        m_error = QString("%1: cannot be written (%2)").arg(m_folder, m_staging->errorString());
        return false;
    }
    return true;
}

QString RecordFolder::finalPath(const QString &relative) const
{
    return QDir(m_folder).filePath(relative);
}

QString RecordFolder::stagedPath(const QString &relative)
{
    const QString path = QDir(m_staging->path()).filePath(relative);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        m_error =
            QString("%1: cannot create the folder").arg(QFileInfo(finalPath(relative)).path());
        return QString();
    }
    return path;
}

bool RecordFolder::removeEarlierRecord()
{
    QDir folder(m_folder);
    for (const QString &name : recordfile::all)
        if (folder.exists(name) && !folder.remove(name)) {
            m_error = QString("%1: cannot be replaced").arg(folder.filePath(name));
            return false;
        }
    for (const QString &name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!isTestFolder(name))
            continue;
        QDir test(folder.filePath(name));
        // Results are not checked here: a listed file may be absent, and one that stays makes a
        // later rename onto its name fail in moveEntries().
        for (const QString &file : recordfile::all)
            test.remove(file);
        // A test folder that holds files of other names stays, with them.
        folder.rmdir(name);
    }
    return true;
}

bool RecordFolder::commit()
{
    if (!removeEarlierRecord())
        return false;
    if (!moveEntries(m_staging->path(), m_folder))
        return false;
    m_staging.reset();
    return true;
}

bool RecordFolder::moveEntries(const QString &from, const QString &to)
{
    const QDir source(from);
    QDir target(to);
    for (const QString &name : source.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        // A test folder kept for files of other names takes the new record's files in it.
        const bool merge =
            QFileInfo(source.filePath(name)).isDir() && QFileInfo(target.filePath(name)).isDir();
        // With test-2 kept in the target, its staged files move one by one; otherwise test-2 moves
        // whole in one rename.
        if (merge ? !moveEntries(source.filePath(name), target.filePath(name))
                  : !target.rename(source.filePath(name), target.filePath(name))) {
            // The innermost call names the entry that failed; the outer ones keep that text.
            if (m_error.isEmpty())
                m_error = QString("%1: cannot be replaced").arg(target.filePath(name));
            return false;
        }
    }
    return true;
}
