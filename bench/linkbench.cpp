#include "linkbench.h"

#include "fixturetraffic.h"
#include "quietlog.h"
#include "regulatedlinks.h"
#include "resulttable.h"
#include "stats.h"

#include <QCoreApplication>
#include <QFile>
#include <QVector>
#include <cmath>
#include <unistd.h>

namespace {

constexpr double pollPeriodMs = 500;

// Readings on both sides of 70 °C, so that every reading also steps the lift; or, with
// liftSteps false, readings below 70 °C that ask a lift at position 0 to go down: refused.
// They change as little as a plant's readings do, and a channel outside the control changes
// with every one, so that the heater checks, which run on every reading, pass them all.
QByteArray reading(int k, bool liftSteps = true)
{
    QVector<double> temps(24, liftSteps && k % 2 == 0 ? 71.0 : 69.0);
    temps[23] = 60 + k % 2;
    return FixtureTraffic::bmcReply(temps);
}

// Both lift frames of one step reach the board within a second.
bool liftStepped(RegulatedLinks &links, int liftFramesBefore)
{
    const qint64 start = Stats::nowNs();
    while (links.board().liftFrames() < liftFramesBefore + 2 &&
           Stats::nowNs() - start < 1000000000LL)
        links.readBoard(1);
    return links.board().liftFrames() == liftFramesBefore + 2;
}

// The position file shows the position within a second.
bool positionSaved(int position)
{
    const QByteArray line = "Position=" + QByteArray::number(position);
    const qint64 start = Stats::nowNs();
    do {
        QFile file(QCoreApplication::applicationDirPath() + "/motor.ini");
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(line))
            return true;
        ::usleep(200);
    } while (Stats::nowNs() - start < 1000000000LL);
    return false;
}

QString ms(double value)
{
    return QString::number(value, 'f', 3) + " ms";
}

} // namespace

namespace LinkBench {

void readingToControlFrame(ResultTable &table, bool quick, bool liftSteps)
{
    const QString figure =
        QString("Reading to control frame over ptys (prompt written → last byte of the control "
                "frame readable), %1")
            .arg(liftSteps ? "every reading steps the lift and saves its position"
                           : "for reference: lift at its limit, no step, no save");
    QuietLog quiet;
    RegulatedLinks links;
    if (!links.begin()) {
        table.add(figure, "regulation did not begin", "", ResultTable::Missed);
        return;
    }
    const int readings = quick ? 200 : 1000;
    const int promptLength = int(qstrlen(FixtureTraffic::bmcPrompt));
    QVector<double> latencies;
    int lost = 0, unsaved = 0;
    for (int k = 0; k < readings; ++k) {
        const QByteArray reply = reading(k, liftSteps);
        links.writeBmc(reply.left(reply.size() - promptLength));
        ::usleep(1000); // the worker takes the reply text in and waits for the prompt
        links.readBoard(0);
        const int before = links.board().controlFrames();
        const int liftBefore = links.board().liftFrames();

        const qint64 start = Stats::nowNs();
        links.writeBmc(reply.right(promptLength));
        while (links.board().controlFrames() == before && Stats::nowNs() - start < 1000000000LL)
            links.readBoard(1000);
        if (links.board().controlFrames() == before) {
            ++lost;
            continue;
        }
        latencies << (Stats::nowNs() - start) / 1e6;
        // The step and its save belong to this reading, wherever the worker puts the save:
        // wait for both before the next reading, so that it does not pay for this one's.
        if (liftSteps && !(liftStepped(links, liftBefore) && positionSaved(k % 2 == 0 ? 1 : 0)))
            ++unsaved;
        readFd(links.bmcFd(), 0); // the polls that came meanwhile
    }
    const double p99 = Stats::percentile(latencies, 99);
    const double limit = pollPeriodMs * 0.02;
    QString problems;
    if (lost)
        problems += QString(", %1 lost").arg(lost);
    if (unsaved)
        problems += QString(", %1 without their lift step and saved position").arg(unsaved);
    const QString measured =
        QString("p99 %1 (median %2, max %3%4)")
            .arg(ms(p99), ms(Stats::median(latencies)), ms(Stats::maximum(latencies)), problems);
    if (liftSteps)
        table.check(figure + QString(", %1 readings").arg(readings), measured,
                    "p99 ≤ " + ms(limit) + " (2 % of the poll period)",
                    lost == 0 && unsaved == 0 && p99 <= limit);
    else
        table.add(figure + QString(", %1 readings").arg(readings), measured, "", ResultTable::Info);
}

void pollPeriod(ResultTable &table, bool quick)
{
    const QString figure = "Poll period at the BMC far end, console answering every poll";
    QuietLog quiet;
    RegulatedLinks links;
    if (!links.begin()) {
        table.add(figure, "regulation did not begin", "", ResultTable::Missed);
        return;
    }
    const int polls = quick ? 40 : 200;
    // Intervals are taken between the polls seen here, so the first one counts only as a start.
    QVector<qint64> arrivals;
    QByteArray pending;
    int k = 0;
    // begin() took the first poll in: it is answered too.
    links.writeBmc(reading(k++));
    qint64 lastPoll = Stats::nowNs();
    while (arrivals.size() <= polls) {
        const QByteArray got = readFd(links.bmcFd(), 5);
        const qint64 now = Stats::nowNs();
        pending += got;
        int end;
        while ((end = pending.indexOf('\r')) >= 0) {
            pending.remove(0, end + 1);
            arrivals << now;
            lastPoll = now;
            links.writeBmc(reading(k++));
        }
        links.readBoard(0);
        if (now - lastPoll > 3000000000LL)
            break;
    }
    QVector<double> deviation;
    for (int i = 1; i < arrivals.size(); ++i)
        deviation << std::fabs((arrivals[i] - arrivals[i - 1]) / 1e6 - pollPeriodMs);
    // The tail is the scheduler's under load; a skipped or doubled tick is the code's.
    const double median = Stats::median(deviation);
    const double worst = Stats::maximum(deviation);
    const double limit = pollPeriodMs * 0.004;
    const bool complete = arrivals.size() > polls;
    table.check(figure + QString(", %1 polls: deviation of each period from 500 ms").arg(polls),
                QString("median %1 (p99 %2, max %3%4)")
                    .arg(ms(median), ms(Stats::percentile(deviation, 99)), ms(worst),
                         complete ? QString() : QString(", polls stopped")),
                QString("median ≤ %1 (0.4 % of the poll period); every period within ± 50 %")
                    .arg(ms(limit)),
                complete && median <= limit && worst < pollPeriodMs / 2);
}

} // namespace LinkBench
