#include "mainwindow.h"

#include "channels.h"
#include "chartrange.h"
#include "chartsetup.h"
#include "clickframe.h"
#include "faultbanner.h"
#include "serialworker.h"
#include "ui_mainwindow.h"

#include <QSerialPortInfo>
#include <QThread>
#include <cmath>

namespace {

// The chart shows the newest reading and the 200 before it.
constexpr int windowReadings = 200;

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), ui(new Ui_MainWindow), m_timeIndex(0), m_currentIndex(-1)
{
    ui->setupUi(this);
    initThread();
    initPlot();
    initCombox();

    const auto swatches = ui->widgetLegend->findChildren<ClickFrame *>();
    for (ClickFrame *swatch : swatches)
        connect(swatch, &ClickFrame::clicked, this, &MainWindow::onLegendClick);
}

MainWindow::~MainWindow()
{
    portTh->quit();
    portTh->wait();
    delete ui;
}

void MainWindow::initThread()
{
    qRegisterMetaType<QVector<double>>("QVector<double>");
    qRegisterMetaType<FixtureFault>("FixtureFault");

    portTh = new QThread(this);
    serialthread = new SerialWorker;
    serialthread->moveToThread(portTh);

    connect(serialthread, &SerialWorker::signalNewTemps, this, &MainWindow::updatePlot,
            Qt::QueuedConnection);
    connect(serialthread, &SerialWorker::signalFault, this, &MainWindow::showFault,
            Qt::QueuedConnection);
    connect(portTh, &QThread::started, serialthread, &SerialWorker::start);
    connect(this, &MainWindow::sigOpenSerialBMC, serialthread, &SerialWorker::openBMCSerial,
            Qt::QueuedConnection);
    connect(this, &MainWindow::sigOpenSerialCPLD, serialthread, &SerialWorker::openCPLDSerial,
            Qt::QueuedConnection);
    connect(this, &MainWindow::siganlStartTest, serialthread, &SerialWorker::onStartTest,
            Qt::QueuedConnection);
    // The worker dies in its own thread once the loop has stopped, so that its destructor
    // closes the ports in the thread that owns them.
    connect(portTh, &QThread::finished, serialthread, &QObject::deleteLater);

    portTh->start();
}

void MainWindow::initCombox()
{
    // A typed port name goes out as typed: Qt's inline completion would turn "ttyS1" into a
    // listed "ttyS10", and Enter would add every typed name to the list.
    ui->comboBox->setInsertPolicy(QComboBox::NoInsert);
    ui->comboBox->setCompleter(nullptr);

    const auto ports = QSerialPortInfo::availablePorts();
    if (ports.isEmpty())
        return;
    for (const QSerialPortInfo &info : ports)
        ui->comboBox->addItem(info.portName());
}

void MainWindow::initPlot()
{
    for (const PanelChannel &channel : panelChannels)
        m_names << QString::fromLatin1(channel.name);

    QList<QColor> colours;
    for (const PanelChannel &channel : panelChannels)
        colours << QColor(channel.colour);

    QCustomPlot *plot = ui->customPlot;
    for (int i = 0; i < m_names.size(); ++i) {
        QCPGraph *graph = plot->addGraph();
        graph->setName(m_names[i]);
        graph->setPen(QPen(colours[i], 1));
    }

    setUpChartAxes(plot);
    plot->xAxis->setRange(0, windowReadings);

    plot->setInteractions(QCP::iNone);
    m_banner = new FaultBanner(plot, {ui->pushButton_BMC->text(), ui->pushButton_CPLD->text()});
    plot->replot(QCustomPlot::rpRefreshHint);
}

void MainWindow::updatePlot(QVector<double> values)
{
    QCustomPlot *plot = ui->customPlot;
    const int graphs = plot->graphCount();

    // A short vector is read as far as it goes; the missing channels count as absent.
    bool offChartNow = false;
    for (int i = 0; i < graphs && i < values.size(); ++i) {
        if (!std::isnan(values[i]))
            plot->graph(i)->addData(m_timeIndex, values[i]);
        offChartNow = offChartNow || offChart(values[i]);
    }
    // Only a reading off the chart, or the first back on it, costs the banner anything; the
    // replot below draws it.
    if (offChartNow || m_offChart) {
        m_offChart = offChartNow;
        m_banner->setFault(offChartFault(values));
    }
    for (int i = 0; i < graphs; ++i)
        plot->graph(i)->data()->removeBefore(m_timeIndex - windowReadings);

    if (m_timeIndex > windowReadings)
        plot->xAxis->setRange(m_timeIndex - windowReadings, m_timeIndex);

    plot->replot(QCustomPlot::rpRefreshHint);
    ++m_timeIndex;
}

void MainWindow::showFault(FixtureFault fault)
{
    if (m_banner->setFault(fault))
        m_banner->redraw();
}

void MainWindow::onLegendClick()
{
    auto *swatch = qobject_cast<ClickFrame *>(sender());
    if (!swatch)
        return;
    const int clicked = m_names.indexOf(swatch->objectName());
    if (clicked < 0)
        return;

    auto setWidth = [this](int index, int width) {
        QPen pen = ui->customPlot->graph(index)->pen();
        pen.setWidth(width);
        ui->customPlot->graph(index)->setPen(pen);
    };

    // A released curve keeps width 2, so the operator can still see it was looked at.
    if (clicked == m_currentIndex) {
        setWidth(m_currentIndex, 2);
        m_currentIndex = -1;
    } else {
        if (m_currentIndex >= 0)
            setWidth(m_currentIndex, 2);
        setWidth(clicked, 3);
        m_currentIndex = clicked;
    }
    ui->customPlot->replot(QCustomPlot::rpRefreshHint);
}

void MainWindow::on_start_btn_clicked()
{
    emit siganlStartTest(ui->comboBox_temp->currentIndex());
}

void MainWindow::on_pushButton_BMC_clicked()
{
    emit sigOpenSerialBMC(ui->comboBox->currentText());
}

void MainWindow::on_pushButton_CPLD_clicked()
{
    emit sigOpenSerialCPLD(ui->comboBox->currentText());
}
