#pragma once

#include "fixturefault.h"
#include "fixturestatus.h"

#include <QMainWindow>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>

class ChartGaps;
class FaultBanner;
class StageBand;
class StatusLine;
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

    // The monotonic clock, in milliseconds, that the status line and the gaps are read on.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock);

signals:
    void sigOpenSerialBMC(const QString &portname);
    void sigOpenSerialCPLD(const QString &portname);
    void siganlStartTest(int index);

private slots:
    void updatePlot(QVector<double> values);
    void showFault(FixtureFault fault);
    void showStatus(FixtureStatus status);
    void on_start_btn_clicked();
    void on_pushButton_BMC_clicked();
    void on_pushButton_CPLD_clicked();

private:
    void initPlot();
    void initThread();
    void onLegendClick();
    void initCombox();
    void offerRememberedPorts();
    // The device an item of the port box stands for: a remembered one is marked by its link.
    QString chosenPort() const;

    Ui_MainWindow *ui;
    QStringList m_names;
    SerialWorker *serialthread;
    QThread *portTh;
    int m_timeIndex;
    int m_currentIndex;
    FaultBanner *m_banner = nullptr;
    // The last reading had a channel off the chart: the next one in range clears the banner.
    bool m_offChart = false;
    Clock m_clock;
    StatusLine *m_statusLine = nullptr;
    std::unique_ptr<StageBand> m_stageBand;
    std::unique_ptr<ChartGaps> m_gaps;
    // When the last reading came, on m_clock; -1 before the first.
    qint64 m_lastReadingMs = -1;
};
