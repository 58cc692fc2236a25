#include "cpubench.h"

#include "mainwindow.h"
#include "quietlog.h"
#include "regulatedlinks.h"
#include "resulttable.h"
#include "stages.h"
#include "stats.h"

#include <QComboBox>
#include <QEventLoop>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <ctime>
#include <functional>
#include <qcustomplot.h>
#include <sys/resource.h>

namespace {

constexpr int pairs = 5;
constexpr int pollPeriodMs = 500;

// User and system time of all threads of this process. RUSAGE_SELF leaves child processes out, so
// the far end's own CPU does not count.
double processCpuSeconds()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop as the program's main loop runs it, for ms milliseconds or until done.
template <typename Done> void runFor(int ms, Done done)
{
    QEventLoop loop;
    QTimer deadline, check;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The condition is polled every 100 ms, not checked on entry, so a wait may end a little after
    // the condition first holds.
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    deadline.start(ms);
    check.start(100);
    loop.exec();
}

double lastKey(QCustomPlot *plot)
{
    const auto data = plot->graph(0)->data();
    // The container is sorted by key, so the last point has the largest one. An empty chart gives
    // -1, which keeps a first point at key 0 distinguishable.
    return data->isEmpty() ? -1 : (data->constEnd() - 1)->key;
}

// The GUI thread's own share: the caller's thread is the window's thread.
double threadCpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

void click(MainWindow &w, const char *button)
{
    QTest::mouseClick(w.findChild<QPushButton *>(button), Qt::LeftButton);
}

// One stretch of measured time: the process's CPU, the GUI thread's share, the chart's new
// points.
struct Segment
{
    // Stays false in a default Segment, which is how the segment functions report failure.
    bool ok = false;
    double cpu = 0, guiCpu = 0, wall = 0;
    int readings = 0;

    // Use only when ok is set, since wall is 0 in a failed segment. 0.6 s of CPU in 12 s gives
    // 0.05, or 5 % of one core; several busy threads can take it above 1.
    double share() const { return cpu / wall; }
};

// Measures `ms` milliseconds of the running event loop from now.
Segment measure(int ms, const std::function<int()> &readings)
{
    Segment s;
    const int readings0 = readings();
    const double cpu0 = processCpuSeconds();
    const double gui0 = threadCpuSeconds();
    const qint64 wall0 = Stats::nowNs();
    runFor(ms, [] { return false; });
    s.cpu = processCpuSeconds() - cpu0;
    s.guiCpu = threadCpuSeconds() - gui0;
    s.wall = (Stats::nowNs() - wall0) / 1e9;
    s.readings = readings() - readings0;
    s.ok = s.readings > 0;
    return s;
}

// The far end, started; false when it printed no device paths.
bool startFarEnd(QProcess &far, const QStringList &player, QString *bmcPath, QString *cpldPath)
{
    far.start(player.first(), player.mid(1));
    static const QRegularExpression pathLine("^(bmc|cpld): (\\S+)");
    // Each wait allows 5 s for more output, and a far end that exits or stays silent ends the
    // loop. A partial line stays buffered until its end arrives.
    while ((bmcPath->isEmpty() || cpldPath->isEmpty()) && far.waitForReadyRead(5000)) {
        while (far.canReadLine()) {
            const auto m = pathLine.match(QString::fromLocal8Bit(far.readLine()).trimmed());
            if (m.hasMatch())
                *(m.captured(1) == "bmc" ? bmcPath : cpldPath) = m.captured(2);
        }
    }
    return !bmcPath->isEmpty() && !cpldPath->isEmpty();
}

void stopFarEnd(QProcess &far)
{
    // End of input stops the bench's own player, and terminate() asks any other far end to quit.
    // One still running after 3 s is killed, and the last wait collects it.
    far.closeWriteChannel();
    far.terminate();
    if (!far.waitForFinished(3000))
        far.kill();
    far.waitForFinished(1000);
}

// The whole program regulating against a fresh far end, measured from its first reading.
Segment regulationSegment(int ms, const QStringList &player)
{
    QProcess far;
    QString bmcPath, cpldPath;
    if (!startFarEnd(far, player, &bmcPath, &cpldPath))
        return {};
    removePositionFile();
    Segment s;
    {
        MainWindow w;
        w.show();
        auto *ports = w.findChild<QComboBox *>("comboBox");
        ports->setEditText(bmcPath);
        click(w, "pushButton_BMC");
        ports->setEditText(cpldPath);
        click(w, "pushButton_CPLD");
        w.findChild<QComboBox *>("comboBox_temp")->setCurrentIndex(rowOfStage(70));
        click(w, "start_btn");

        auto *plot = w.findChild<QCustomPlot *>("customPlot");
        runFor(60000, [plot] { return lastKey(plot) >= 0; });
        if (lastKey(plot) >= 0)
            s = measure(ms, [plot] { return int(lastKey(plot)); });
    }
    removePositionFile();
    stopFarEnd(far);
    return s;
}

// The same window with no port open, its chart fed a reading twice a second: the cost of
// the chart's replots alone.
Segment replotSegment(int ms)
{
    MainWindow w;
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return {};
    int k = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, &w, [&w, &k] {
        QVector<double> v(24);
        // Values swing between 67 and 73, with the channels out of phase: at k = 0 channel 0 is 70
        // and channel 1 about 71.58.
        for (int ch = 0; ch < 24; ++ch)
            v[ch] = 70 + 3 * std::sin((k + 5 * ch) / 9.0);
        QMetaObject::invokeMethod(&w, "updatePlot", Qt::DirectConnection,
                                  Q_ARG(QVector<double>, v));
        ++k;
    });
    tick.start(pollPeriodMs);
    // The first tick comes after 500 ms, so the window's first fed reading is over before
    // measuring begins.
    runFor(2 * pollPeriodMs, [&k] { return k > 0; });
    return measure(ms, [&k] { return k; });
}

