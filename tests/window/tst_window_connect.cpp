// A connect never drops a working link, through the real buttons and real pseudo-terminals, in
// the middle of a 70 °C regulation: a press of 连接BMC with the CPLD's path in the box is
// refused and a press with an absent device fails, and either way both links stay as they were
// and the readings go on; 连接CPLD with a good new device moves the link there and closes the
// old one.

#include "absentdevice.h"
#include "faultbanner.h"
#include "logcapture.h"
#include "mainwindow.h"
#include "ptyend.h"
#include "statusline.h"
#include "wirebytes.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QtTest>
#include <qcustomplot.h>

namespace {

// The head of every control frame: sync pair, 02 04, command 07.
const QByteArray controlHead = QByteArray::fromHex("A55A020407");

// How many of this process's open files are the terminal at path: the far end holds one.
int openCount(const QString &path)
{
    const QString terminal = QFileInfo(path).canonicalFilePath();
    int count = 0;
    const QDir fds("/proc/self/fd");
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System))
        count += QFileInfo(fds.filePath(fd)).symLinkTarget() == terminal;
    return count;
}

struct Rig
{
    Rig()
    {
        window.show();
        plot = window.findChild<QCustomPlot *>("customPlot");
        banner = window.findChild<FaultBanner *>();
        statusLine = window.findChild<StatusLine *>();
    }

    void press(const char *button, const QString &path)
    {
        window.findChild<QComboBox *>("comboBox")->setEditText(path);
        QTest::mouseClick(window.findChild<QPushButton *>(button), Qt::LeftButton);
    }

    int readings() const { return plot->graph(0)->dataCount(); }

    // Answers the next polls of the console with a reading each.
    bool answer(int polls)
    {
        for (int i = 0; i < polls; ++i) {
            if (!console.readUntil(wire::pollLine).endsWith(wire::pollLine))
                return false;
            console.write(wire::consoleReply(wire::allChannels(70)));
        }
        return true;
    }

    // Both links open, the 70 °C stage started and regulating, with readings.
    bool regulate()
    {
        press("pushButton_BMC", console.path());
        if (!console.readUntil(wire::echoOff).endsWith(wire::echoOff))
            return false;
        console.write(wire::prompt);
        // The board's FRU is read once before the first poll.
        if (!console.readUntil(wire::fruCommand).endsWith(wire::fruCommand))
            return false;
        console.write(wire::prompt);
        press("pushButton_CPLD", board.path());
        const QString links =
            QString("BMC open on %1, CPLD open on %2").arg(console.path(), board.path());
        if (!QTest::qWaitFor([&] { return statusLine->text().contains(links); }))
            return false;
        window.findChild<QComboBox *>("comboBox_temp")->setCurrentIndex(1);
        QTest::mouseClick(window.findChild<QPushButton *>("start_btn"), Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return statusLine->text().startsWith("70 °C stage"); }))
            return false;
        board.write(wire::temperatureFrame(70));
        return answer(3) && QTest::qWaitFor([&] { return readings() >= 3; });
    }

    // The readings go on over the same console, and their control frames reach the board.
    void verifyReadingsGoOn(PtyEnd &boardEnd)
    {
        const int before = readings();
        boardEnd.drain();
        QVERIFY(answer(3));
        QTRY_COMPARE(readings(), before + 3);
        QVERIFY(boardEnd.readFor(300).contains(controlHead));
    }

    LogCapture log;
    PtyEnd board, console, spare;
    MainWindow window;
    QCustomPlot *plot = nullptr;
    FaultBanner *banner = nullptr;
    StatusLine *statusLine = nullptr;
};

} // namespace

class WindowConnect : public QObject
{
    Q_OBJECT

private slots:
    void deviceOfTheOtherLinkRefused();
    void absentDeviceKeepsTheLink();
    void newCpldDeviceTakesOver();
};

void WindowConnect::deviceOfTheOtherLinkRefused()
{
    Rig rig;
    QVERIFY(rig.regulate());
    QCOMPARE(openCount(rig.board.path()), 2);

    rig.press("pushButton_BMC", rig.board.path());
    const QString line = QString("BMC link not changed: %1: the CPLD link has it open. Kept the "
                                 "open BMC link on %2; the test goes on.")
                             .arg(rig.board.path(), rig.console.path());
    QTRY_COMPARE(rig.banner->lines(), QStringList{line});
    QCOMPARE(rig.banner->severities(), QList<FaultSeverity>{FaultSeverity::Notice});
    QTRY_COMPARE(rig.log.count("kept the open BMC link on " + rig.console.path()), 1);

    // Neither link changed: the console is polled and read, the board gets the control frames.
    rig.verifyReadingsGoOn(rig.board);
    QCOMPARE(openCount(rig.board.path()), 2);
    QCOMPARE(openCount(rig.console.path()), 2);
    QVERIFY(rig.statusLine->text().contains("HEATERS OFF") == false);
}

void WindowConnect::absentDeviceKeepsTheLink()
{
    Rig rig;
    QVERIFY(rig.regulate());

    const QString absent = absentDevice();
    rig.press("pushButton_BMC", absent);
    const QString line = QString("BMC link not changed: %1: No such file or directory. Kept the "
                                 "open BMC link on %2; the test goes on.")
                             .arg(absent, rig.console.path());
    QTRY_COMPARE(rig.banner->lines(), QStringList{line});
    QCOMPARE(rig.log.count("bmc串口打开失败"), 1);
    QTRY_COMPARE(rig.log.count("kept the open BMC link on " + rig.console.path()), 1);

    rig.verifyReadingsGoOn(rig.board);
    QCOMPARE(openCount(rig.console.path()), 2);
}

void WindowConnect::newCpldDeviceTakesOver()
{
    Rig rig;
    QVERIFY(rig.regulate());
    QCOMPARE(openCount(rig.spare.path()), 1);

    rig.press("pushButton_CPLD", rig.spare.path());
    QTRY_COMPARE(rig.log.count("cpld串口打开成功"), 2);
    QVERIFY(rig.banner->lines().isEmpty());
    // What the old device had before the switch.
    rig.board.drain();
    // The new device is used, the old one closed.
    rig.verifyReadingsGoOn(rig.spare);
    QCOMPARE(openCount(rig.spare.path()), 2);
    QCOMPARE(openCount(rig.board.path()), 1);
    QVERIFY(rig.board.readFor(300).isEmpty());
}

QTEST_MAIN(WindowConnect)
#include "tst_window_connect.moc"
