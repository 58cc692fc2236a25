// The package's maintainer scripts, run by dpkg itself against a scratch root (dpkg --root
// without chroot, so the scripts find the root in DPKG_ROOT): the programs are root's alone,
// the state folder is opened to the operators, and motor.ini, the fixture's record of where its
// lift is, outlives installation, upgrade and removal untouched; only a purge takes it. An
// upgrade from the 1.0 package moves 1.0's motor.ini into the state folder. Two scratch
// operator accounts share the position file of a scratch install.
#include "debpackage.h"
#include "filebytes.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString programFolder = QStringLiteral("opt/fixturepanel/bin");
const QString stateFolder = QStringLiteral("var/opt/fixturepanel");

// A snapshot of one path, taken by stateOf(), so that two moments can be compared in one QCOMPARE;
// a rewrite with the same content still shows through the time.
struct FileState
{
    bool exists = false;
    bool isLink = false;
    QByteArray content;
    QDateTime modified;
    uint ownerId = 0;
    uint groupId = 0;
    QFile::Permissions permissions;

    bool operator==(const FileState &other) const
    {
        return exists == other.exists && isLink == other.isLink && content == other.content &&
               modified == other.modified && ownerId == other.ownerId && groupId == other.groupId &&
               permissions == other.permissions;
    }
};

FileState stateOf(const QString &path)
{
    FileState state;
    const QFileInfo info(path);
    // exists() follows a link and is false for a dangling one, as motor.ini in the program folder
    // is right after installation; a link counts as present here in either case.
    state.exists = info.exists() || info.isSymLink();
    state.isLink = info.isSymLink();
    if (state.isLink) {
        state.content = QFile::encodeName(info.symLinkTarget());
    } else {
        QFile file(path);
        if (info.isFile() && file.open(QIODevice::ReadOnly))
            state.content = file.readAll();
    }
    struct stat own = {};
    // lstat() gives the owner and time of a link itself and not of its target. The time is cut to
    // milliseconds: 5 s and 123456789 ns become 5123.
    if (lstat(QFile::encodeName(path).constData(), &own) == 0) {
        state.modified = QDateTime::fromMSecsSinceEpoch(qint64(own.st_mtim.tv_sec) * 1000 +
                                                        own.st_mtim.tv_nsec / 1000000);
        state.ownerId = own.st_uid;
        state.groupId = own.st_gid;
    }
    state.permissions = info.permissions();
    return state;
}

// Every path under root, with its state, except those under one of the skipped folders.
QMap<QString, FileState> treeState(const QString &root, const QStringList &skipped = {})
{
    QMap<QString, FileState> tree;
    // Hidden and System bring in dot files and dangling links, which would otherwise go unnoticed.
    // Without FollowSymlinks a link to a folder is listed but not entered.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        // The slash keeps a skipped name from matching its neighbours: "var/log" skips itself and
        // "var/log/dpkg.log", but not "var/logs".
        if (std::any_of(skipped.begin(), skipped.end(), [&](const QString &folder) {
                return relative == folder || relative.startsWith(folder + '/');
            }))
            continue;
        FileState state = stateOf(path);
        if (QFileInfo(path).isDir() && !state.isLink)
            state.modified = QDateTime(); // a folder's time changes with its entries
        tree.insert(relative, state);
    }
    return tree;
}

// The keys come in sorted order, so a list built by hand has to be sorted before it is compared.
QStringList pathsOf(const QMap<QString, FileState> &tree)
{
    return tree.keys();
}

// QtTest frees the text with delete[], which is why it is copied by qstrdup().
char *describe(const FileState &state)
{
    return qstrdup(qPrintable(
        QStringLiteral("exists %1, link %2, %3:%4, mode %5, modified %6, content '%7'")
            .arg(state.exists)
            .arg(state.isLink)
            .arg(state.ownerId)
            .arg(state.groupId)
            .arg(int(state.permissions), 0, 16)
            .arg(state.modified.toString(Qt::ISODateWithMs), QString::fromUtf8(state.content))));
}

bool setModified(const QString &path, const QDateTime &time)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) &&
           file.setFileTime(time, QFileDevice::FileModificationTime);
}

gid_t dialoutGroup()
{
    const group *entry = getgrnam("dialout");
    return entry ? entry->gr_gid : gid_t(-1);
}

