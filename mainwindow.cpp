#include "mainwindow.h"

#include "channels.h"
#include "chartgaps.h"
#include "chartrange.h"
#include "chartsetup.h"
#include "clickframe.h"
#include "faultbanner.h"
#include "rememberedports.h"
#include "serialworker.h"
#include "stageband.h"
#include "stages.h"
#include "statusline.h"
#include "ui_mainwindow.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QSerialPortInfo>
#include <QThread>
#include <QTimer>
#include <cmath>

namespace {

// The chart shows the newest reading and the 200 before it.
constexpr int windowReadings = 200;
// The status line's times count in seconds.
constexpr int statusRefreshMs = 1000;
// Room in the port box's list beside the longest entry.
constexpr int portListMargin = 40;

MainWindow::Clock monotonicClock()
{
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    return [started] {
        return started->elapsed();
    };
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), ui(new Ui_MainWindow), m_timeIndex(0), m_currentIndex(-1),
      m_clock(monotonicClock())
{
    ui->setupUi(this);
    initThread();
    initPlot();
    initCombox();

    const auto swatches = ui->widgetLegend->findChildren<ClickFrame *>();
    for (ClickFrame *swatch : swatches)
        connect(swatch, &ClickFrame::clicked, this, &MainWindow::onLegendClick);

    auto *statusRefresh = new QTimer(this);
    connect(statusRefresh, &QTimer::timeout, m_statusLine, &StatusLine::redraw);
    statusRefresh->start(statusRefreshMs);
}

MainWindow::~MainWindow()
{
    portTh->quit();
    portTh->wait();
    delete ui;
}

void MainWindow::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void MainWindow::initThread()
{
    qRegisterMetaType<QVector<double>>("QVector<double>");
    qRegisterMetaType<FixtureFault>("FixtureFault");
    qRegisterMetaType<FixtureStatus>("FixtureStatus");

    portTh = new QThread(this);
    serialthread = new SerialWorker;
    serialthread->moveToThread(portTh);

    connect(serialthread, &SerialWorker::signalNewTemps, this, &MainWindow::updatePlot,
            Qt::QueuedConnection);
    connect(serialthread, &SerialWorker::signalFault, this, &MainWindow::showFault,
            Qt::QueuedConnection);
    connect(serialthread, &SerialWorker::signalStatus, this, &MainWindow::showStatus,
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
    for (const QSerialPortInfo &info : ports)
        ui->comboBox->addItem(info.portName());
    offerRememberedPorts();

    // The box keeps its size in the form; its list shows whole device paths.
    const QFontMetrics metrics(ui->comboBox->view()->font());
    int widest = 0;
    for (int i = 0; i < ui->comboBox->count(); ++i)
        widest = qMax(widest, metrics.horizontalAdvance(ui->comboBox->itemText(i)));
    ui->comboBox->view()->setMinimumWidth(widest + portListMargin);
}

// After the ports found: the device each link opened last, so that a restart or a reconnect
// needs no path typed again.
void MainWindow::offerRememberedPorts()
{
    const struct
    {
        PanelLink link;
        const char *label;
    } links[] = {{PanelLink::Bmc, "%1 (last BMC)"}, {PanelLink::Cpld, "%1 (last CPLD)"}};
    for (const auto &link : links) {
        const QString device = rememberedPort(link.link);
        if (!device.isEmpty())
            ui->comboBox->addItem(QCoreApplication::translate("MainWindow", link.label).arg(device),
                                  device);
    }
}

QString MainWindow::chosenPort() const
{
    const QComboBox *box = ui->comboBox;
    const int row = box->currentIndex();
    if (row >= 0 && box->itemText(row) == box->currentText() && box->itemData(row).isValid())
        return box->itemData(row).toString();
    return box->currentText();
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
    m_statusLine = new StatusLine(plot, [this] { return m_clock(); });
    m_stageBand = std::make_unique<StageBand>(plot);
    m_gaps = std::make_unique<ChartGaps>(plot, m_statusLine->height());
    plot->replot(QCustomPlot::rpRefreshHint);
}

void MainWindow::updatePlot(QVector<double> values)
{
    QCustomPlot *plot = ui->customPlot;
    const int graphs = plot->graphCount();

    const qint64 now = m_clock();
    if (m_lastReadingMs >= 0)
        m_gaps->readingAt(m_timeIndex, now - m_lastReadingMs);
    m_lastReadingMs = now;
    m_statusLine->readingArrived(values);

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
    m_gaps->removeBefore(m_timeIndex - windowReadings);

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

void MainWindow::showStatus(FixtureStatus status)
{
    // A link opened on a device: the next start offers it.
    const FixtureStatus &before = m_statusLine->status();
    if (!status.bmcDevice.isEmpty() && status.bmcDevice != before.bmcDevice)
        rememberPort(PanelLink::Bmc, status.bmcDevice);
    if (!status.cpldDevice.isEmpty() && status.cpldDevice != before.cpldDevice)
        rememberPort(PanelLink::Cpld, status.cpldDevice);
    m_statusLine->setStatus(status);
    const bool regulating = status.phase == FixtureStatus::Regulation;
    if (m_stageBand->show(regulating ? stageOfRow(status.stageRow) : nullptr))
        ui->customPlot->replot(QCustomPlot::rpRefreshHint);
    else
        m_statusLine->redraw();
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
    emit sigOpenSerialBMC(chosenPort());
}

void MainWindow::on_pushButton_CPLD_clicked()
{
    emit sigOpenSerialCPLD(chosenPort());
}
