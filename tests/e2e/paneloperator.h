#pragma once

#include <QString>

class LogCapture;
class MainWindow;
class QCustomPlot;

// Works the panel's window the way the operator does: types a port path into the port box
// and presses a connect button, picks the stage and presses start.
class PanelOperator
{
public:
    explicit PanelOperator(MainWindow &window) : m_window(window) {}

    // Shows the window and connects both links as the operator does; true once the log says
    // that both ports opened.
    bool openLinks(const QString &bmcPath, const QString &cpldPath, const LogCapture &log);
    // False if the port box did not take the path as typed.
    bool connectBmc(const QString &path);
    bool connectCpld(const QString &path);
    // False if the stage box did not come to the stage's row.
    bool startTest(int stage);

    QCustomPlot *chart() const;

private:
    bool typePort(const QString &path);
    void press(const char *button);

    MainWindow &m_window;
};
