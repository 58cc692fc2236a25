// A port whose lock another process holds, or another operator's dead panel left: the failed
// open says which lock file, whose it is, whether its process still runs and what to do, in the
// log and in the fault the banner shows. The second case plays two operators (the lock folder
// is sticky, so only the lock's owner or root may remove it) and so needs root to set it up.

#include "faultlog.h"
#include "lockholder.h"
#include "logcapture.h"
#include "logtexts.h"
#include "motorinifile.h"
#include "portlock.h"
#include "ptyend.h"
#include "serialworker.h"

#include <QFile>
#include <QProcess>
#include <QtTest>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char lockFailure[] = "Permission error while locking the device";

// The line after the open failure: the link, the device and the reason.
QString failureDetail(const LogCapture &log, const char *link)
{
    const QStringList lines = log.startingWith(QString::fromUtf8(link) + ' ');
    return lines.isEmpty() ? QString() : lines.last();
}

} // namespace

class LockedPort : public QObject
{
    Q_OBJECT

private slots:
    void lockedByARunningProcess_data();
    void lockedByARunningProcess();
    void lockLeftByAnotherOperatorsDeadPanel();
};

void LockedPort::lockedByARunningProcess_data()
{
    QTest::addColumn<bool>("cpld");
    QTest::newRow("CPLD link") << true;
    QTest::newRow("BMC link") << false;
}

void LockedPort::lockedByARunningProcess()
{
    QFETCH(bool, cpld);
    LogCapture log;
    MotorIniFile positionFile;
    PtyEnd far;
    QVERIFY(far.isValid());
    const QString lock = portlock::lockFilePath(far.path());
    LockHolder holder(lock);
    QVERIFY(holder.start());

    SerialWorker worker;
    worker.start();
    const auto kind = cpld ? FixtureFault::CpldOpenFailed : FixtureFault::BmcOpenFailed;
    FaultLog faults(&worker, {kind});
    if (cpld)
        worker.openCPLDSerial(far.path());
    else
        worker.openBMCSerial(far.path());

    QCOMPARE(log.count(cpld ? logtext::cpldOpenFailed : logtext::bmcOpenFailed), 1);
    const QString detail = failureDetail(log, cpld ? logtext::cpldLink : logtext::bmcLink);
    QVERIFY2(detail.contains(far.path() + ": " + lockFailure), qPrintable(detail));
    QVERIFY2(detail.contains("locked by " + lock), qPrintable(detail));
    QVERIFY2(detail.contains("still running"), qPrintable(detail));
    QVERIFY2(detail.contains("close"), qPrintable(detail));
    // The banner gets the same device, reason and remedy.
    QTRY_COMPARE(faults.count(), 1);
    QVERIFY(faults.last().raised);
    QCOMPARE(QString::fromUtf8(cpld ? logtext::cpldLink : logtext::bmcLink) + ' ' +
                 faults.last().detail,
             detail);

    // Once the holder has gone, the port opens.
    QVERIFY(holder.release());
    if (cpld)
        worker.openCPLDSerial(far.path());
    else
        worker.openBMCSerial(far.path());
    QCOMPARE(log.count(cpld ? logtext::cpldOpened : logtext::bmcOpened), 1);
}

void LockedPort::lockLeftByAnotherOperatorsDeadPanel()
{
    if (::geteuid() != 0)
        QSKIP("playing two operators needs root");
    // getpwnam's answer lives until its next call: each is copied at once.
    const passwd *entry = ::getpwnam("daemon");
    QVERIFY(entry);
    const passwd first = *entry;
    entry = ::getpwnam("nobody");
    QVERIFY(entry);
    const passwd second = *entry;
    PtyEnd far;
    QVERIFY(far.isValid());
    // The second operator may open the line itself; only the lock stands in the way.
    QVERIFY(::chmod(far.path().toLocal8Bit().constData(), 0666) == 0);

    // The first operator's panel died holding the port: its lock names a process that is gone.
    const QString lock = portlock::lockFilePath(far.path());
    const pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    {
        QFile file(lock);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // On this machine, so that Qt can tell the process has gone.
        file.write(QByteArray::number(dead) + "\nfixturepanel\n" +
                   QSysInfo::machineHostName().toUtf8() + '\n');
    }
    QVERIFY(::chown(lock.toLocal8Bit().constData(), first.pw_uid, first.pw_gid) == 0);

    // The second operator's panel opens the port: a worker in a process of its own, as nobody.
    QProcess panel;
    panel.setProgram("setpriv");
    panel.setArguments({"--reuid", QString::number(second.pw_uid), "--regid",
                        QString::number(second.pw_gid), "--clear-groups",
                        QCoreApplication::applicationFilePath(), "--open-cpld", far.path()});
    panel.start();
    QVERIFY(panel.waitForFinished(15000));
    const QString output = QString::fromUtf8(panel.readAllStandardError());
    QFile::remove(lock);

    QVERIFY2(output.contains(logtext::cpldOpenFailed), qPrintable(output));
    QVERIFY2(output.contains(far.path() + ": " + lockFailure), qPrintable(output));
    QVERIFY2(output.contains(
                 QString("lock file %1 (process %2 of daemon on %3, no longer running) "
                         "left behind: only daemon or an administrator can remove it (sudo rm %1)")
                     .arg(lock)
                     .arg(dead)
                     .arg(QSysInfo::machineHostName())),
             qPrintable(output));
}

int main(int argc, char *argv[])
{
    // The second operator's side: one open of the CPLD link, its log on standard error.
    if (argc == 3 && QByteArray(argv[1]) == "--open-cpld") {
        QCoreApplication app(argc, argv);
        SerialWorker worker;
        worker.start();
        worker.openCPLDSerial(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    QCoreApplication app(argc, argv);
    LockedPort test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ends_lockedport.moc"
