#include "filebytes.h"
#include "fixturerig.h"
#include "logcapture.h"
#include "motorinifile.h"
#include "positionlines.h"
#include "stages.h"
#include "wirebytes.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

// motor.ini beside the executable as a link into a state folder, as the installed panel has
// it: the file the link names is read and saved, one level only.
class TestLiftLinkedFile : public QObject
{
    Q_OBJECT

public:
    enum Link { Absolute, Relative };
    Q_ENUM(Link)

private slots:
    void init() { MotorIniFile::remove(); }
    void cleanup() { MotorIniFile::remove(); }

    void throughTheLink_data();
    void throughTheLink();
    void linkToALinkIsRefused();
};

namespace {

bool makeLink(const QString &text, const QString &link)
{
    return ::symlink(QFile::encodeName(text).constData(), QFile::encodeName(link).constData()) == 0;
}

QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// One reading above 70 °C: the lift steps up and its position is saved.
bool stepUp(FixtureRig &rig, LogCapture &log)
{
    if (!rig.beginRegulation(rowOfStage(70)) || !rig.answer(wire::allChannels(73)))
        return false;
    const QByteArray seen =
        rig.cpld.readExactly(wire::liftPairLength + wire::controlFrameLength, 2000);
    return seen.startsWith(wire::liftUpPair) &&
           QTest::qWaitFor([&] { return log.countStartingWith("duty = ") == 1; }, 2000);
}

} // namespace

void TestLiftLinkedFile::throughTheLink_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<QByteArray>("before"); // null: the link's target is not there yet
    QTest::addColumn<int>("loaded");

    QTest::newRow("absolute link") << Absolute << MotorIniFile::textOf(4) << 4;
    QTest::newRow("relative link") << Relative << MotorIniFile::textOf(4) << 4;
    QTest::newRow("target not made yet") << Absolute << QByteArray() << 0;
}

void TestLiftLinkedFile::throughTheLink()
{
    QFETCH(Link, link);
    QFETCH(QByteArray, before);
    QFETCH(int, loaded);

    QTemporaryDir state;
    const QString target = state.filePath("motor.ini");
    if (!before.isNull())
        QVERIFY(writeFile(target, before));
    const QString linkText =
        link == Absolute ? target
                         : QDir(QCoreApplication::applicationDirPath()).relativeFilePath(target);
    QVERIFY(makeLink(linkText, MotorIniFile::path()));
    const QStringList besideExecutable = folderEntries(QCoreApplication::applicationDirPath());

    LogCapture log;
    {
        FixtureRig rig;
        QVERIFY(stepUp(rig, log));
    }
    QCOMPARE(positionLines(log),
             (QStringList{QString::number(loaded), QString::number(loaded + 1)}));
    QCOMPARE(log.countStartingWith("motor.ini"), 0);

    // Saved in the state folder, with nothing left there but the file; the link is as it was.
    QCOMPARE(readFile(target), MotorIniFile::textOf(loaded + 1));
    QCOMPARE(folderEntries(state.path()), QStringList{"motor.ini"});
    QVERIFY(QFileInfo(MotorIniFile::path()).isSymLink());
    QCOMPARE(QFile::symLinkTarget(MotorIniFile::path()), target);
    QCOMPARE(folderEntries(QCoreApplication::applicationDirPath()), besideExecutable);

    // The next start loads it from there.
    log.clear();
    SerialWorker next;
    next.start();
    QCOMPARE(positionLines(log), QStringList{QString::number(loaded + 1)});
}

void TestLiftLinkedFile::linkToALinkIsRefused()
{
    // Someone who may write the state folder points its motor.ini at a file of another's.
    QTemporaryDir state;
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath("private");
    QVERIFY(writeFile(victim, MotorIniFile::textOf(8)));
    const QDateTime victimModified = QFileInfo(victim).lastModified();
    const QString target = state.filePath("motor.ini");
    QVERIFY(makeLink(victim, target));
    QVERIFY(makeLink(target, MotorIniFile::path()));

    LogCapture log;
    {
        FixtureRig rig;
        QVERIFY(stepUp(rig, log));
    }
    const QString refusal = "motor.ini: " + target + " is a symbolic link, not followed";
    // Not loaded: the default 0. The step still counts; the save is refused and says why.
    QCOMPARE(positionLines(log), (QStringList{"0", "1"}));
    const QStringList lines = log.lines();
    const int failed = lines.indexOf("motor.ini保存失败: " + MotorIniFile::path());
    QVERIFY2(failed > 0, qPrintable(lines.join('\n')));
    QCOMPARE(lines.value(failed + 1), refusal);
    // Once at start, before the position is logged, and once after the failed save.
    QCOMPARE(lines.count(refusal), 2);
    QVERIFY(lines.indexOf(refusal) < lines.indexOf("0"));

    QCOMPARE(readFile(victim), MotorIniFile::textOf(8));
    QCOMPARE(QFileInfo(victim).lastModified(), victimModified);
    QCOMPARE(folderEntries(elsewhere.path()), QStringList{"private"});
    QCOMPARE(folderEntries(state.path()), QStringList{"motor.ini"});
    QCOMPARE(QFile::symLinkTarget(target), victim);
}

QTEST_GUILESS_MAIN(TestLiftLinkedFile)
#include "tst_lift_linkedfile.moc"
