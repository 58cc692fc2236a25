// The three buttons turn into requests for the worker: one request per click, carrying the
// port box's text or the stage box's row; and the requests reach the worker in the port thread.

#include "logcapture.h"
#include "mainwindow.h"
#include "ptyend.h"
#include "stages.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QtTest>

namespace {

// The values index the spies array in buttonSendsOneRequestPerClick, so both must keep the same
// order: OpenBMC is 0 and picks the spy on sigOpenSerialBMC, StartTest is 2 and picks the last.
enum Request { OpenBMC, OpenCPLD, StartTest };

// Types into the port box as an operator would; false if the box takes no typing.
bool typePort(MainWindow &window, const QString &path)
{
    QLineEdit *edit = window.findChild<QComboBox *>("comboBox")->lineEdit();
    if (!edit)
        return false;
    // Focused, as under an operator's hands: Qt completes only in a box that has the focus.
    window.activateWindow();
    edit->setFocus();
    // Focus may arrive only once events are processed, so it is waited for, up to two seconds.
    // Without it the function gives up, and the caller's QVERIFY fails before anything is typed.
    if (!QTest::qWaitFor([edit] { return edit->hasFocus(); }, 2000))
        return false;
    // This empties only the text. The box keeps its rows, so a listed name is still there for a
    // completer to offer.
    edit->clear();
    QTest::keyClicks(edit, path);
    return true;
}

// The button is looked up by its object name, so a button renamed in the window has to be renamed
// in the rows and calls here too.
void click(MainWindow &window, const char *button)
{
    QTest::mouseClick(window.findChild<QPushButton *>(button), Qt::LeftButton);
}

} // namespace

class WindowRequests : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this slot with the test by the _data ending of its name and runs the test once
    // for each row added here.
    void buttonSendsOneRequestPerClick_data();
    void buttonSendsOneRequestPerClick();
    void enterAddsNoPort();
    void portListNamesTheSystemsPorts();
    void requestsReachTheWorker();
};

void WindowRequests::buttonSendsOneRequestPerClick_data()
{
    // Each row streams its values in the order of these columns, and the types must match those
    // that the test fetches.
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stage");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("request");
    // A QVariant, because the expected argument is a text for the two open requests and a row
    // number for the start.
    QTest::addColumn<QVariant>("argument");

    // Names no machine has, so that no row opens a real port.
    const QStringList ports{"fp-absent-A", "fp-absent-B"};
    // Row 1 is chosen because a freshly filled box stands at row 0 by itself: only a request that
    // follows the choice carries fp-absent-B.
    QTest::newRow("BMC, listed port") << ports << 1 << "" << 0 << "pushButton_BMC" << 1
                                      << int(OpenBMC) << QVariant("fp-absent-B");
    QTest::newRow("CPLD, listed port") << ports << 1 << "" << 0 << "pushButton_CPLD" << 1
                                       << int(OpenCPLD) << QVariant("fp-absent-B");
    QTest::newRow("CPLD, BMC's port still chosen") << ports << 0 << "" << 0 << "pushButton_CPLD"
                                                   << 1 << int(OpenCPLD) << QVariant("fp-absent-A");
    QTest::newRow("BMC, typed path")
        << ports << 0 << "/dev/fp-absent/pts17" << 0 << "pushButton_BMC" << 1 << int(OpenBMC)
        << QVariant("/dev/fp-absent/pts17");
    // Typed as a prefix of a listed name, it must not be completed to that name.
    QTest::newRow("BMC, typed name that a listed one begins with")
        << QStringList{"fp-absent-S10", "fp-absent-B"} << 1 << "fp-absent-S1" << 0
        << "pushButton_BMC" << 1 << int(OpenBMC) << QVariant("fp-absent-S1");
    QTest::newRow("CPLD, typed path")
        << ports << 0 << "/dev/fp-absent/ttyACM3" << 0 << "pushButton_CPLD" << 1 << int(OpenCPLD)
        << QVariant("/dev/fp-absent/ttyACM3");
    // An empty list has no row to choose, hence -1; the click must still send its one request.
    QTest::newRow("BMC, no ports")
        << QStringList() << -1 << "" << 0 << "pushButton_BMC" << 1 << int(OpenBMC) << QVariant("");
    // The port does not change between the clicks, yet the second one must send a request of its
    // own.
    QTest::newRow("BMC twice") << ports << 1 << "" << 0 << "pushButton_BMC" << 2 << int(OpenBMC)
                               << QVariant("fp-absent-B");
    QTest::newRow("CPLD twice") << ports << 0 << "" << 0 << "pushButton_CPLD" << 2 << int(OpenCPLD)
                                << QVariant("fp-absent-A");
    // The expected argument is the row of the stage box, not the number 40 itself; rowOfStage
    // gives the same row for the choice and for the check.
    QTest::newRow("start at 40") << ports << 0 << "" << rowOfStage(40) << "start_btn" << 1
                                 << int(StartTest) << QVariant(rowOfStage(40));
    QTest::newRow("start at 70") << ports << 0 << "" << rowOfStage(70) << "start_btn" << 1
                                 << int(StartTest) << QVariant(rowOfStage(70));
    QTest::newRow("start twice at 70") << ports << 0 << "" << rowOfStage(70) << "start_btn" << 2
                                       << int(StartTest) << QVariant(rowOfStage(70));
}

