#pragma once

#include "fixturefault.h"

#include <QMainWindow>
#include <QStringList>
#include <QVector>

class FaultBanner;
class QThread;
class SerialWorker;
class Ui_MainWindow;

// The operator's window: turns the three buttons into requests for the worker in the port
// thread and draws the readings it sends back, with a banner on the chart while a fault lasts.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

signals:
    void sigOpenSerialBMC(const QString &portname);
    void sigOpenSerialCPLD(const QString &portname);
    void siganlStartTest(int index);

private slots:
    void updatePlot(QVector<double> values);
    void showFault(FixtureFault fault);
    void on_start_btn_clicked();
    void on_pushButton_BMC_clicked();
    void on_pushButton_CPLD_clicked();

private:
    void initPlot();
    void initThread();
    void onLegendClick();
    void initCombox();

    Ui_MainWindow *ui;
    QStringList m_names;
    SerialWorker *serialthread;
    QThread *portTh;
    int m_timeIndex;
    int m_currentIndex;
    FaultBanner *m_banner = nullptr;
    // The last reading had a channel off the chart: the next one in range clears the banner.
    bool m_offChart = false;
};