QString percent(double share)
{
    return QString::number(100 * share, 'f', 2) + " %";
}

} // namespace

namespace CpuBench {

void regulation(ResultTable &table, int seconds, const QStringList &player,
                const QString &playerName)
{
    // The time is split over the program segments: 60 s gives five of 12 s, and the replot
    // segments add as much again. The floor leaves room for about two readings.
    const int segmentMs = qMax(1000, seconds * 1000 / pairs);
    const QString figure =
        QString("Program CPU in regulation ÷ CPU of the chart's replots alone at 2 Hz (the same "
                "window, no port open), in turns, %1 pairs of %2 s after a warm-up; program: "
                "window offscreen with its chart, worker in the port thread, log to /dev/null, "
                "against %3")
            .arg(pairs)
            .arg(segmentMs / 1000.0)
            .arg(playerName);
    LogToNull toNull;
    replotSegment(2000);
    QVector<Segment> programs, replots;
    QVector<double> ratios;
    for (int p = 0; p < pairs; ++p) {
        const Segment program = regulationSegment(segmentMs, player);
        const Segment replot = replotSegment(segmentMs);
        if (!program.ok || !replot.ok) {
            table.add(figure, program.ok ? "the chart did not replot" : "regulation did not begin",
                      "", ResultTable::Missed);
            return;
        }
        programs << program;
        replots << replot;
        // Both sides of a ratio are neighbours in time, so a slow spell of the machine tends to
        // affect both.
        ratios << program.share() / replot.share();
    }
    // These sums feed the displayed shares only. The verdict uses the median of the ratios, so it
    // can differ from the quotient of the two shares shown.
    Segment program, replot;
    for (const Segment &s : programs) {
        program.cpu += s.cpu;
        program.guiCpu += s.guiCpu;
        program.wall += s.wall;
        program.readings += s.readings;
    }
    for (const Segment &s : replots) {
        replot.cpu += s.cpu;
        replot.wall += s.wall;
        replot.readings += s.readings;
    }
    const double ratio = Stats::median(ratios);
    table.check(figure,
                QString("%1 (%2 ÷ %3 of one core)")
                    .arg(ratio, 0, 'f', 2)
                    .arg(percent(program.share()), percent(replot.share())),
                "≤ 1.5", ratio <= 1.5);
    table.add("For reference: program CPU in regulation, those segments together",
              QString("%1 of one core (%2 s CPU in %3 s, %4 readings; GUI thread %5, the rest "
                      "%6)")
                  .arg(percent(program.share()))
                  .arg(program.cpu, 0, 'f', 2)
                  .arg(program.wall, 0, 'f', 1)
                  .arg(program.readings)
                  .arg(percent(program.guiCpu / program.wall),
                       percent((program.cpu - program.guiCpu) / program.wall)),
              "", ResultTable::Info);
    table.add("For reference: CPU of the chart's replots alone at 2 Hz, those segments together",
              QString("%1 of one core (%2 s CPU in %3 s, %4 replots)")
                  .arg(percent(replot.share()))
                  .arg(replot.cpu, 0, 'f', 2)
                  .arg(replot.wall, 0, 'f', 1)
                  .arg(replot.readings),
              "", ResultTable::Info);
}

} // namespace CpuBench
