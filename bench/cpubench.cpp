#include "cpubench.h"

#include "mainwindow.h"
#include "quietlog.h"
#include "regulatedlinks.h"
#include "resulttable.h"
#include "stats.h"

#include <QComboBox>
#include <QEventLoop>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <ctime>
#include <qcustomplot.h>
#include <sys/resource.h>

namespace {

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

} // namespace

namespace CpuBench {

void regulation(ResultTable &table, int seconds, const QStringList &player,
                const QString &playerName)
{
    const QString figure = QString("Program CPU in regulation, %1 s (window offscreen with its "
                                   "chart, worker in the port thread, log to /dev/null), "
                                   "against %2")
                               .arg(seconds)
                               .arg(playerName);
    QProcess far;
    far.start(player.first(), player.mid(1));
    QString bmcPath, cpldPath;
    static const QRegularExpression pathLine("^(bmc|cpld): (\\S+)");
    while ((bmcPath.isEmpty() || cpldPath.isEmpty()) && far.waitForReadyRead(5000)) {
        while (far.canReadLine()) {
            const auto m = pathLine.match(QString::fromLocal8Bit(far.readLine()).trimmed());
            if (m.hasMatch())
                (m.captured(1) == "bmc" ? bmcPath : cpldPath) = m.captured(2);
        }
    }
    if (bmcPath.isEmpty() || cpldPath.isEmpty()) {
        table.add(figure, "the far end did not start", "", ResultTable::Missed);
        return;
    }

    removePositionFile();
    double cpu = 0, guiCpu = 0, wall = 1, readings = 0;
    {
        LogToNull toNull;
        MainWindow w;
        w.show();
        auto *ports = w.findChild<QComboBox *>("comboBox");
        ports->setEditText(bmcPath);
        click(w, "pushButton_BMC");
        ports->setEditText(cpldPath);
        click(w, "pushButton_CPLD");
        w.findChild<QComboBox *>("comboBox_temp")->setCurrentIndex(1);
        click(w, "start_btn");

        auto *plot = w.findChild<QCustomPlot *>("customPlot");
        runFor(60000, [plot] { return lastKey(plot) >= 0; });
        if (lastKey(plot) >= 0) {
            const double firstKey = lastKey(plot);
            const double cpu0 = processCpuSeconds();
            const double gui0 = threadCpuSeconds();
            const qint64 wall0 = Stats::nowNs();
            runFor(seconds * 1000, [] { return false; });
            cpu = processCpuSeconds() - cpu0;
            guiCpu = threadCpuSeconds() - gui0;
            wall = (Stats::nowNs() - wall0) / 1e9;
            readings = lastKey(plot) - firstKey;
        }
    }
    removePositionFile();
    far.closeWriteChannel();
    far.terminate();
    if (!far.waitForFinished(3000))
        far.kill();
    far.waitForFinished(1000);

    if (readings <= 0) {
        table.add(figure, "regulation did not begin", "", ResultTable::Missed);
        return;
    }
    const double percent = 100 * cpu / wall;
    table.check(figure,
                QString("%1 % of one core (%2 s CPU in %3 s, %4 readings; GUI thread %5 %, "
                        "the rest %6 %)")
                    .arg(percent, 0, 'f', 2)
                    .arg(cpu, 0, 'f', 2)
                    .arg(wall, 0, 'f', 1)
                    .arg(readings)
                    .arg(100 * guiCpu / wall, 0, 'f', 2)
                    .arg(100 * (cpu - guiCpu) / wall, 0, 'f', 2),
                "< 1 % of one core", percent < 1.0);
}

} // namespace CpuBench
