#include "fixturerig.h"
#include "logcapture.h"
#include "motorinifile.h"
#include "positionlines.h"
#include "stages.h"
#include "wirebytes.h"

#include <QDir>
#include <QSettings>
#include <QTest>

// The lift's steps as the board sees them, and the position file that carries the count
// across restarts.
class TestLiftPosition : public QObject
{
    Q_OBJECT

public:
    enum Link { Open, HungUp, NoPort };
    Q_ENUM(Link)
    // A pre-heat tick asks for a step down; a reading of the 70 °C stage for a step up
    // above 70 °C and for a step down otherwise.
    enum Drive { Tick, ReadingAbove, ReadingBelow };
    Q_ENUM(Drive)

private slots:
    void init() { MotorIniFile::remove(); }
    void cleanup()
    {
        QDir().rmdir(MotorIniFile::path());
        MotorIniFile::remove();
    }

    void step_data();
    void step();
    void failedSaveIsLogged();
};

namespace {

// Loses the board as an unplug would and waits until the worker has closed the port.
bool hangUp(PtyEnd &board, const LogCapture &log)
{
    board.hangUp();
    return QTest::qWaitFor([&] { return log.countStartingWith("cpld串口断开 ") == 1; }, 2000);
}

} // namespace

void TestLiftPosition::step_data()
{
    QTest::addColumn<QByteArray>("fileBefore"); // null: no file
    QTest::addColumn<Link>("link");
    QTest::addColumn<Drive>("drive");
    QTest::addColumn<int>("loaded");
    QTest::addColumn<QByteArray>("sent"); // the lift frames the board receives
    QTest::addColumn<int>("after");
    QTest::addColumn<QByteArray>("fileAfter"); // null: no file

    const QByteArray none;
    const QByteArray at9 = MotorIniFile::textOf(9);
    const QByteArray at0 = MotorIniFile::textOf(0);
    const QByteArray at5 = MotorIniFile::textOf(5);
    const QByteArray at12 = MotorIniFile::textOf(12);
    const QByteArray abc = "[Motor]\nPosition=abc\n";

    QTest::newRow("no file: a step down is refused")
        << none << Open << Tick << 0 << none << 0 << none;
    QTest::newRow("no file: a step up creates it")
        << none << Open << ReadingAbove << 0 << wire::liftUpPair << 1 << MotorIniFile::textOf(1);
    QTest::newRow("at 0 a step down is refused")
        << at0 << Open << ReadingBelow << 0 << none << 0 << at0;
    QTest::newRow("at 9 a step up is refused")
        << at9 << Open << ReadingAbove << 9 << none << 9 << at9;
    QTest::newRow("8 steps up to 9")
        << MotorIniFile::textOf(8) << Open << ReadingAbove << 8 << wire::liftUpPair << 9 << at9;
    QTest::newRow("at 9 a step down")
        << at9 << Open << ReadingBelow << 9 << wire::liftDownPair << 8 << MotorIniFile::textOf(8);
    QTest::newRow("abc reads as 0")
        << abc << Open << ReadingAbove << 0 << wire::liftUpPair << 1 << MotorIniFile::textOf(1);
    QTest::newRow("12 refuses a step up")
        << at12 << Open << ReadingAbove << 12 << none << 12 << at12;
    QTest::newRow("12 steps down to 11") << at12 << Open << ReadingBelow << 12 << wire::liftDownPair
                                         << 11 << MotorIniFile::textOf(11);
    QTest::newRow("-3 steps up to -2") << MotorIniFile::textOf(-3) << Open << ReadingAbove << -3
                                       << wire::liftUpPair << -2 << MotorIniFile::textOf(-2);
    QTest::newRow("3 steps up to 4") << MotorIniFile::textOf(3) << Open << ReadingAbove << 3
                                     << wire::liftUpPair << 4 << MotorIniFile::textOf(4);
    QTest::newRow("a tick steps 5 down to 4")
        << at5 << Open << Tick << 5 << wire::liftDownPair << 4 << MotorIniFile::textOf(4);
    QTest::newRow("no port at all: the tick's step is not counted")
        << at5 << NoPort << Tick << 5 << none << 5 << at5;
    QTest::newRow("far end hung up: the tick's step is not counted")
        << at5 << HungUp << Tick << 5 << none << 5 << at5;
    QTest::newRow("far end hung up: the reading's step is not counted")
        << at5 << HungUp << ReadingAbove << 5 << none << 5 << at5;
}

