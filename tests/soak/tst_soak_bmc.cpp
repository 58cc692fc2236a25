// Readings pushed through the BMC link as fast as the pty carries them, with the control step
// and the chart running: resident memory must stay flat and the chart within its window.
// SOAK_READINGS sets the number of readings (172800 are 24 hours at one reading per 500 ms).
#include "fixturetraffic.h"
#include "logcounter.h"
#include "mainwindow.h"
#include "ptyend.h"
#include "residentmemory.h"
#include "soakpositionfile.h"
#include "stages.h"

#include <QComboBox>
#include <QPushButton>
#include <QtTest>
#include <qcustomplot.h>

class SoakBmc : public QObject
{
    Q_OBJECT
private slots:
    void readingsThroughControlAndChart();
};

namespace {

constexpr int chartLimit = 24 * 201;

int chartPoints(QCustomPlot *plot)
{
    int n = 0;
    for (int i = 0; i < plot->graphCount(); ++i)
        n += plot->graph(i)->dataCount();
    return n;
}

double newestKey(QCustomPlot *plot)
{
    const auto data = plot->graph(0)->data();
    return data->isEmpty() ? -1 : (data->constEnd() - 1)->key;
}

// Around 70 °C, so that every reading steps the lift and saves its position; channel 11 goes
// without a reading now and then. A channel changes by at most 3 °C from one reading to the
// next, as little as a plant's readings do, so that no heater check trips.
QByteArray reading(int k)
{
    QVector<double> temps(24);
    for (int ch = 0; ch < 24; ++ch)
        temps[ch] = (k % 2 ? 69 : 71) + (k + ch) % 2;
    if (k % 7 == 0)
        temps[11] = qQNaN();
    return FixtureTraffic::bmcReply(temps);
}

// Points the chart holds after `readings` readings: the newest 201, less the gaps.
int expectedPoints(int readings)
{
    int n = 0;
    for (int k = qMax(0, readings - 201); k < readings; ++k)
        n += k % 7 == 0 ? 23 : 24;
    return n;
}

void click(MainWindow &w, const char *button)
{
    QTest::mouseClick(w.findChild<QPushButton *>(button), Qt::LeftButton);
}

} // namespace

void SoakBmc::readingsThroughControlAndChart()
{
    const int readings = qEnvironmentVariableIsSet("SOAK_READINGS")
                             ? qEnvironmentVariableIntValue("SOAK_READINGS")
                             : 600;
    const int warmUp = qMin(readings / 2, 2000);
    SoakPositionFile positionFile;
    LogCounter log;
    PtyEnd bmc, cpld;
    QVERIFY(bmc.isValid() && cpld.isValid());

    MainWindow w;
    w.show();
    auto *ports = w.findChild<QComboBox *>("comboBox");
    ports->setEditText(bmc.path());
    click(w, "pushButton_BMC");
    ports->setEditText(cpld.path());
    click(w, "pushButton_CPLD");
    w.findChild<QComboBox *>("comboBox_temp")->setCurrentIndex(rowOfStage(70));
    click(w, "start_btn");

    // The console answers "stty -echo" with its prompt, then the FRU command with one.
    QVERIFY(bmc.readUntil("stty -echo\r").contains("stty -echo\r"));
    bmc.write(QByteArray("\r\n") + FixtureTraffic::bmcPrompt);
    QVERIFY(bmc.readUntil("ipmitool fru print 0\r").endsWith("ipmitool fru print 0\r"));
    bmc.write(QByteArray("\r\n") + FixtureTraffic::bmcPrompt);
    cpld.write(FixtureTraffic::temperatureFrame(75));
    QVERIFY(bmc.readUntil("\r").contains("ipmitool"));

    auto *plot = w.findChild<QCustomPlot *>("customPlot");
    FixtureTraffic::BoardReceiver board;
    board.feed(cpld.readFor(20));
    ResidentMemory::Watch memory;
    int mostPoints = 0;
    for (int k = 0; k < readings; ++k) {
        const int before = board.controlFrames();
        bmc.write(reading(k));
        QElapsedTimer wait;
        wait.start();
        while (board.controlFrames() == before && wait.elapsed() < 5000)
            board.feed(cpld.readExactly(1, 5000));
        QVERIFY2(board.controlFrames() > before, qPrintable(QString("reading %1").arg(k)));

        mostPoints = qMax(mostPoints, chartPoints(plot));
        if (k % 200 == 0)
            bmc.drain(); // the polls that came meanwhile
        if (k + 1 == warmUp)
            memory.warmedUp();
        else if (k % 500 == 0)
            memory.sample();
    }
    QTRY_COMPARE(newestKey(plot), double(readings - 1));
    memory.sample();
    qInfo().noquote() << memory.report(QString("%1 readings").arg(readings));

    QCOMPARE(log.readings(), readings);
    QCOMPARE(board.liftFrames(), 2 * readings);
    QVERIFY2(mostPoints <= chartLimit, qPrintable(QString::number(mostPoints)));
    QCOMPARE(chartPoints(plot), expectedPoints(readings));
    if (ResidentMemory::meaningful)
        QVERIFY2(memory.growth() <= 1024, qPrintable(memory.report("growth above 1 MiB")));
}

QTEST_MAIN(SoakBmc)
#include "tst_soak_bmc.moc"