// Two operator accounts made for the test and removed after it: each with a group of its own,
// as Debian makes users, and in the group dialout for the run of a command only (setpriv), so
// that the machine's group list is left as it was.
class ScratchOperators
{
public:
    ScratchOperators()
    {
        // The process id keeps the names of two concurrent runs apart: process 4321 makes
        // fpop1-4321 and fpop2-4321.
        const QString tag = QString::number(getpid());
        for (const char *name : {"op1", "op2"}) {
            const QString account = QStringLiteral("fp%1-%2").arg(QLatin1String(name), tag);
            const CommandResult add =
                runCommand(QStringLiteral("useradd"), {"--user-group", "--no-create-home",
                                                       "--shell", "/usr/sbin/nologin", account});
            // Leaves fewer than two accounts, so isValid() is false; an account made before the
            // failure is already listed and still removed by the destructor.
            if (add.exitCode != 0) {
                m_error = add.describe();
                return;
            }
            m_accounts << account;
        }
    }
    ~ScratchOperators()
    {
        for (const QString &account : m_accounts)
            runCommand(QStringLiteral("userdel"), {account});
    }
    ScratchOperators(const ScratchOperators &) = delete;
    ScratchOperators &operator=(const ScratchOperators &) = delete;

    bool isValid() const { return m_accounts.size() == 2; }
    QString error() const { return m_error; }
    QString account(int op) const { return m_accounts.value(op - 1); }
    uid_t uid(int op) const
    {
        const passwd *entry = getpwnam(qPrintable(account(op)));
        return entry ? entry->pw_uid : uid_t(-1);
    }

    // The command as operator op, with the usual umask 022.
    QStringList asOperator(int op, const QStringList &command) const
    {
        // The account's name serves as the group's name too, because useradd --user-group made one
        // of the same name. In the shell call, the second "sh" is $0 and the command follows as
        // "$@", so paths with spaces stay whole. exec puts the command in the shell's own process,
        // so that the process id seen by QProcess is the command's.
        return QStringList{"--reuid=" + account(op),
                           "--regid=" + account(op),
                           "--groups=" + QString::number(dialoutGroup()),
                           "--",
                           "sh",
                           "-c",
                           "umask 022 && exec \"$@\"",
                           "sh"} +
               command;
    }
    CommandResult run(int op, const QStringList &command) const
    {
        return runCommand(QStringLiteral("setpriv"), asOperator(op, command), 60000);
    }

private:
    QStringList m_accounts;
    QString m_error;
};

} // namespace

namespace QTest {
template <> char *toString(const FileState &state)
{
    return describe(state);
}
} // namespace QTest

// Each test works in a root of its own, made by init(); the upgrade package built once by
// initTestCase() is shared.
class PackageScripts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void installRemovePurge();
    void positionFileOutlivesUpgradeAndRemoval();
    void upgradeFromRelease10();
    void operatorsShareThePositionFile();

private:
    QString inRoot(const QString &relative) const { return m_root->filePath(relative); }
    CommandResult dpkg(const QStringList &arguments) const;
    void checkProgramsRootOnly() const;
    void checkStateFolder() const;
    bool installAndCheck(const QString &package);

    // Declared before m_root, whose folder lies inside this one, so that the inner folder is
    // removed first when the object is destroyed.
    QTemporaryDir m_work;
    QString m_upgradePackage;
    std::unique_ptr<QTemporaryDir> m_root;
    QMap<QString, FileState> m_bareRoot;
};

