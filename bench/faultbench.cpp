#include "faultbench.h"

#include "feedbackfaults.h"
#include "mainwindow.h"
#include "motorinifile.h"
#include "paneloperator.h"
#include "quietlog.h"
#include "simulatorprocess.h"

#include <QTest>
#include <memory>
#include <vector>

namespace {

constexpr int stage70 = 1;
// Beyond the longest row's time, for the frame to go out and the simulator to see it.
constexpr double settleS = 4;

struct Run
{
    std::unique_ptr<SimulatorProcess> sim;
    std::unique_ptr<MainWindow> window;
    bool started = false;
};

} // namespace

QString FaultBench::plantMaxima(int *missed)
{
    QuietLog quiet;
    // Every panel reads and writes the one position file beside the bench: none is kept.
    MotorIniFile positionFile;
    std::vector<Run> runs(feedbackFaultCount);
    double longestS = 0;
    for (int row = 0; row < feedbackFaultCount; ++row) {
        const FeedbackFault &fault = feedbackFaults[row];
        // A pre-heat in real time brings its fault some ten seconds in.
        longestS = qMax(longestS, fault.withinS + (fault.timeScale < 10 ? 15 : 0));
        Run &run = runs[size_t(row)];
        run.sim =
            std::make_unique<SimulatorProcess>(fault.simulatorOptions() + QStringList{"--quiet"});
        if (!run.sim->start())
            continue;
        run.window = std::make_unique<MainWindow>();
        run.window->show();
        PanelOperator panel(*run.window);
        run.started = panel.connectBmc(run.sim->bmcLink()) &&
                      panel.connectCpld(run.sim->cpldLink()) && panel.startTest(stage70);
    }
    QTest::qWait(int((longestS + settleS) * 1000));

    QString text = QString("| fault | time scale | plant's highest temperature | fault → heaters "
                           "told off, plant time | the board obeys |\n|---|---|---|---|---|\n");
    *missed = 0;
    for (int row = 0; row < feedbackFaultCount; ++row) {
        const FeedbackFault &fault = feedbackFaults[row];
        Run &run = runs[size_t(row)];
        const bool stopped = run.sim->stop();
        run.window.reset();
        const double offAfterS = run.sim->summary("heaters-off-after-fault").toDouble();
        const bool off = run.started && stopped && offAfterS >= 0;
        if (!off)
            ++*missed;
        text += QString("| %1 | %2 | %3 °C | %4 | %5 |\n")
                    .arg(fault.name, QString::number(fault.timeScale),
                         run.sim->summary("plant-max-temperature"),
                         off ? QString("%1 s").arg(offAfterS, 0, 'f', 1)
                             : QString("heaters left on (missed)"),
                         fault.boardObeys ? "yes" : "no");
    }
    text += "\nEach fault comes on at a plant time after a healthy start; the panel's readings "
            "are 500 ms of wall time apart, five plant seconds at time scale 10. Target: heaters "
            "told off within the row's time (tests/support/feedbackfaults.h).\n";
    return text;
}
