#include "parsebench.h"

#include "quietlog.h"
#include "resulttable.h"
#include "serialworker.h"
#include "stages.h"
#include "stats.h"
#include "streams.h"

#include <QDebug>

namespace {

constexpr double cpldLineRate = 921600.0 / 10; // 8N1: ten bits a byte
constexpr double bmcLineRate = 115200.0 / 10;
constexpr double lineRateFactor = 1000;
// Every good frame writes two log lines, and formatting them costs most of its parse.
constexpr double loggedFactor = 200;
// Ratio rows: each takes this many pairs, its two sides in turns after a warm-up.
constexpr int pairs = 5;
constexpr double doublingLimit = 2 * 1.3;

QString rate(double bytesPerSecond, double lineRate)
{
    return QString("%1 MB/s = %2× line rate")
        .arg(bytesPerSecond / 1e6, 0, 'f', 1)
        .arg(bytesPerSecond / lineRate, 0, 'f', 0);
}

QString rateTarget(double factor, double lineRate)
{
    return QString("≥ %1× (%2 MB/s)")
        .arg(factor, 0, 'f', 0)
        .arg(factor * lineRate / 1e6, 0, 'f', 2);
}

// Median seconds to push the reads through a fresh, started worker's CPLD parse step.
double cpldSeconds(const QVector<QByteArray> &reads, int repeats)
{
    return Stats::medianSeconds(repeats, [&reads] {
        SerialWorker worker;
        worker.start();
        for (const QByteArray &r : reads)
            worker.handleCpldBytes(r);
    });
}

// The same for the BMC reply collector, with the 70 °C stage's control step behind it.
double bmcSeconds(const QVector<QByteArray> &reads, int repeats)
{
    return Stats::medianSeconds(repeats, [&reads] {
        SerialWorker worker;
        worker.start();
        worker.onStartTest(rowOfStage(70));
        for (const QByteArray &r : reads)
            worker.handleBmcBytes(r);
    });
}

// The replies joined k to a read.
QVector<QByteArray> groupedReplies(const QVector<QByteArray> &replies, int k)
{
    QVector<QByteArray> out;
    for (int i = 0; i < replies.size(); i += k) {
        QByteArray read;
        for (const QByteArray &r : replies.mid(i, k))
            read += r;
        out << read;
    }
    return out;
}

QVector<QByteArray> joinedReads(const QVector<QByteArray> &replies, QByteArray *storage, int size)
{
    *storage = QByteArray();
    for (const QByteArray &r : replies)
        *storage += r;
    return BenchStreams::reads(*storage, size);
}

} // namespace

