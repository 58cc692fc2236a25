// The stage table is the one list of the stages: the stage box must offer its rows in its
// order, each row must switch at its temperature, and each row's law must drive the fixture
// towards that temperature.

#include "stagelaw.h"
#include "ui_mainwindow.h"

#include <QMainWindow>
#include <QtTest>

class StageTableTest : public QObject
{
    Q_OBJECT

private slots:
    void stageBoxOffersTheTable();
    void switchAtTheTemperature_data();
    void switchAtTheTemperature();
    void lawRegulatesTowardsTheTemperature_data();
    void lawRegulatesTowardsTheTemperature();
};

void StageTableTest::stageBoxOffersTheTable()
{
    QMainWindow window;
    Ui_MainWindow ui;
    ui.setupUi(&window);
    QStringList items;
    for (int row = 0; row < ui.comboBox_temp->count(); ++row)
        items << ui.comboBox_temp->itemText(row);
    QStringList names;
    for (const PanelStage &stage : panelStages)
        names << stage.name;
    QCOMPARE(items, names);
    QVERIFY(!stageOfRow(-1));
    QVERIFY(!stageOfRow(panelStageCount));
}

void StageTableTest::switchAtTheTemperature_data()
{
    QTest::addColumn<int>("row");
    for (int row = 0; row < panelStageCount; ++row)
        QTest::newRow(panelStages[row].name) << row;
}

void StageTableTest::switchAtTheTemperature()
{
    QFETCH(int, row);
    const PanelStage &stage = panelStages[row];
    QCOMPARE(QString(stage.name), QString::number(stage.temperature));
    // Regulation begins once the whole-degree sensor reaches the stage temperature.
    QCOMPARE(stage.switchAbove, stage.temperature - 1);
    QCOMPARE(rowOfStage(stage.temperature), row);
    QCOMPARE(stageOfRow(row), &stage);
}

void StageTableTest::lawRegulatesTowardsTheTemperature_data()
{
    switchAtTheTemperature_data();
}

// Below the stage the law heats more (or as much), cools less and lowers the lift, which
// passes more heat; above it, the reverse: whatever the law, the fixture goes back towards the
// stage temperature from either side.
void StageTableTest::lawRegulatesTowardsTheTemperature()
{
    QFETCH(int, row);
    const PanelStage &stage = panelStages[row];
    for (double offset : {1.0, 3.0, 5.0, 10.0}) {
        PID belowPid;
        PID abovePid;
        const StageStep below = stageStep(stage, belowPid, stage.temperature - offset);
        const StageStep above = stageStep(stage, abovePid, stage.temperature + offset);
        const QByteArray at = QByteArray::number(offset) + " °C off";
        QVERIFY2(!below.liftUp, at);
        QVERIFY2(above.liftUp, at);
        QVERIFY2(below.heaterDuty >= above.heaterDuty, at);
        QVERIFY2(below.fanDuty < above.fanDuty, at);
        QCOMPARE(above.heaterDuty, 0.0);
        for (const StageStep &step : {below, above}) {
            QVERIFY2(step.heaterDuty >= 0 && step.heaterDuty <= 100, at);
            QVERIFY2(step.fanDuty >= 0 && step.fanDuty <= 100, at);
        }
    }
}

QTEST_MAIN(StageTableTest)
#include "tst_stage_table.moc"
