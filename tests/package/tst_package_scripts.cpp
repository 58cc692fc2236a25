// The package's maintainer scripts, run by dpkg itself against a scratch root (dpkg --root
// without chroot, so the scripts find the root in DPKG_ROOT): the folder of motor.ini is opened
// to the operators, and motor.ini, the fixture's record of where its lift is, outlives
// installation, upgrade and removal untouched; only a purge takes it.
#include "debpackage.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <grp.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString programFolder = QStringLiteral("opt/fixturepanel/bin");

struct FileState
{
    bool exists = false;
    QByteArray content;
    QDateTime modified;
    uint ownerId = 0;
    uint groupId = 0;
    QFile::Permissions permissions;

    bool operator==(const FileState &other) const
    {
        return exists == other.exists && content == other.content && modified == other.modified &&
               ownerId == other.ownerId && groupId == other.groupId &&
               permissions == other.permissions;
    }
};

FileState stateOf(const QString &path)
{
    FileState state;
    QFile file(path);
    const QFileInfo info(path);
    state.exists = info.exists();
    if (state.exists && file.open(QIODevice::ReadOnly))
        state.content = file.readAll();
    state.modified = info.lastModified();
    state.ownerId = info.ownerId();
    state.groupId = info.groupId();
    state.permissions = info.permissions();
    return state;
}

char *describe(const FileState &state)
{
    return qstrdup(qPrintable(
        QStringLiteral("exists %1, %2:%3, mode %4, modified %5, content '%6'")
            .arg(state.exists)
            .arg(state.ownerId)
            .arg(state.groupId)
            .arg(int(state.permissions), 0, 16)
            .arg(state.modified.toString(Qt::ISODateWithMs), QString::fromUtf8(state.content))));
}

} // namespace

namespace QTest {
template <> char *toString(const FileState &state)
{
    return describe(state);
}
} // namespace QTest

class PackageScripts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void positionFileOutlivesUpgradeAndRemoval();
    void purgeWithoutPositionFile();

private:
    QString inRoot(const QString &relative) const { return m_root->filePath(relative); }
    CommandResult dpkg(const QStringList &arguments) const;
    void checkFolderOpenToOperators() const;

    QTemporaryDir m_work;
    QString m_upgradePackage;
    std::unique_ptr<QTemporaryDir> m_root;
};

void PackageScripts::initTestCase()
{
    QVERIFY2(QFile::exists(packageFile()),
             qPrintable(packageFile() + " is missing; scripts/package builds it"));
    if (geteuid() != 0)
        QSKIP("dpkg unpacks into a scratch root only as root (CI runs as root)");
    QVERIFY2(getgrnam("dialout"), "this machine has no group dialout");

    // The same package with a later version, so that dpkg runs the scripts of an upgrade.
    const QString tree = m_work.filePath(QStringLiteral("upgrade"));
    const CommandResult unpack =
        runCommand(QStringLiteral("dpkg-deb"), {QStringLiteral("-R"), packageFile(), tree});
    QVERIFY2(unpack.exitCode == 0, qPrintable(unpack.describe()));
    QFile control(tree + QStringLiteral("/DEBIAN/control"));
    QVERIFY(control.open(QIODevice::ReadOnly));
    QByteArray fields = control.readAll();
    control.close();
    fields.replace("\nVersion: " PACKAGE_VERSION "\n", "\nVersion: " PACKAGE_VERSION "+1\n");
    QVERIFY(control.open(QIODevice::WriteOnly | QIODevice::Truncate));
    control.write(fields);
    control.close();
    m_upgradePackage = m_work.filePath(QStringLiteral("upgrade.deb"));
    const CommandResult build = runCommand(QStringLiteral("dpkg-deb"),
                                           {"--root-owner-group", "-b", tree, m_upgradePackage});
    QVERIFY2(build.exitCode == 0, qPrintable(build.describe()));
}

