/*
 * Runs the simulator: one thermal model behind two pseudo-terminal links, one for the BMC console
 * and one for the CPLD board. Bytes arriving on a link go to its side, and that side's output
 * signal goes back to the same link. Both sides share the model and the fault onset record, and a
 * plant clock tells them when time has advanced. Everything is wired up before the clock and
 * console start, then the event loop runs until a shutdown ends it and the summary is printed.
 */
#include "boardside.h"
#include "consoleside.h"
#include "plantclock.h"
#include "ptylink.h"
#include "shutdownlinger.h"
#include "signalquitter.h"
#include "simlog.h"
#include "simoptions.h"
#include "simsummary.h"
#include "thermalmodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kStatusIntervalMs = 10000;

void logStatus(const ThermalModel &model)
{
    qCInfo(lcPlant,
           "t=%.0f s mean %.1f C, sensor %.1f C, lift %d, heater 0 at %d %%, fan 0 at %d %%",
           model.plantSeconds(), model.meanTemperature(), model.sensorTemperature(),
           model.liftPosition(), model.heaterDuty(0), model.fanDuty(0));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fixturesim"));

    const SimOptionsResult parsed = parseSimOptions(QCoreApplication::arguments());
    if (!parsed.earlyExit.isEmpty()) {
        std::fputs(qPrintable(parsed.earlyExit), stdout);
        return 0;
    }
    // Bad options exit with 2, while setup failures further down exit with 1, so a calling script
    // can tell them apart.
    if (!parsed.error.isEmpty()) {
        std::fprintf(stderr, "fixturesim: %s\n", qPrintable(parsed.error));
        return 2;
    }
    const SimOptions &options = parsed.options;
    configureSimLog(options.quiet, options.verbose);

    SignalQuitter quitter;
    if (!quitter.install()) {
        std::fprintf(stderr, "fixturesim: cannot install signal handlers\n");
        return 1;
    }
    PtyLink bmcLink(QStringLiteral("bmc"));
    PtyLink cpldLink(QStringLiteral("cpld"));
    QString error;
    // The second link is not tried when the first fails, so the message belongs to the link that
    // failed.
    if (!bmcLink.open(options.linkDirectory, &error) ||
        !cpldLink.open(options.linkDirectory, &error)) {
        std::fprintf(stderr, "fixturesim: %s\n", qPrintable(error));
        return 1;
    }
    bmcLink.setSplitWrites(options.split);
    cpldLink.setSplitWrites(options.split);

    // Each part draws from its own stream, so switching a fault on does not
    // change the plant's noise.
    ThermalModel model(options.ambient, options.start, options.seed);
    // Both sides keep a pointer to this record and to the model, so these two are declared first
    // and destroyed last.
    FaultOnset onset;
    // These lists fill Settings by position. A field added or moved there must be matched here,
    // since neighbours of the same type would swap without a compile error.
    BoardSide board(&model, {options.liftPosition, options.garbage, options.badCrcRate,
                             options.seed + 1, options.faults, &onset});
    ConsoleSide console(&model,
                        {options.absentChannels, options.lateMs, options.noise, options.seed + 2,
                         options.escapeCodes, options.echo, options.kernelMessages, options.slowMs,
                         options.prompt, options.logoutAfterSeconds, options.stallAfterSeconds,
                         options.faults, &onset, options.boardSerial});
    QObject::connect(&cpldLink, &PtyLink::received, &board, &BoardSide::receive);
    QObject::connect(&board, &BoardSide::output, &cpldLink, &PtyLink::send);
    QObject::connect(&bmcLink, &PtyLink::received, &console, &ConsoleSide::receive);
    QObject::connect(&console, &ConsoleSide::output, &bmcLink, &PtyLink::send);

    std::printf("bmc: %s\ncpld: %s\n", qPrintable(bmcLink.devicePath()),
                qPrintable(cpldLink.devicePath()));
    // Stdout is block-buffered when it is a pipe, so without the flush a script waiting for the
    // device paths would not see them yet.
    std::fflush(stdout);
    qCInfo(lcSim, "links %s and %s; ambient %.1f C, start %.1f C, lift %d, time scale %g",
           qPrintable(bmcLink.linkPath()), qPrintable(cpldLink.linkPath()), options.ambient,
           options.start, board.liftPosition(), options.timeScale);

    // A first signal (or the end of --duration) winds the run down; a second one ends it.
    ShutdownLinger linger({&bmcLink, &cpldLink});
    QObject::connect(&linger, &ShutdownLinger::finished, &app, &QCoreApplication::quit);
    // Signals and the duration timer share this path, so either may be the first or the second
    // call. The first silences both sides and starts the linger; one that comes while it runs
    // quits at once.
    const auto windDown = [&] {
        if (linger.isRunning()) {
            QCoreApplication::quit();
            return;
        }
        board.stopAnswering();
        console.stopAnswering();
        linger.start();
    };
    QObject::connect(&quitter, &SignalQuitter::quitRequested, &app, [&](int signalNumber) {
        qCInfo(lcSim, "signal %d, shutting down", signalNumber);
        windDown();
    });

    PlantClock clock(&model, options.timeScale);
    QObject::connect(&clock, &PlantClock::advanced, &console, &ConsoleSide::followPlantTime);
    QObject::connect(&clock, &PlantClock::advanced, &board, &BoardSide::followPlantTime);
    clock.start();
    // The first prompt is emitted here, which is why the output connection has to exist by now.
    console.start();

    QTimer status;
    QObject::connect(&status, &QTimer::timeout, &app, [&model] { logStatus(model); });
    status.start(kStatusIntervalMs);

    // A duration of 0 sets no timer, and the run then lasts until a signal; 2.5 s becomes 2500 ms.
    if (options.durationSeconds > 0.0)
        QTimer::singleShot(static_cast<int>(options.durationSeconds * 1000.0), &app, windDown);

    QElapsedTimer wall;
    wall.start();
    const int code = app.exec();

    bmcLink.close();
    cpldLink.close();
    // The summary reads the sides, model and links through pointers, so it has to be printed while
    // they are still in scope. The wall time covers the event loop and the closing of the links,
    // not the setup.
    printSummary(stderr,
                 {&board, &console, &model, &bmcLink, &cpldLink, &onset, wall.elapsed() / 1000.0});
    return code;
}
