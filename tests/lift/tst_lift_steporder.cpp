#include "fixturerig.h"
#include "lockholder.h"
#include "logcapture.h"
#include "motorinifile.h"
#include "stages.h"
#include "wirebytes.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <unistd.h>

// The order of one control step: the lift frames, the position line, the control frame, and
// only then the save of the position, so that a slow save never holds the duties back. The
// save is seen where it speaks: the line it writes when it cannot save at once.
class TestLiftStepOrder : public QObject
{
    Q_OBJECT

public:
    enum Obstacle { HeldLock, RefusedFile };
    Q_ENUM(Obstacle)

private slots:
    void init() { MotorIniFile::remove(); }
    void cleanup() { MotorIniFile::remove(); }
    void saveComesAfterTheControlFrame_data();
    void saveComesAfterTheControlFrame();
};

namespace {

// What the board had received when the save spoke, read in the log handler itself.
struct SaveProbe
{
    static inline int boardFd = -1;
    static inline QString prefix;
    static inline bool seen = false;
    static inline QByteArray boardBytes;
    static inline QtMessageHandler previous = nullptr;

    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
    {
        if (!seen && msg.startsWith(prefix)) {
            seen = true;
            char buf[512];
            ssize_t n;
            while ((n = ::read(boardFd, buf, sizeof(buf))) > 0)
                boardBytes.append(buf, int(n));
        }
        previous(type, context, msg);
    }
};

// Channels 0 to 5 alternate 73 and 74: heaters off, fans 80, one step up.
QVector<int> warmReading()
{
    QVector<int> degrees(24, 30);
    for (int i = 0; i < 6; ++i)
        degrees[i] = 73 + i % 2;
    return degrees;
}

} // namespace

void TestLiftStepOrder::saveComesAfterTheControlFrame_data()
{
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<QString>("saveLine");
    QTest::addColumn<QString>("positionLine");
    QTest::newRow("another panel holds the lock")
        << HeldLock << "motor.ini: another save holds " + MotorIniFile::path() + ".lock"
        << "6";
    // A link to a link is neither read (the lift starts at 0) nor saved.
    QTest::newRow("the file is refused")
        << RefusedFile << "motor.ini保存失败: " + MotorIniFile::path() << "1";
}

void TestLiftStepOrder::saveComesAfterTheControlFrame()
{
    QFETCH(Obstacle, obstacle);
    QFETCH(QString, saveLine);
    QFETCH(QString, positionLine);

    QVERIFY(MotorIniFile::writeText(MotorIniFile::textOf(5)));
    std::unique_ptr<LockHolder> otherPanel;
    QTemporaryDir state;
    if (obstacle == HeldLock) {
        otherPanel = std::make_unique<LockHolder>(MotorIniFile::path() + ".lock");
        QVERIFY2(otherPanel->start(), qPrintable(otherPanel->describe()));
    } else {
        MotorIniFile::remove();
        const QString target = state.filePath("motor.ini");
        QVERIFY(::symlink(QFile::encodeName(state.filePath("elsewhere")).constData(),
                          QFile::encodeName(target).constData()) == 0);
        QVERIFY(::symlink(QFile::encodeName(target).constData(),
                          QFile::encodeName(MotorIniFile::path()).constData()) == 0);
    }

    LogCapture log;
    FixtureRig rig;
    QVERIFY(rig.beginRegulation(rowOfStage(70)));
    log.clear();
    SaveProbe::boardFd = rig.cpld.masterFd();
    SaveProbe::prefix = saveLine;
    SaveProbe::seen = false;
    SaveProbe::boardBytes.clear();
    SaveProbe::previous = qInstallMessageHandler(SaveProbe::handler);
    const bool stepped =
        rig.answer(warmReading()) &&
        QTest::qWaitFor([&] { return log.countStartingWith("duty = ") == 1; }, 2000);
    qInstallMessageHandler(SaveProbe::previous);
    QVERIFY(stepped);

    QVERIFY2(SaveProbe::seen, qPrintable(log.lines().join('\n')));
    QCOMPARE(SaveProbe::boardBytes.toHex(), (wire::liftUpPair + wire::controlFrame(0, 80)).toHex());
    const QStringList lines = log.lines();
    const int position = lines.indexOf(positionLine);
    const int save = lines.indexOf(log.startingWith(saveLine).value(0));
    const int duty = lines.indexOf("duty = 0 fanDuty = 80");
    QVERIFY2(position >= 0 && position < save && save < duty, qPrintable(lines.join('\n')));
}

QTEST_GUILESS_MAIN(TestLiftStepOrder)
#include "tst_lift_steporder.moc"