namespace ParseBench {

void cpld(ResultTable &table, bool quick)
{
    const int bytes = quick ? 1 << 20 : 4 << 20;
    struct Kind
    {
        QString label;
        QString name;
        QByteArray stream;
        int readSize;
        double factor;
    };
    const QByteArray clean = BenchStreams::cleanCpld(bytes);
    const QVector<Kind> kinds = {
        {"clean", "clean temperature frames, 256-byte reads", clean, 256, loggedFactor},
        {"1-byte", "clean temperature frames, 1-byte reads", clean.left(bytes / 4), 1,
         loggedFactor},
        {"garbage", "random garbage, 256-byte reads", BenchStreams::garbage(bytes), 256,
         lineRateFactor},
        {"adversarial", "adversarial: false sync pairs and bad-CRC frames, 256-byte reads",
         BenchStreams::adversarialCpld(bytes), 256, loggedFactor},
    };

    // Doubling, with the whole input in one read where the read size allows it: a buffer
    // that is searched or cut more than once per byte shows here.
    QVector<QVector<QByteArray>> reads, onceReads, twiceReads;
    QVector<QByteArray> onceStreams, twiceStreams;
    for (const Kind &k : kinds) {
        onceStreams << (k.readSize == 1 ? k.stream.left(k.stream.size() / 2) : k.stream);
        twiceStreams << onceStreams.last() + onceStreams.last();
    }
    for (int i = 0; i < kinds.size(); ++i) {
        const int size = kinds[i].readSize;
        reads << BenchStreams::reads(kinds[i].stream, size);
        onceReads << BenchStreams::reads(onceStreams[i], size == 1 ? 1 : onceStreams[i].size());
        twiceReads << BenchStreams::reads(twiceStreams[i], size == 1 ? 1 : twiceStreams[i].size());
    }

    QuietLog quiet;
    // One unmeasured run of each, then every stream in turns, so that a busy spell of the
    // machine slows all of them alike; each ratio is the median of the ratios of its pairs.
    for (const auto &r : reads)
        cpldSeconds(r, 1);
    QVector<QVector<double>> seconds(kinds.size()), doublings(kinds.size());
    QVector<double> adversarialRatios;
    for (int p = 0; p < pairs; ++p) {
        for (int i = 0; i < kinds.size(); ++i)
            seconds[i] << cpldSeconds(reads[i], 1);
        adversarialRatios << (seconds[3].last() / kinds[3].stream.size()) /
                                 (seconds[0].last() / kinds[0].stream.size());
        for (int i = 0; i < kinds.size(); ++i) {
            const double once = cpldSeconds(onceReads[i], 1);
            doublings[i] << cpldSeconds(twiceReads[i], 1) / once;
        }
    }

    QVector<double> perByte;
    QStringList doubling;
    bool doublingOk = true;
    for (int i = 0; i < kinds.size(); ++i) {
        const Kind &k = kinds[i];
        const double bps = k.stream.size() / Stats::median(seconds[i]);
        perByte << 1 / bps;
        table.check("CPLD parse: " + k.name, rate(bps, cpldLineRate),
                    rateTarget(k.factor, cpldLineRate) +
                        (k.factor == loggedFactor ? ", with the log lines of every frame" : ""),
                    bps >= k.factor * cpldLineRate);
        const double ratio = Stats::median(doublings[i]);
        doubling << QString("%1 %2").arg(k.label).arg(ratio, 0, 'f', 2);
        doublingOk = doublingOk && ratio <= doublingLimit;
    }
    const double adversarial = Stats::median(adversarialRatios);
    table.check(QString("CPLD parse: adversarial ÷ clean cost per byte (in turns, median of %1 "
                        "pairs)")
                    .arg(pairs),
                QString("%1").arg(adversarial, 0, 'f', 2), "≤ 3", adversarial <= 3);
    table.check(QString("CPLD parse: time for 2N bytes ÷ time for N bytes (N = %1 in one read; "
                        "1-byte reads: N = %2 KiB; in turns, median of %3 pairs)")
                    .arg(bytes == 4 << 20 ? "4 MiB" : "1 MiB")
                    .arg(bytes / 8 / 1024)
                    .arg(pairs),
                doubling.join(", "), "≤ 2.6 (2 × 1.3)", doublingOk);

    // For reference: the same clean stream with the log on, written to /dev/null.
    double logged;
    {
        LogToNull toNull;
        logged = cpldSeconds(BenchStreams::reads(clean, 256), pairs);
    }
    table.add("CPLD parse, log on (default handler to /dev/null): clean, 256-byte reads",
              rate(clean.size() / logged, cpldLineRate), "", ResultTable::Info);

    // What the two log lines of a good frame cost by themselves, formatted as the parse
    // step formats them and dropped by the no-op handler.
    const QByteArray frame = clean.left(35);
    constexpr int lines = 200000;
    const double logSeconds = Stats::medianSeconds(pairs, [&frame] {
        for (int i = 0; i < lines; ++i) {
            qDebug("温度帧:%s", frame.toHex().constData());
            qDebug("sensor温度:%d", 42);
        }
    });
    const double logNs = logSeconds / lines * 1e9;
    const double frameNs = perByte[0] * 35 * 1e9;
    table.add("CPLD parse: cost of one clean frame, of which its two log lines",
              QString("%1 ns, of which %2 ns (%3 %); without them %4× line rate")
                  .arg(frameNs, 0, 'f', 0)
                  .arg(logNs, 0, 'f', 0)
                  .arg(100 * logNs / frameNs, 0, 'f', 0)
                  .arg(35 / ((frameNs - logNs) / 1e9) / cpldLineRate, 0, 'f', 0),
              "", ResultTable::Info);
}

void bmc(ResultTable &table, bool quick)
{
    const int replies = quick ? 5000 : 20000;
    const QVector<QByteArray> perReply = BenchStreams::bmcReplies(replies);
    const int bytes = BenchStreams::totalSize(perReply);

    QuietLog quiet;
    // N and 2N replies taken in turns after one unmeasured run, which pays for the warm-up:
    // their ratio is a figure of the collector, not of when the machine was busy.
    const QVector<QByteArray> halfReplies = perReply.mid(0, replies / 2);
    bmcSeconds(perReply, 1);
    QVector<double> wholeRuns, doublings;
    for (int p = 0; p < pairs; ++p) {
        wholeRuns << bmcSeconds(perReply, 1);
        doublings << wholeRuns.last() / bmcSeconds(halfReplies, 1);
    }
    const double whole = Stats::median(wholeRuns);
    table.check("BMC collect: replies with prompts, one reply a read, 70 °C control step",
                rate(bytes / whole, bmcLineRate), rateTarget(lineRateFactor, bmcLineRate),
                bytes / whole >= lineRateFactor * bmcLineRate);

    QByteArray joined;
    const auto small = joinedReads(perReply, &joined, 8);
    const double split = bmcSeconds(small, pairs);
    table.check("BMC collect: the same replies in 8-byte reads", rate(bytes / split, bmcLineRate),
                rateTarget(lineRateFactor, bmcLineRate),
                bytes / split >= lineRateFactor * bmcLineRate);

    const double doubling = Stats::median(doublings);
    table.check(QString("BMC collect: time for 2N replies ÷ time for N replies (in turns, median "
                        "of %1 pairs)")
                    .arg(pairs),
                QString("%1").arg(doubling, 0, 'f', 2), "≤ 2.6", doubling <= doublingLimit);

    // Answers that queued up behind a stalled console come many to a read; each must still
    // cost what it costs alone. The k are measured in turns, so that a machine that slows
    // down for a while slows every k alike.
    const QVector<int> perRead{1, 10, 1000};
    QVector<QVector<QByteArray>> reads;
    for (const int k : perRead)
        reads << groupedReplies(perReply, k);
    for (const auto &r : reads)
        bmcSeconds(r, 1);
    QVector<QVector<double>> samples(perRead.size());
    QVector<double> growths;
    for (int r = 0; r < 2 * pairs; ++r) {
        for (int i = 0; i < perRead.size(); ++i)
            samples[i] << bmcSeconds(reads[i], 1);
        growths << samples.last().last() / samples.first().last();
    }
    QStringList costs;
    for (int i = 0; i < perRead.size(); ++i)
        costs << QString("k = %1: %2 ns")
                     .arg(perRead[i])
                     .arg(Stats::median(samples[i]) / replies * 1e9, 0, 'f', 0);
    const double growth = Stats::median(growths);
    table.check(QString("BMC collect: k replies per read (k = 1, 10, 1000), cost per reply (in "
                        "turns, median of %1 rounds)")
                    .arg(2 * pairs),
                QString("%1; k = 1000 ÷ k = 1: %2").arg(costs.join(", ")).arg(growth, 0, 'f', 2),
                "≤ 1.3 (does not grow with k)", growth <= 1.3);

    // A silent console: the cost of a read early on and after megabytes of silence, in the
    // same worker; the first worker is a warm-up.
    const int readSize = 64;
    const int block = 2048; // two trims of the buffer's cap
    const int skipped = quick ? 50000 : 200000;
    const QByteArray silence = BenchStreams::silentConsole((skipped + 2 * block) * readSize);
    const auto silentReads = BenchStreams::reads(silence, readSize);
    QVector<double> early, late, lateRatios;
    for (int r = 0; r <= pairs; ++r) {
        SerialWorker worker;
        worker.start();
        qint64 start = Stats::nowNs();
        for (int i = 0; i < block; ++i)
            worker.handleBmcBytes(silentReads[i]);
        const double earlyNs = (Stats::nowNs() - start) / double(block);
        for (int i = block; i < skipped + block; ++i)
            worker.handleBmcBytes(silentReads[i]);
        start = Stats::nowNs();
        for (int i = skipped + block; i < skipped + 2 * block; ++i)
            worker.handleBmcBytes(silentReads[i]);
        const double lateNs = (Stats::nowNs() - start) / double(block);
        if (r == 0)
            continue;
        early << earlyNs;
        late << lateNs;
        lateRatios << lateNs / earlyNs;
    }
    const double earlyNs = Stats::median(early);
    const double lateNs = Stats::median(late);
    const double lateRatio = Stats::median(lateRatios);
    const double silentBps = readSize / (lateNs / 1e9);
    table.check("BMC collect: console that never shows a prompt, 64-byte reads",
                rate(silentBps, bmcLineRate), rateTarget(lineRateFactor, bmcLineRate),
                silentBps >= lineRateFactor * bmcLineRate);
    table.check(QString("BMC collect: cost of one silent read after %1 MB ÷ in the first 128 KB "
                        "(median of %2 pairs)")
                    .arg(skipped * readSize / 1e6, 0, 'f', 1)
                    .arg(pairs),
                QString("%1 ns ÷ %2 ns; median ratio %3")
                    .arg(lateNs, 0, 'f', 0)
                    .arg(earlyNs, 0, 'f', 0)
                    .arg(lateRatio, 0, 'f', 2),
                "≤ 1.3 (does not grow)", lateRatio <= 1.3);

    double logged;
    {
        LogToNull toNull;
        logged = bmcSeconds(perReply, pairs);
    }
    table.add("BMC collect, log on (default handler to /dev/null): one reply a read",
              rate(bytes / logged, bmcLineRate), "", ResultTable::Info);
}

} // namespace ParseBench
