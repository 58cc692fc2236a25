/*
 * Works the main window through synthetic keys and clicks on widgets found by object name, so the
 * window's own handlers do the work. Both connect calls type into the same port box and differ in
 * the button pressed, so each path is typed just before its button. A true result from them means
 * the box took the text; openLinks also waits for the log to tell of the opening.
 */
#include "paneloperator.h"

#include "logcapture.h"
#include "logtexts.h"
#include "mainwindow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <qcustomplot.h>

bool PanelOperator::openLinks(const QString &bmcPath, const QString &cpldPath,
                              const LogCapture &log)
{
    m_window.show();
    return QTest::qWaitForWindowExposed(&m_window) && connectBmc(bmcPath) &&
           connectCpld(cpldPath) &&
           QTest::qWaitFor([&] { return log.count(logtext::bmcOpened) == 1; }) &&
           QTest::qWaitFor([&] { return log.count(logtext::cpldOpened) == 1; });
}

bool PanelOperator::connectBmc(const QString &path)
{
    if (!typePort(path))
        return false;
    press("pushButton_BMC");
    return true;
}

bool PanelOperator::connectCpld(const QString &path)
{
    if (!typePort(path))
        return false;
    press("pushButton_CPLD");
    return true;
}

bool PanelOperator::startTest(int stage)
{
    auto *stages = m_window.findChild<QComboBox *>("comboBox_temp");
    // Home puts the box on row 0 whatever it showed, so stage 2 is Home, Down, Down. A stage past
    // the last row stops short and fails the check below.
    QTest::keyClick(stages, Qt::Key_Home);
    for (int row = 0; row < stage; ++row)
        QTest::keyClick(stages, Qt::Key_Down);
    if (stages->currentIndex() != stage)
        return false;
    press("start_btn");
    return true;
}

QCustomPlot *PanelOperator::chart() const
{
    return m_window.findChild<QCustomPlot *>("customPlot");
}

bool PanelOperator::typePort(const QString &path)
{
    auto *ports = m_window.findChild<QComboBox *>("comboBox");
    QLineEdit *edit = ports->lineEdit();
    if (!edit)
        return false;
    // Select what the box shows, so the typing replaces it.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, path);
    return ports->currentText() == path;
}

void PanelOperator::press(const char *button)
{
    QTest::mouseClick(m_window.findChild<QPushButton *>(button), Qt::LeftButton);
}
