// Time and peak memory of fixturereport on a generated log of 24 hours of regulation at the
// 70 °C stage (172,800 readings, one every 500 ms), the time for that log ÷ the time for its
// first 12 hours, and the time for it through a pipe and compressed with gzip ÷ the time for
// it as a file, printed as rows of the bench's table. Then --collect over 1,000 and 2,000
// records made from a real one: the time for 1,000 and the ratio.
//   fixturereport_bench [--keep DIR]
// --keep writes the log and its report into DIR and leaves them there.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int readings = 172800;
constexpr int periodMs = 500;
constexpr int pairs = 5;
constexpr double doublingLimit = 2 * 1.3;
// A pipe or gzip may cost the reading this much more than a file.
constexpr double inputLimit = 1.5;
// The records --collect reads in the smaller of its two runs.
constexpr int collectRecords = 1000;

class LogWriter
{
public:
    explicit LogWriter(QFile &file) : m_file(file) {}
    ~LogWriter() { m_file.write(m_chunk); }

    void line(qint64 ms, const QByteArray &message)
    {
        // The day is fixed and the log stays within it: 2026-12-20 00:00:00.000 + ms.
        const qint64 day = 86400000;
        const qint64 t = ms % day;
        // The boot clock beside it, as %{time boot} writes it; the machine has been up an hour.
        const qint64 boot = ms + 3600000;
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "2026-12-%02d %02d:%02d:%02d.%03d %6d.%03d ",
                      20 + int(ms / day), int(t / 3600000), int(t / 60000 % 60), int(t / 1000 % 60),
                      int(t % 1000), int(boot / 1000), int(boot % 1000));
        m_chunk += stamp;
        m_chunk += message;
        m_chunk += '\n';
        if (m_chunk.size() > (1 << 20)) {
            m_file.write(m_chunk);
            m_chunk.clear();
        }
    }

private:
    QFile &m_file;
    QByteArray m_chunk;
};

// A panel log as the record-keeping command writes it: start-up, both links, the start request,
// a pre-heat of 200 ticks from 25 °C, then `count` readings around 70 °C with their control
// steps.
bool writeLog(const QString &path, int count)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    LogWriter log(file);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 0.6);
    qint64 ms = 8 * 3600000;
    log.line(ms, "fixturepanel 1.0");
    log.line(ms, "0");
    log.line(ms += 2000, "bmc串口打开成功");
    log.line(ms += 1500, "cpld串口打开成功");
    log.line(ms += 1000, "开始测试 70");
    int position = 0;
    const QByteArray frameHex(70, '0');
    for (int a = 1; a <= 200; ++a) {
        log.line(ms += 1000, "a = " + QByteArray::number(a));
        log.line(ms, QByteArray::number(position));
        log.line(ms + 20, "温度帧:" + frameHex);
        log.line(ms + 20, "sensor温度:" + QByteArray::number(25 + a * 45 / 200));
    }
    ms += 700;
    for (int i = 0; i < count; ++i) {
        ms += periodMs;
        QByteArray temps = "temps";
        double control = 0;
        for (int c = 0; c < 24; ++c) {
            const int t = int(std::lround(70 + (c % 5) * 0.3 + noise(random)));
            if (c < 6)
                control += t / 6.0;
            temps += ' ';
            temps += (c == 23 && i % 97 == 0) ? QByteArray("nan") : QByteArray::number(t);
        }
        log.line(ms, temps);
        position = control > 70 ? std::min(position + 1, 9) : std::max(position - 1, 0);
        log.line(ms, QByteArray::number(position));
        const double duty = std::max(0.0, 7 + 4 * (70 - control));
        const double fan = control < 68 ? 10 : 10 + (control - 68) / 4 * 50;
        log.line(ms, "duty = " + QByteArray::number(duty, 'g', 6) +
                         " fanDuty = " + QByteArray::number(fan, 'g', 6));
    }
    return true;
}

struct Run
{
    bool ok = false;
    double seconds = 0;
    long peakKiB = 0;
};