void TestLiftPosition::step()
{
    QFETCH(QByteArray, fileBefore);
    QFETCH(Link, link);
    QFETCH(Drive, drive);
    QFETCH(int, loaded);
    QFETCH(QByteArray, sent);
    QFETCH(int, after);
    QFETCH(QByteArray, fileAfter);

    if (!fileBefore.isNull())
        MotorIniFile::writeText(fileBefore);
    LogCapture log;
    {
        FixtureRig rig;
        rig.worker.start();
        if (link != NoPort)
            rig.worker.openCPLDSerial(rig.cpld.path());

        // A tick sends the request frame first; tick and reading end with a control frame.
        QByteArray leading;
        if (drive == Tick) {
            if (link == HungUp)
                QVERIFY(hangUp(rig.cpld, log));
            rig.worker.onStartTest(rowOfStage(40));
            QTRY_COMPARE_WITH_TIMEOUT(log.countStartingWith("a = "), 1, 2500);
            leading = wire::requestFrame;
        } else {
            QVERIFY(rig.openBmc());
            // The board reports 70 °C before the first tick: no step comes from pre-heat.
            QVERIFY(rig.enterRegulation(rowOfStage(70)));
            rig.cpld.drain();
            if (link == HungUp)
                QVERIFY(hangUp(rig.cpld, log));
            QVERIFY(rig.answer(wire::allChannels(drive == ReadingAbove ? 73 : 60)));
            QTRY_COMPARE_WITH_TIMEOUT(log.countStartingWith("duty = "), 1, 2000);
        }
        if (link == Open) {
            const int length = leading.size() + sent.size() + wire::controlFrameLength;
            QByteArray seen = rig.cpld.readExactly(length, 2000);
            seen += rig.cpld.readFor(100);
            QCOMPARE(seen.size(), length);
            QCOMPARE(seen.left(leading.size()), leading);
            QCOMPARE(seen.mid(leading.size(), sent.size()).toHex(), sent.toHex());
        }
    }
    QCOMPARE(positionLines(log), (QStringList{QString::number(loaded), QString::number(after)}));
    QCOMPARE(MotorIniFile::readText(), fileAfter);
    if (!fileAfter.isNull())
        QCOMPARE(QSettings(MotorIniFile::path(), QSettings::IniFormat)
                     .value("Motor/Position")
                     .toString(),
                 QString::number(after));

    // A new start of the program finds the position the steps left.
    log.clear();
    SerialWorker next;
    next.start();
    QCOMPARE(positionLines(log), QStringList{QString::number(after)});
}

void TestLiftPosition::failedSaveIsLogged()
{
    // A folder in the file's place: readable as "no position", not writable.
    QVERIFY(QDir().mkdir(MotorIniFile::path()));
    LogCapture log;
    FixtureRig rig;
    rig.worker.start();
    rig.worker.openCPLDSerial(rig.cpld.path());
    QVERIFY(rig.openBmc());
    QVERIFY(rig.enterRegulation(rowOfStage(70)));
    QVERIFY(rig.answer(wire::allChannels(73)));
    QTRY_COMPARE_WITH_TIMEOUT(log.countStartingWith("duty = "), 1, 2000);

    QCOMPARE(log.count("motor.ini保存失败: " + MotorIniFile::path()), 1);
    // The step reached the board, so it still counts.
    QCOMPARE(positionLines(log), (QStringList{"0", "1"}));
}

QTEST_GUILESS_MAIN(TestLiftPosition)
#include "tst_lift_position.moc"
