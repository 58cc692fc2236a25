// Closing and destroying the window while a test runs: the port thread ends, the destructor
// returns promptly, the worker leaves the board with its heaters off and lets go of its port.

#include "logcapture.h"
#include "mainwindow.h"
#include "ptyend.h"
#include "wirebytes.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPort>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <memory>

class WindowShutdown : public QObject
{
    Q_OBJECT

private slots:
    void closeAndDestroyWhileTestRuns();
};

void WindowShutdown::closeAndDestroyWhileTestRuns()
{
    LogCapture log;
    PtyEnd board;
    QVERIFY(board.isValid());

    auto window = std::make_unique<MainWindow>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    QLineEdit *port = window->findChild<QComboBox *>("comboBox")->lineEdit();
    QVERIFY(port);
    port->clear();
    QTest::keyClicks(port, board.path());
    QTest::mouseClick(window->findChild<QPushButton *>("pushButton_CPLD"), Qt::LeftButton);
    QTRY_COMPARE(log.count("cpld串口打开成功"), 1);
    QTest::mouseClick(window->findChild<QPushButton *>("start_btn"), Qt::LeftButton);

    // Right after a pre-heat tick the next one is a second away: a quiet moment to close in.
    QVERIFY(!board.readExactly(1, 5000).isEmpty());
    board.readFor(150);

    // While the worker holds the board's port, nobody else can open it.
    QSerialPort probe(board.path());
    QVERIFY(!probe.open(QIODevice::ReadWrite));

    auto *thread = window->findChild<QThread *>();
    QVERIFY(thread && thread->isRunning());
    std::atomic<bool> finished{false};
    connect(
        thread, &QThread::finished, thread, [&finished] { finished = true; }, Qt::DirectConnection);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(window->close());
    QVERIFY(!window->isVisible());
    window.reset();
    const qint64 took = clock.elapsed();

    QVERIFY(finished);
    QVERIFY2(took < 5000, qPrintable(QString("took %1 ms").arg(took)));
    // The test was running: the board is left with its heaters off and its fans full, and
    // nothing follows.
    QCOMPARE(board.readFor(1500).toHex(), wire::controlFrame(0, 100).toHex());
    QCOMPARE(log.count("closing during a test: heaters off, fans 100"), 1);
    // The worker went with its thread and closed the port on its way.
    QVERIFY(probe.open(QIODevice::ReadWrite));
}

QTEST_MAIN(WindowShutdown)
#include "tst_window_shutdown.moc"