void WindowRequests::buttonSendsOneRequestPerClick()
{
    QFETCH(QStringList, ports);
    QFETCH(int, chosen);
    QFETCH(QString, typed);
    QFETCH(int, stage);
    QFETCH(QString, button);
    QFETCH(int, clicks);
    QFETCH(int, request);
    QFETCH(QVariant, argument);

    // A new window for each row of the table, so that no text or choice is left over from the row
    // before.
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The system's own ports would make the rows depend on the machine.
    auto *portBox = window.findChild<QComboBox *>("comboBox");
    portBox->clear();
    portBox->addItems(ports);
    // Choosing a row also sets the box's text, so it has to come before the typing, which it would
    // otherwise overwrite.
    portBox->setCurrentIndex(chosen);
    if (!typed.isEmpty())
        QVERIFY(typePort(window, typed));
    window.findChild<QComboBox *>("comboBox_temp")->setCurrentIndex(stage);

    // The spies start after the box is set up, so they count only what the clicks send.
    QSignalSpy bmc(&window, &MainWindow::sigOpenSerialBMC);
    QSignalSpy cpld(&window, &MainWindow::sigOpenSerialCPLD);
    QSignalSpy start(&window, &MainWindow::siganlStartTest);
    QSignalSpy *spies[] = {&bmc, &cpld, &start};

    for (int i = 0; i < clicks; ++i)
        click(window, qPrintable(button));

    // All three signals are counted, so a button that also sets off another request fails. For
    // "BMC twice" the counts must be 2, 0 and 0.
    for (int r = OpenBMC; r <= StartTest; ++r)
        QCOMPARE(spies[r]->count(), r == request ? clicks : 0);
    for (const QList<QVariant> &arguments : *spies[request]) {
        QCOMPARE(arguments.size(), 1);
        QCOMPARE(arguments.first(), argument);
    }
}

// By default an editable QComboBox adds the typed text to its rows on Return. Here the list must
// stay as it was, while the typed text remains what a click sends.
void WindowRequests::enterAddsNoPort()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *portBox = window.findChild<QComboBox *>("comboBox");
    portBox->clear();
    portBox->addItem("fp-absent-S10");

    QVERIFY(typePort(window, "fp-absent-S1"));
    QTest::keyClick(portBox->lineEdit(), Qt::Key_Return);
    QCOMPARE(portBox->count(), 1);
    // The count alone would miss a row overwritten by the typed text, which also leaves one row.
    QCOMPARE(portBox->itemText(0), QString("fp-absent-S10"));

    QSignalSpy bmc(&window, &MainWindow::sigOpenSerialBMC);
    click(window, "pushButton_BMC");
    QCOMPARE(bmc.count(), 1);
    QCOMPARE(bmc.first().first(), QVariant("fp-absent-S1"));
}

void WindowRequests::portListNamesTheSystemsPorts()
{
    QStringList names;
    // The order counts as well as the names, since the two lists are compared whole.
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        names << info.portName();

    MainWindow window;
    auto *portBox = window.findChild<QComboBox *>("comboBox");
    QStringList listed;
    for (int i = 0; i < portBox->count(); ++i)
        listed << portBox->itemText(i);
    QCOMPARE(listed, names);
}

void WindowRequests::requestsReachTheWorker()
{
    LogCapture log;
    PtyEnd console;
    PtyEnd board;
    QVERIFY(console.isValid() && board.isValid());

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QVERIFY(typePort(window, console.path()));
    click(window, "pushButton_BMC");
    // The command arriving at this end shows that the request crossed to the worker and that the
    // typed path was opened, which a signal spy could not show.
    QVERIFY(console.readUntil("stty -echo\r").endsWith("stty -echo\r"));

    QVERIFY(typePort(window, board.path()));
    click(window, "pushButton_CPLD");
    // The port is opened in another thread, so the log line is awaited before the start is
    // clicked. It is matched by its text: reworded in the worker, it must be reworded here.
    QTRY_COMPARE(log.count("cpld串口打开成功"), 1);

    // The first pre-heat tick comes a second after the start and writes frames to the board.
    click(window, "start_btn");
    // Only the first two bytes are compared, so the test does not depend on the rest of what the
    // tick writes.
    const QByteArray frames = board.readExactly(2, 5000);
    QVERIFY2(frames.startsWith(QByteArray("\xA5\x5A", 2)), frames.toHex().constData());
}

// This makes the application object that widgets need. The moc file is included below because the
// Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(WindowRequests)
#include "tst_window_requests.moc"