// A command as a child of its own, so that its peak memory is its own alone. A record written
// counts, whether its test passed its criteria (0) or not (3).
Run runCommand(const std::vector<QByteArray> &argv)
{
    Run run;
    QElapsedTimer clock;
    clock.start();
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char *> args;
        for (const QByteArray &a : argv)
            args.push_back(const_cast<char *>(a.constData()));
        args.push_back(nullptr);
        if (!freopen("/dev/null", "w", stdout))
            _exit(127);
        execv(args[0], args.data());
        _exit(127);
    }
    if (child < 0)
        return run;
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.seconds = clock.elapsed() / 1000.0;
    run.peakKiB = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3);
    return run;
}

Run runReport(const QString &program, const QString &log, const QString &out)
{
    return runCommand(
        {QFile::encodeName(program), "--out", QFile::encodeName(out), QFile::encodeName(log)});
}

// The log through a pipe into standard input, as `cat LOG | fixturereport --out OUT -`.
Run runPipedReport(const QString &program, const QString &log, const QString &out)
{
    return runCommand({"/bin/sh", "-c", "cat \"$0\" | \"$1\" --out \"$2\" -",
                       QFile::encodeName(log), QFile::encodeName(program), QFile::encodeName(out)});
}

// The record of one short test, then `count` copies of its summary.json, each in a folder of
// its own as a day's records lie, under folder.
bool writeRecords(const QString &program, const QString &dir, const QString &folder, int count)
{
    const QString log = QDir(dir).filePath("short.log");
    if (!writeLog(log, 240) || !runReport(program, log, QDir(dir).filePath("short-report")).ok)
        return false;
    QFile summary(QDir(dir).filePath("short-report/summary.json"));
    if (!summary.open(QIODevice::ReadOnly))
        return false;
    const QByteArray json = summary.readAll();
    for (int i = 0; i < count; ++i) {
        const QString record = QDir(folder).filePath(QString("day-%1/test-1").arg(i));
        QFile copy(QDir(record).filePath("summary.json"));
        if (!QDir().mkpath(record) || !copy.open(QIODevice::WriteOnly) ||
            copy.write(json) != json.size())
            return false;
    }
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTemporaryDir temporary;
    const int keepAt = args.indexOf("--keep");
    const QString dir =
        keepAt >= 0 && keepAt + 1 < args.size() ? args[keepAt + 1] : temporary.path();
    QDir().mkpath(dir);
    const QString day = QDir(dir).filePath("day.log");
    const QString half = QDir(dir).filePath("half-day.log");
    for (const auto &[path, count] : {std::pair{day, readings}, std::pair{half, readings / 2}}) {
        if (!writeLog(path, count)) {
            std::fprintf(stderr, "fixturereport_bench: cannot write %s\n", qPrintable(path));
            return 2;
        }
    }
    const double logMiB = QFileInfo(day).size() / 1048576.0;
    // A warm-up run, then the day and its first half in turns: their ratio is a figure of the
    // report program, not of how busy the machine was.
    const auto report = [&dir](const QString &log) {
        const Run run = runReport(FIXTUREREPORT_PATH, log, QDir(dir).filePath("day-report"));
        if (!run.ok)
            std::fprintf(stderr, "fixturereport_bench: fixturereport failed on %s\n",
                         qPrintable(log));
        return run;
    };
    if (!report(half).ok)
        return 1;
    std::vector<double> daySeconds, ratios;
    long peakKiB = 0;
    for (int p = 0; p < pairs; ++p) {
        const Run whole = report(day);
        const Run first = report(half);
        if (!whole.ok || !first.ok)
            return 1;
        daySeconds.push_back(whole.seconds);
        ratios.push_back(whole.seconds / first.seconds);
        peakKiB = std::max(peakKiB, whole.peakKiB);
    }
    const double ratio = median(ratios);
    bool met = ratio <= doublingLimit;

    // The same log through a pipe and as .gz, in turns with it as a file.
    const QString gz = day + ".gz";
    if (!runCommand({"/bin/sh", "-c", "gzip -c \"$0\" > \"$0.gz\"", QFile::encodeName(day)}).ok) {
        std::fprintf(stderr, "fixturereport_bench: cannot gzip %s\n", qPrintable(day));
        return 2;
    }
    const QString out = QDir(dir).filePath("day-report");
    std::vector<double> pipeRatios, gzRatios;
    for (int p = 0; p < pairs; ++p) {
        const Run file = report(day);
        const Run piped = runPipedReport(FIXTUREREPORT_PATH, day, out);
        const Run compressed = report(gz);
        if (!file.ok || !piped.ok || !compressed.ok) {
            std::fprintf(stderr, "fixturereport_bench: a pipe or .gz run failed\n");
            return 1;
        }
        pipeRatios.push_back(piped.seconds / file.seconds);
        gzRatios.push_back(compressed.seconds / file.seconds);
    }
    const double pipeRatio = median(pipeRatios);
    const double gzRatio = median(gzRatios);
    met = met && pipeRatio <= inputLimit && gzRatio <= inputLimit;

    // --collect over 1,000 records and over 2,000, in turns.
    const QString thousand = QDir(dir).filePath("records-1000");
    const QString twoThousand = QDir(dir).filePath("records-2000");
    if (!writeRecords(FIXTUREREPORT_PATH, dir, thousand, collectRecords) ||
        !writeRecords(FIXTUREREPORT_PATH, dir, twoThousand, 2 * collectRecords)) {
        std::fprintf(stderr, "fixturereport_bench: cannot write the records to collect\n");
        return 2;
    }
    const auto collect = [](const QString &folder) {
        return runCommand(
            {QFile::encodeName(FIXTUREREPORT_PATH), "--collect", QFile::encodeName(folder)});
    };
    std::vector<double> collectSeconds, collectRatios;
    collect(thousand);
    for (int p = 0; p < pairs; ++p) {
        const Run one = collect(thousand);
        const Run two = collect(twoThousand);
        if (!one.ok || !two.ok) {
            std::fprintf(stderr, "fixturereport_bench: --collect failed\n");
            return 1;
        }
        collectSeconds.push_back(one.seconds);
        collectRatios.push_back(two.seconds / one.seconds);
    }
    const double collectRatio = median(collectRatios);
    met = met && collectRatio <= doublingLimit;
    std::printf("| figure | measured | target | verdict |\n|---|---|---|---|\n");
    std::printf("| fixturereport: time for a 24-hour log ÷ time for its first 12 hours (in "
                "turns, median of %d pairs) | %.2f | ≤ %.1f (2 × 1.3) | %s |\n",
                pairs, ratio, doublingLimit, met ? "met" : "**missed**");
    std::printf("| For reference: fixturereport on the 24-hour log (%d readings, %.0f MiB): time "
                "(median), peak memory | %.2f s, %.0f MiB | — | — |\n",
                readings, logMiB, median(daySeconds), peakKiB / 1024.0);
    std::printf(
        "| fixturereport: time for the 24-hour log through a pipe (cat \\| fixturereport -) "
        "÷ time for it as a file (in turns, median of %d pairs) | %.2f | ≤ %.1f | %s |\n",
        pairs, pipeRatio, inputLimit, pipeRatio <= inputLimit ? "met" : "**missed**");
    std::printf("| fixturereport: time for the 24-hour log as .gz (%.1f MiB) ÷ time for it as a "
                "file (in turns, median of %d pairs) | %.2f | ≤ %.1f | %s |\n",
                QFileInfo(gz).size() / 1048576.0, pairs, gzRatio, inputLimit,
                gzRatio <= inputLimit ? "met" : "**missed**");
    std::printf("| fixturereport --collect: time for %d records ÷ time for %d (in turns, median "
                "of %d pairs) | %.2f | ≤ %.1f (2 × 1.3) | %s |\n",
                2 * collectRecords, collectRecords, pairs, collectRatio, doublingLimit,
                collectRatio <= doublingLimit ? "met" : "**missed**");
    std::printf("| For reference: fixturereport --collect over %d records: time (median) | %.2f s "
                "| — | — |\n",
                collectRecords, median(collectSeconds));
    return met ? 0 : 1;
}