void PackageScripts::initTestCase()
{
    QVERIFY2(QFile::exists(packageFile()),
             qPrintable(packageFile() + " is missing; scripts/package builds it"));
    if (geteuid() != 0)
        QSKIP("dpkg unpacks into a scratch root only as root (CI runs as root)");
    QVERIFY2(dialoutGroup() != gid_t(-1), "this machine has no group dialout");

    // The same package with a later version, so that dpkg runs the scripts of an upgrade.
    const QString tree = m_work.filePath(QStringLiteral("upgrade"));
    const CommandResult unpack =
        runCommand(QStringLiteral("dpkg-deb"), {QStringLiteral("-R"), packageFile(), tree});
    QVERIFY2(unpack.exitCode == 0, qPrintable(unpack.describe()));
    QFile control(tree + QStringLiteral("/DEBIAN/control"));
    QVERIFY(control.open(QIODevice::ReadOnly));
    QByteArray fields = control.readAll();
    control.close();
    // The newlines on both sides tie the match to the whole Version line. The suffix +1 sorts
    // after the unchanged version in dpkg's ordering, so the result counts as an upgrade.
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
    // QTemporaryDir folders are open to their owner alone, and the operator has to pass through
    // both to reach the root's content.
    QVERIFY(QFile::setPermissions(m_work.path(), open));
    QVERIFY(QFile::setPermissions(m_root->path(), open));
    // The folders a Debian system has, /var/opt among them.
    for (const char *folder : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/log", "var/opt"})
        QVERIFY(QDir().mkpath(inRoot(QString::fromLatin1(folder))));
    // dpkg needs its status file to exist; an empty one means that no package is installed.
    QFile status(inRoot(QStringLiteral("var/lib/dpkg/status")));
    QVERIFY(status.open(QIODevice::WriteOnly));
    status.close();
    // The baseline for the checks after a purge. dpkg's database and the log are left out, since
    // the dpkg runs write there.
    m_bareRoot = treeState(m_root->path(), {QStringLiteral("var/lib/dpkg"), "var/log"});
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

// Every path that the package installed, and every folder on the way to a program, is root's
// and writable by root only; no folder keeps a setgid bit.
void PackageScripts::checkProgramsRootOnly() const
{
    const CommandResult listing = dpkg({"-L", "fixturepanel"});
    QVERIFY2(listing.exitCode == 0, qPrintable(listing.describe()));
    QStringList paths;
    // The paths are listed from /, so the leading slash goes: /opt/fixturepanel becomes
    // opt/fixturepanel for inRoot(). The entry "/." is the scratch folder itself, not something
    // the package owns.
    for (const QString &line : QString::fromUtf8(listing.out).split('\n', Qt::SkipEmptyParts)) {
        if (line != QStringLiteral("/."))
            paths << line.mid(1);
    }
    QVERIFY(paths.contains(programFolder + "/fixturepanel"));
    for (const QString &folder : {QStringLiteral("opt"), QStringLiteral("opt/fixturepanel")})
        paths << folder;
    for (const QString &path : paths) {
        struct stat info = {};
        QVERIFY2(lstat(qPrintable(inRoot(path)), &info) == 0, qPrintable(path));
        QVERIFY2(
            info.st_uid == 0 && info.st_gid == 0,
            qPrintable(QStringLiteral("%1 is %2:%3").arg(path).arg(info.st_uid).arg(info.st_gid)));
        // A link's own mode is 0777 on Linux and says nothing about access, so it would fail the
        // next check for no reason.
        if (S_ISLNK(info.st_mode))
            continue;
        // 07022 joins the setuid, setgid and sticky bits with write access for group and others.
        // 0755 passes; 0775 leaves 020 and 02755 leaves 02000, and both fail.
        QVERIFY2(
            (info.st_mode & 07022) == 0,
            qPrintable(QStringLiteral("%1 has mode %2").arg(path).arg(info.st_mode & 07777, 0, 8)));
    }
}

void PackageScripts::checkStateFolder() const
{
    struct stat info = {};
    QCOMPARE(stat(qPrintable(inRoot(stateFolder)), &info), 0);
    QCOMPARE(info.st_uid, uid_t(0));
    QCOMPARE(info.st_gid, dialoutGroup());
    // The setgid bit hands the folder's group, dialout, to new files, and group write lets each
    // operator replace the other's.
    QCOMPARE(info.st_mode & 07777, mode_t(02775));
    const CommandResult acl =
        runCommand(QStringLiteral("getfacl"), {"--omit-header", inRoot(stateFolder)});
    QVERIFY2(acl.exitCode == 0, qPrintable(acl.describe()));
    const QStringList entries = QString::fromUtf8(acl.out).split('\n', Qt::SkipEmptyParts);
    // A default ACL takes the place of the umask for new files; with these entries an operator's
    // umask of 022 does not strip the group's write access. operatorsShareThePositionFile() relies
    // on it for mode 0664.
    for (const char *entry : {"default:user::rwx", "default:group::rwx", "default:other::r-x"})
        QVERIFY2(entries.contains(QLatin1String(entry)), qPrintable(acl.describe()));
}

// A failed QVERIFY2 returns from the helper alone, so the test's state is asked after each check.
// The false result lets the caller stop with its own QVERIFY.
bool PackageScripts::installAndCheck(const QString &package)
{
    const CommandResult install = dpkg({"-i", package});
    if (install.exitCode != 0) {
        qWarning().noquote() << install.describe();
        return false;
    }
    checkProgramsRootOnly();
    if (QTest::currentTestFailed())
        return false;
    checkStateFolder();
    return !QTest::currentTestFailed();
}

void PackageScripts::installRemovePurge()
{
    QVERIFY(installAndCheck(packageFile()));
    QVERIFY(QFileInfo(inRoot(programFolder + "/motor.ini")).isSymLink());
    QCOMPARE(QDir(inRoot(stateFolder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());

    const CommandResult remove = dpkg({"-r", "fixturepanel"});
    QVERIFY2(remove.exitCode == 0, qPrintable(remove.describe()));
    QVERIFY(!QFile::exists(inRoot(programFolder)));
    checkStateFolder();

    const CommandResult purge = dpkg({"-P", "fixturepanel"});
    QVERIFY2(purge.exitCode == 0 && !purge.err.contains("postrm"), qPrintable(purge.describe()));
    // Compares paths and not states; with opt, usr and etc absent from the bare root, the purge
    // must also take the emptied parent folders.
    QCOMPARE(pathsOf(treeState(m_root->path(), {"var/lib/dpkg", "var/log"})), pathsOf(m_bareRoot));
}

void PackageScripts::positionFileOutlivesUpgradeAndRemoval()
{
    QVERIFY(installAndCheck(packageFile()));
    const QString positionFile = inRoot(stateFolder + QStringLiteral("/motor.ini"));
    QVERIFY(writeFile(positionFile, "[Motor]\nPosition=7\n"));
    // A set time, so that a rewrite with the same content gives a different state.
    QVERIFY(setModified(positionFile, QDateTime(QDate(2026, 1, 5), QTime(8, 30))));
    const FileState seeded = stateOf(positionFile);

    const CommandResult upgrade = dpkg({"-i", m_upgradePackage});
    QVERIFY2(upgrade.exitCode == 0 && upgrade.out.contains("over (" PACKAGE_VERSION ")"),
             qPrintable(upgrade.describe()));
    QVERIFY2(!upgrade.err.contains("warning"), qPrintable(upgrade.describe()));
    checkProgramsRootOnly();
    checkStateFolder();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(stateOf(positionFile), seeded);

    const CommandResult remove = dpkg({"-r", "fixturepanel"});
    QVERIFY2(remove.exitCode == 0, qPrintable(remove.describe()));
    QVERIFY(!QFile::exists(inRoot(programFolder + QStringLiteral("/fixturepanel"))));
    QCOMPARE(stateOf(positionFile), seeded);

    const CommandResult purge = dpkg({"-P", "fixturepanel"});
    QVERIFY2(purge.exitCode == 0, qPrintable(purge.describe()));
    // The position file was not shipped in the package, so the purge has to remove it and the
    // state folder by script.
    QCOMPARE(pathsOf(treeState(m_root->path(), {"var/lib/dpkg", "var/log"})), pathsOf(m_bareRoot));
}

void PackageScripts::upgradeFromRelease10()
{
    const QString previous = QStringLiteral(PREVIOUS_PACKAGE_FILE);
    QVERIFY2(QFile::exists(previous), qPrintable("the 1.0 package '" + previous +
                                                 "' is missing; scripts/package builds it"));
    const CommandResult install = dpkg({"-i", previous});
    QVERIFY2(install.exitCode == 0, qPrintable(install.describe()));
    const QString bin = inRoot(programFolder);
    // Confirms the starting point: in 1.0 the program folder belongs to dialout, so
    // checkProgramsRootOnly() after the upgrade shows a real change.
    QCOMPARE(QFileInfo(bin).groupId(), uint(dialoutGroup()));

    // What a test floor left there: an operator's motor.ini (0644, as umask 022 makes it) and
    // a file that is not the package's.
    const QString oldPositionFile = bin + QStringLiteral("/motor.ini");
    QVERIFY(writeFile(oldPositionFile, "[Motor]\nPosition=6\n"));
    QVERIFY(setModified(oldPositionFile, QDateTime(QDate(2026, 11, 30), QTime(17, 5))));
    QCOMPARE(chown(qPrintable(oldPositionFile), 65534, dialoutGroup()), 0);
    QCOMPARE(chmod(qPrintable(oldPositionFile), 0644), 0);
    const QString planted = bin + QStringLiteral("/qt.conf");
    QVERIFY(writeFile(planted, "[Paths]\nPlugins=/tmp/plugins\n"));
    const FileState before = stateOf(oldPositionFile);

    const CommandResult upgrade = dpkg({"-i", packageFile()});
    QVERIFY2(upgrade.exitCode == 0 && upgrade.out.contains("over (1.0)"),
             qPrintable(upgrade.describe()));
    QVERIFY2(
        upgrade.err.contains(("warning: " + planted + " is not a file of the package").toUtf8()),
        qPrintable(upgrade.describe()));
    QVERIFY2(!upgrade.err.contains("motor.ini is not"), qPrintable(upgrade.describe()));
    checkProgramsRootOnly();
    checkStateFolder();
    if (QTest::currentTestFailed())
        return;

    // Moved byte for byte, with its owner and time, and made writable by the group.
    const QString positionFile = inRoot(stateFolder + QStringLiteral("/motor.ini"));
    // Compared field by field, because the group write permission is meant to differ from before.
    FileState moved = stateOf(positionFile);
    QCOMPARE(moved.content, before.content);
    QCOMPARE(moved.modified, before.modified);
    QCOMPARE(moved.ownerId, before.ownerId);
    QCOMPARE(moved.groupId, uint(dialoutGroup()));
    QVERIFY(moved.permissions & QFile::WriteGroup);
    QVERIFY(QFileInfo(oldPositionFile).isSymLink());
    // Reads through the link that replaced the old file, so programs that open the old path still
    // reach the position.
    QCOMPARE(readFile(oldPositionFile), before.content);
    QVERIFY(QFile::exists(planted));

    // A later upgrade leaves it as it is.
    const CommandResult again = dpkg({"-i", m_upgradePackage});
    QVERIFY2(again.exitCode == 0, qPrintable(again.describe()));
    // The whole state this time, group permission included: a later upgrade must not touch even
    // the time.
    QCOMPARE(stateOf(positionFile), moved);

    // Purge takes the package's files and the state folder; only the planted file stays,
    // where it was found.
    const CommandResult purge = dpkg({"-P", "fixturepanel"});
    QVERIFY2(purge.exitCode == 0, qPrintable(purge.describe()));
    // The folders above the planted file cannot go while it is there, so they are expected along
    // with it. The appended names break the sorted order of pathsOf(), hence the sort.
    QStringList expected = pathsOf(m_bareRoot);
    expected << "opt"
             << "opt/fixturepanel" << programFolder << programFolder + "/qt.conf";
    expected.sort();
    QCOMPARE(pathsOf(treeState(m_root->path(), {"var/lib/dpkg", "var/log"})), expected);
}

void PackageScripts::operatorsShareThePositionFile()
{
    ScratchOperators operators;
    QVERIFY2(operators.isValid(), qPrintable(operators.error()));
    QVERIFY(installAndCheck(packageFile()));

    // The worker's save, from the program folder, through its motor.ini link.
    const QString step = inRoot(programFolder + "/positionstep");
    // Copied after installAndCheck(), into the folder of the motor.ini link, so that a save goes
    // from there through the link to the state folder.
    QVERIFY(QFile::copy(QStringLiteral(POSITION_STEP), step));
    const QString holder = m_work.filePath(QStringLiteral("positionlockholder"));
    QFile::remove(holder);
    QVERIFY(QFile::copy(QStringLiteral(POSITION_LOCK_HOLDER), holder));
    const QString positionFile = inRoot(stateFolder + "/motor.ini");
    // A refused save still exits with 0, as the last part of this test shows, so the message is
    // looked for as well as the exit code.
    const auto stepAs = [&](int op) {
        const CommandResult result = operators.run(op, {step, "up"});
        if (result.exitCode != 0 || result.err.contains("motor.ini保存失败"))
            qWarning().noquote() << result.describe();
        return result;
    };
    // Beyond the content, the owner has to be the last one who saved, which holds if the file is
    // replaced and not written in place. The folder must hold motor.ini alone, with no lock or
    // temporary file left.
    const auto checkSavedBy = [&](int op, int position) {
        QCOMPARE(readFile(positionFile),
                 "[Motor]\nPosition=" + QByteArray::number(position) + "\n");
        struct stat info = {};
        QCOMPARE(lstat(qPrintable(positionFile), &info), 0);
        QVERIFY(S_ISREG(info.st_mode));
        QCOMPARE(info.st_uid, operators.uid(op));
        QCOMPARE(info.st_gid, dialoutGroup());
        // With umask 022 alone this would be 0644; the default ACL of the folder gives 0664.
        QCOMPARE(info.st_mode & 0777, mode_t(0664));
        QCOMPARE(QDir(inRoot(stateFolder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"motor.ini"});
    };

    // op1 saves the first position, op2 saves over it, op1 again.
    QCOMPARE(stepAs(1).exitCode, 0);
    checkSavedBy(1, 1);
    QCOMPARE(stepAs(2).exitCode, 0);
    // op2 has loaded op1's 1 and stepped up from it, so 2 proves both reading and replacing the
    // other's file.
    checkSavedBy(2, 2);
    QCOMPARE(stepAs(1).exitCode, 0);
    checkSavedBy(1, 3);

    // op2's panel killed while it held the lock: op1's next save removes the stale lock.
    QProcess killed;
    killed.start(QStringLiteral("setpriv"),
                 operators.asOperator(2, {holder, positionFile + ".lock"}));
    QVERIFY(killed.waitForStarted());
    QByteArray holding;
    // Waits until the holder reports the lock, so that the kill falls while it is held.
    QTRY_VERIFY2_WITH_TIMEOUT((holding += killed.readAllStandardOutput()).contains("locked"),
                              killed.readAllStandardError().constData(), 10000);
    // SIGKILL cannot be caught, so the holder has no chance to remove its lock file. The process
    // id is the holder's own, because setpriv and sh both replace themselves by exec.
    QVERIFY(::kill(pid_t(killed.processId()), SIGKILL) == 0);
    // A killed child keeps its process id until it is waited for, and a check of that id would
    // still find it.
    QVERIFY(killed.waitForFinished());
    QVERIFY(QFile::exists(positionFile + ".lock"));
    QCOMPARE(QFileInfo(positionFile + ".lock").ownerId(), uint(operators.uid(2)));
    const CommandResult afterStale = stepAs(1);
    QVERIFY2(afterStale.exitCode == 0 && !afterStale.err.contains("saving later"),
             qPrintable(afterStale.describe()));
    checkSavedBy(1, 4);

    // op2 points the state folder's motor.ini at a file of op1's: op1's panel refuses it.
    QVERIFY(QDir().mkpath(inRoot("home/op1")));
    const QString privateFile = inRoot("home/op1/notes");
    QVERIFY(writeFile(privateFile, "op1's own notes\n"));
    QCOMPARE(chown(qPrintable(privateFile), operators.uid(1), gid_t(-1)), 0);
    // op2 can replace motor.ini, though op1 owns it, through the group's write access to the
    // folder; -n keeps ln from following an existing link.
    const CommandResult plant = operators.run(2, {"ln", "-sfn", privateFile, positionFile});
    QVERIFY2(plant.exitCode == 0, qPrintable(plant.describe()));
    // Taken after the link is planted and without the state folder, so the comparison below covers
    // the private file and the program folder, with owners, modes and file times.
    const QMap<QString, FileState> outside =
        treeState(m_root->path(), {stateFolder, "var/lib/dpkg", "var/log"});

    const CommandResult refused = operators.run(1, {step, "up"});
    QVERIFY2(refused.exitCode == 0, qPrintable(refused.describe()));
    const QString refusal = "motor.ini: " + positionFile + " is a symbolic link, not followed";
    const QStringList lines = QString::fromUtf8(refused.err).split('\n');
    // Once for the load at start and once for the save.
    QCOMPARE(lines.count(refusal), 2);
    // The failure names the path in the program folder, and the line after it gives the reason.
    // The index is above 0 because the refusal of the load is printed earlier.
    const int failed = lines.indexOf("motor.ini保存失败: " + inRoot(programFolder + "/motor.ini"));
    QVERIFY2(failed > 0 && lines.value(failed + 1) == refusal, qPrintable(refused.describe()));
    // Not loaded (0) and stepped in memory (1).
    QVERIFY2(lines.contains("0") && lines.contains("1"), qPrintable(refused.describe()));
    QCOMPARE(treeState(m_root->path(), {stateFolder, "var/lib/dpkg", "var/log"}), outside);
    QCOMPARE(readFile(privateFile), QByteArray("op1's own notes\n"));
    QVERIFY(QFileInfo(positionFile).isSymLink());

    QVERIFY(QFile::remove(step));
}

QTEST_GUILESS_MAIN(PackageScripts)
#include "tst_package_scripts.moc"
