// The performance figures of fixturepanel, measured in one run and printed as one table.
//   fixturepanel_bench [--quick] [--only PARTS] [--cpu-seconds N] [--player PROGRAM ARGS...]
// --quick takes fewer samples; --only runs some of the parts
// cpld,bmc,plot,latency,poll,slow,slower,cpu,faults (faults: a table of its own, below the
// first, of the plant's highest temperature and the time to heaters off for each fault);
// --cpu-seconds is the regulation time of the CPU figure, split into its pairs; --player
// names the far end of the CPU figure (by default the fixture simulator when it was built,
// else the bench's own player).
#include "cpubench.h"
#if FAULT_TABLE
#include "faultbench.h"
#endif
#include "linkbench.h"
#include "parsebench.h"
#include "plotbench.h"
#include "positionsavebench.h"
#include "resulttable.h"
#include "slowconsolebench.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

namespace {

QString cpuModel()
{
    QFile info("/proc/cpuinfo");
    if (info.open(QIODevice::ReadOnly))
        for (const QByteArray &line : info.readAll().split('\n'))
            if (line.startsWith("model name"))
                return QString::fromLatin1(line.mid(line.indexOf(':') + 1).trimmed());
    return "unknown CPU";
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QStringList args = app.arguments().mid(1);
    const bool quick = args.removeAll("--quick") > 0;
    int cpuSeconds = quick ? 10 : 60;
    const int secondsAt = args.indexOf("--cpu-seconds");
    if (secondsAt >= 0 && secondsAt + 1 < args.size()) {
        cpuSeconds = args[secondsAt + 1].toInt();
        args.erase(args.begin() + secondsAt, args.begin() + secondsAt + 2);
    }
    QStringList only;
    const int onlyAt = args.indexOf("--only");
    if (onlyAt >= 0 && onlyAt + 1 < args.size()) {
        only = args[onlyAt + 1].split(',');
        args.erase(args.begin() + onlyAt, args.begin() + onlyAt + 2);
    }
    QStringList player;
    QString playerName;
    QScopedPointer<QTemporaryDir> linkDir;
    const int playerAt = args.indexOf("--player");
    if (playerAt >= 0) {
        player = args.mid(playerAt + 1);
        playerName = QFileInfo(player.value(0)).fileName();
    } else if (QFileInfo::exists(FIXTURESIM_PATH)) {
        // Started hot, so that the pre-heat ends at once and the run is all regulation.
        linkDir.reset(new QTemporaryDir);
        player = QStringList{FIXTURESIM_PATH, "--quiet", "--start", "72", "--dir", linkDir->path()};
        playerName = "the fixture simulator (tools/fixturesim --start 72)";
    } else {
        player = QStringList{app.applicationDirPath() + "/bench_fixtureplay"};
        playerName = "the bench's own board and console player (simulator not built)";
    }

    ResultTable table;
    const auto wanted = [&only](const char *part) {
        return only.isEmpty() || only.contains(part);
    };
    if (wanted("cpld"))
        ParseBench::cpld(table, quick);
    if (wanted("bmc"))
        ParseBench::bmc(table, quick);
    if (wanted("plot"))
        PlotBench::updatePlot(table, quick);
    if (wanted("latency")) {
        LinkBench::readingToControlFrame(table, quick, true);
        LinkBench::readingToControlFrame(table, quick, false);
        PositionSaveBench::save(table, quick);
    }
    if (wanted("poll"))
        LinkBench::pollPeriod(table, quick);
    if (wanted("slow"))
        SlowConsoleBench::readingAge(table, quick);
    if (wanted("slower"))
        SlowConsoleBench::readingAgeOfSlowerConsoles(table, quick);
    if (wanted("cpu"))
        CpuBench::regulation(table, cpuSeconds, player, playerName);

    table.note("Every target is a ratio taken in this run: against the line rate, the poll "
               "period or the slow console's answer time, against a reference taken in turns with "
               "the figure, or 2N against N. "
               "A ratio row takes its two sides in turns after a warm-up and reports the median "
               "of the ratios of its pairs. Absolute figures are information (target —).");
    table.note("Parse figures: the default Qt message handler replaced by a no-op handler, so "
               "the log lines are still formatted but not written; \"log on\" rows write them "
               "to /dev/null. Pty figures: no-op handler as well.");
    table.note(QString("Machine: %1, %2 logical CPUs, %3, Qt %4%5.")
                   .arg(cpuModel())
                   .arg(QThread::idealThreadCount())
                   .arg(QSysInfo::prettyProductName(), qVersion(),
                        quick ? ", --quick (fewer samples)" : ""));
    std::fputs(qPrintable(table.markdown()), stdout);
    int missed = table.missed();
#if FAULT_TABLE
    if (wanted("faults")) {
        int faultsMissed = 0;
        const QString faults = FaultBench::plantMaxima(&faultsMissed);
        std::fputs(qPrintable("\n" + faults), stdout);
        missed += faultsMissed;
    }
#endif
    return missed ? 1 : 0;
}
