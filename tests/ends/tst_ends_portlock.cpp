// The port locks: the lock file is found where Qt's serial port makes it, a failed open names
// who holds it and what to do, and the end that skips the destructors removes the locks this
// process holds and no other.

#include "lastgasp.h"
#include "portlock.h"
#include "ptyend.h"

#include <QDir>
#include <QFile>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A process that has ended and been reaped: its number names nobody for now.
qint64 endedProcess()
{
    const pid_t child = ::fork();
    // The child leaves by _exit, so it runs none of the exit handlers or static destructors copied
    // from the test process.
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Writes the number, program and host on a line each: pid 1 gives "1", "fixturepanel",
// "bench-host". An existing file is overwritten. The QFile closes on return, so the caller finds
// the text on disk.
bool writeLock(const QString &path, qint64 pid, const QByteArray &program)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(QByteArray::number(pid) + '\n' + program + "\nbench-host\n") > 0;
}

} // namespace

// QtTest runs the private slots as tests and calls a slot's _data partner first to fill its rows.
class PortLock : public QObject
{
    Q_OBJECT

private slots:
    void lockFileWhereQtMakesIt_data();
    void lockFileWhereQtMakesIt();
    void lockFolderFurtherDownWhereTheFileIs();
    void holderAndRemedy_data();
    void holderAndRemedy();
    void endRemovesOnlyOwnLocks();
};

void PortLock::lockFileWhereQtMakesIt_data()
{
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("device") << false;
    QTest::newRow("link to the device") << true;
}

void PortLock::lockFileWhereQtMakesIt()
{
    QFETCH(bool, throughLink);
    PtyEnd far;
    QVERIFY(far.isValid());
    QTemporaryDir dir;
    QString name = far.path();
    if (throughLink) {
        name = dir.filePath("cpld");
        QVERIFY(QFile::link(far.path(), name));
    }
    const QString lock = portlock::lockFilePath(name);
    QVERIFY(!lock.isEmpty());
    // A file already here would let the check after the open pass without the port having made it.
    QVERIFY(!QFileInfo::exists(lock));

    QSerialPort port(name);
    QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
    QVERIFY2(QFileInfo::exists(lock), qPrintable(lock));
    // Read while the port is open, because closing it takes the lock file away again.
    QCOMPARE(portlock::holderAndRemedy(lock).contains(QString::number(::getpid())), true);
    port.close();
    QVERIFY(!QFileInfo::exists(lock));
}

void PortLock::lockFolderFurtherDownWhereTheFileIs()
{
    QTemporaryDir first;
    QTemporaryDir second;
    const QStringList folders{first.path(), second.path()};
    // With the file in neither folder the first folder is the answer, and the /dev/ prefix does
    // not count towards the name.
    QCOMPARE(portlock::lockFilePath("/dev/ttyUSB0", folders), first.filePath("LCK..ttyUSB0"));
    QCOMPARE(portlock::lockFilePath("ttyUSB0", folders), first.filePath("LCK..ttyUSB0"));
    QVERIFY(writeLock(second.filePath("LCK..ttyUSB0"), 1, "fixturepanel"));
    QCOMPARE(portlock::lockFilePath("ttyUSB0", folders), second.filePath("LCK..ttyUSB0"));
    // Slashes below /dev/ become underscores. The lock in the second folder belongs to ttyUSB0, so
    // this device falls back to the first folder.
    QCOMPARE(portlock::lockFilePath("/dev/serial/by-id/usb-FTDI-if00", folders),
             first.filePath("LCK..serial_by-id_usb-FTDI-if00"));
}

void PortLock::holderAndRemedy_data()
{
    QTest::addColumn<bool>("lockFile");
    QTest::addColumn<bool>("holderRuns");
    QTest::addColumn<QStringList>("says");
    // The locks are written by the user running the test, so the expected texts fit when that user
    // also owns the test program's file.
    const QString me = QFileInfo(QCoreApplication::applicationFilePath()).owner();
    QTest::newRow("none") << false << false << QStringList{};
    QTest::newRow("left by a dead panel")
        << true << false
        << QStringList{"left behind", "no longer running", "only " + me + " or an administrator",
                       "sudo rm "};
    QTest::newRow("held by a running panel")
        << true << true
        << QStringList{"locked by", "still running", "close " + me + "'s fixturepanel first"};
}

void PortLock::holderAndRemedy()
{
    QFETCH(bool, lockFile);
    QFETCH(bool, holderRuns);
    QFETCH(QStringList, says);
    QTemporaryDir dir;
    const QString lock = dir.filePath("LCK..ttyUSB0");
    const qint64 pid = holderRuns ? ::getpid() : endedProcess();
    if (lockFile)
        QVERIFY(writeLock(lock, pid, "fixturepanel"));

    const QString text = portlock::holderAndRemedy(lock);

    if (!lockFile) {
        QCOMPARE(text, QString());
        return;
    }
    QVERIFY2(text.contains(lock), qPrintable(text));
    // The space after the number keeps process 12 from matching "process 123".
    QVERIFY2(text.contains(QString("process %1 ").arg(pid)), qPrintable(text));
    for (const QString &part : says)
        QVERIFY2(text.contains(part), qPrintable(text + " lacks " + part));
}

void PortLock::endRemovesOnlyOwnLocks()
{
    QTemporaryDir dir;
    const QString own = dir.filePath("LCK..ttyUSB0");
    const QString other = dir.filePath("LCK..ttyUSB1");
    QVERIFY(writeLock(own, ::getpid(), "fixturepanel"));
    // Any number but our own will do; whether such a process exists does not matter here.
    QVERIFY(writeLock(other, ::getpid() + 1, "fixturepanel"));
    lastgasp::holdLock(lastgasp::BmcLock, own);
    // Both locks are registered as held, so only the process number inside the file can spare this
    // one.
    lastgasp::holdLock(lastgasp::CpldLock, other);

    lastgasp::removeLocks();

    QVERIFY(!QFileInfo::exists(own));
    QVERIFY(QFileInfo::exists(other));
    // A released lock is left to its port's own close.
    QVERIFY(writeLock(own, ::getpid(), "fixturepanel"));
    // The file names this process again, as in the removal above, so only the release can be what
    // keeps it.
    lastgasp::holdLock(lastgasp::BmcLock, own);
    lastgasp::releaseLock(lastgasp::BmcLock);
    lastgasp::removeLocks();
    QVERIFY(QFileInfo::exists(own));
}

// No window system is needed, but the core application is: applicationFilePath depends on it.
QTEST_GUILESS_MAIN(PortLock)
#include "tst_ends_portlock.moc"