void PackageScripts::init()
{
    m_root = std::make_unique<QTemporaryDir>(m_work.filePath(QStringLiteral("root-XXXXXX")));
    // Open to everyone, like /, so that an operator's account can reach the program folder.
    const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::ExeOther;
    QVERIFY(QFile::setPermissions(m_work.path(), open));
    QVERIFY(QFile::setPermissions(m_root->path(), open));
    for (const char *folder : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/log"})
        QVERIFY(QDir().mkpath(inRoot(QString::fromLatin1(folder))));
    QFile status(inRoot(QStringLiteral("var/lib/dpkg/status")));
    QVERIFY(status.open(QIODevice::WriteOnly));
}

CommandResult PackageScripts::dpkg(const QStringList &arguments) const
{
    // The scratch root has no libraries, so its dependencies are not there to satisfy.
    return runCommand(QStringLiteral("dpkg"),
                      QStringList{"--root=" + m_root->path(), "--force-script-chrootless",
                                  "--force-depends",
                                  "--log=" + inRoot(QStringLiteral("var/log/dpkg.log"))} +
                          arguments,
                      120000);
}

void PackageScripts::checkFolderOpenToOperators() const
{
    const QString folder = inRoot(programFolder);
    struct stat info = {};
    QCOMPARE(stat(qPrintable(folder), &info), 0);
    QCOMPARE(info.st_gid, getgrnam("dialout")->gr_gid);
    QCOMPARE(info.st_mode & 07777, mode_t(02775));

    // An operator: not root, not the owner, in the group dialout.
    const CommandResult probe = runCommand(
        QStringLiteral("setpriv"),
        {"--reuid=65534", "--regid=65534", "--groups=" + QString::number(info.st_gid), "--", "sh",
         "-c", "echo 1 > \"$0/probe\" && mv \"$0/probe\" \"$0/probe.saved\"", folder});
    QVERIFY2(probe.exitCode == 0, qPrintable(probe.describe()));
    const QString saved = folder + QStringLiteral("/probe.saved");
    QCOMPARE(QFileInfo(saved).groupId(), info.st_gid);
    QVERIFY(QFile::remove(saved));
}

void PackageScripts::positionFileOutlivesUpgradeAndRemoval()
{
    const QString positionFile = inRoot(programFolder + QStringLiteral("/motor.ini"));
    QVERIFY(QDir().mkpath(inRoot(programFolder)));
    {
        QFile file(positionFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Motor]\nPosition=7\n");
        QVERIFY(file.setFileTime(QDateTime(QDate(2026, 1, 5), QTime(8, 30)),
                                 QFileDevice::FileModificationTime));
    }
    const FileState seeded = stateOf(positionFile);

    const CommandResult install = dpkg({"-i", packageFile()});
    QVERIFY2(install.exitCode == 0, qPrintable(install.describe()));
    QVERIFY(QFile::exists(inRoot(programFolder + QStringLiteral("/fixturepanel"))));
    checkFolderOpenToOperators();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(stateOf(positionFile), seeded);

    const CommandResult upgrade = dpkg({"-i", m_upgradePackage});
    QVERIFY2(upgrade.exitCode == 0 && upgrade.out.contains("over (" PACKAGE_VERSION ")"),
             qPrintable(upgrade.describe()));
    checkFolderOpenToOperators();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(stateOf(positionFile), seeded);

    const CommandResult remove = dpkg({"-r", "fixturepanel"});
    QVERIFY2(remove.exitCode == 0, qPrintable(remove.describe()));
    QVERIFY(!QFile::exists(inRoot(programFolder + QStringLiteral("/fixturepanel"))));
    QCOMPARE(stateOf(positionFile), seeded);

    const CommandResult purge = dpkg({"-P", "fixturepanel"});
    QVERIFY2(purge.exitCode == 0, qPrintable(purge.describe()));
    QVERIFY(!QFile::exists(positionFile));
    QVERIFY(!QFile::exists(inRoot(QStringLiteral("opt/fixturepanel"))));
}

void PackageScripts::purgeWithoutPositionFile()
{
    const CommandResult install = dpkg({"-i", packageFile()});
    QVERIFY2(install.exitCode == 0, qPrintable(install.describe()));
    const CommandResult purge = dpkg({"-P", "fixturepanel"});
    QVERIFY2(purge.exitCode == 0 && !purge.err.contains("postrm"), qPrintable(purge.describe()));
    QVERIFY(!QFile::exists(inRoot(QStringLiteral("opt/fixturepanel"))));
}

QTEST_GUILESS_MAIN(PackageScripts)
#include "tst_package_scripts.moc"
