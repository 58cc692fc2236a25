// The port box remembers: the device each link opened last is offered at the next start of
// the panel, after the ports found and marked by its link, and pressing a connect button with
// it opens that device; the box's list shows whole paths, and the box keeps its size.

#include "mainwindow.h"
#include "ptyend.h"
#include "statusline.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QtTest>

namespace {

QStringList foundPorts()
{
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        names << info.portName();
    return names;
}

QStringList items(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

} // namespace

class WindowPorts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstStartOffersFoundPortsOnly();
    void secondStartOffersLastPaths();
    void listShowsWholePaths();

private:
    QTemporaryDir m_config;
};

// The settings of a user of this test alone.
void WindowPorts::initTestCase()
{
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    qputenv("HOME", m_config.path().toLocal8Bit());
}

void WindowPorts::firstStartOffersFoundPortsOnly()
{
    MainWindow window;
    QCOMPARE(items(window.findChild<QComboBox *>("comboBox")), foundPorts());
}

void WindowPorts::secondStartOffersLastPaths()
{
    PtyEnd bmc, cpld;
    QVERIFY(bmc.isValid() && cpld.isValid());
    {
        MainWindow first;
        auto *box = first.findChild<QComboBox *>("comboBox");
        auto *status = first.findChild<StatusLine *>();
        box->setEditText(bmc.path());
        QTest::mouseClick(first.findChild<QPushButton *>("pushButton_BMC"), Qt::LeftButton);
        QVERIFY(bmc.readUntil("stty -echo\r").endsWith("stty -echo\r"));
        box->setEditText(cpld.path());
        QTest::mouseClick(first.findChild<QPushButton *>("pushButton_CPLD"), Qt::LeftButton);
        QTRY_VERIFY(status->text().contains("CPLD open on " + cpld.path()));
        QVERIFY(status->text().contains("BMC open on " + bmc.path()));
    }
    QVERIFY(QFile::exists(m_config.filePath("fixturepanel/ports.conf")));

    MainWindow second;
    auto *box = second.findChild<QComboBox *>("comboBox");
    auto *status = second.findChild<StatusLine *>();
    const QString bmcItem = bmc.path() + " (last BMC)";
    const QString cpldItem = cpld.path() + " (last CPLD)";
    QCOMPARE(items(box), foundPorts() + QStringList({bmcItem, cpldItem}));

    // Chosen from the list, a remembered item opens its device.
    bmc.drain();
    box->setCurrentIndex(box->findText(bmcItem));
    QCOMPARE(box->currentText(), bmcItem);
    QTest::mouseClick(second.findChild<QPushButton *>("pushButton_BMC"), Qt::LeftButton);
    QVERIFY(bmc.readUntil("stty -echo\r").endsWith("stty -echo\r"));
    box->setCurrentIndex(box->findText(cpldItem));
    QTest::mouseClick(second.findChild<QPushButton *>("pushButton_CPLD"), Qt::LeftButton);
    QTRY_VERIFY(status->text().contains("CPLD open on " + cpld.path()));
    QVERIFY(status->text().contains("BMC open on " + bmc.path()));
}

void WindowPorts::listShowsWholePaths()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *box = window.findChild<QComboBox *>("comboBox");
    QVERIFY(box->count() >= 2);
    const QFontMetrics metrics(box->view()->font());
    int widest = 0;
    for (const QString &text : items(box))
        widest = qMax(widest, metrics.horizontalAdvance(text));
    QVERIFY2(box->view()->minimumWidth() > widest,
             qPrintable(QString("%1 for %2").arg(box->view()->minimumWidth()).arg(widest)));
    // The box itself keeps the form's size.
    QCOMPARE(box->minimumSize(), QSize(120, 0));
    QVERIFY(box->width() < widest);
}

QTEST_MAIN(WindowPorts)
#include "tst_window_ports.moc"
