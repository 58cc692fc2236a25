// The panel's own main, with an operator inside that works the window once it is shown: it
// connects the BMC link to $OPERATED_BMC and the CPLD link to $OPERATED_CPLD and starts a test
// at the stage row $OPERATED_STAGE. Everything else is the program as installed, so that a
// test can end it from outside (a signal, a lost X server) and watch what the board is left
// doing.

#include "mainwindow.h"
#include "paneloperator.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <cstdio>

namespace {

void operate(QPointer<MainWindow> window)
{
    if (!window)
        return;
    PanelOperator panel(*window);
    const bool done = panel.connectBmc(qEnvironmentVariable("OPERATED_BMC")) &&
                      panel.connectCpld(qEnvironmentVariable("OPERATED_CPLD")) &&
                      panel.startTest(qEnvironmentVariableIntValue("OPERATED_STAGE"));
    std::fprintf(stderr, done ? "operator: test started\n" : "operator: a step did not take\n");
}

class ShowWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<MainWindow *>(watched);
        if (window && event->type() == QEvent::Show && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, qApp, [w = QPointer<MainWindow>(window)] { operate(w); });
        }
        return false;
    }

private:
    bool m_seen = false;
};

// Runs inside the program's QApplication constructor.
void watchForTheWindow()
{
    qApp->installEventFilter(new ShowWatch(qApp));
}
Q_COREAPP_STARTUP_FUNCTION(watchForTheWindow)

} // namespace
