/*
 * Runs the worker against three simulated consoles that take 700, 3000 and 8000 ms a reply, and
 * checks that readings stay fresh, that polls do not pile up and that just the two slower consoles
 * are reported. The shell keeps each poll's typing time under the number of the reply that answers
 * it, and that number travels inside the reply as two channel figures. When the worker signals a
 * reading, the test decodes the number, looks up the time and records the age. One loop steps the
 * shells on a shared clock; the results are judged after it ends.
 */
#include "faultlog.h"
#include "fixturerig.h"
#include "logcapture.h"
#include "logtexts.h"
#include "motorinifile.h"
#include "stages.h"
#include "wirebytes.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <deque>
#include <memory>

namespace {

// The figure of a reply says which one it was: channels 22 and 23 count the replies. Channels
// 0 to 5 stay at 60 °C, so every control step is the same.
QVector<int> numberedReading(int reply)
{
    // Reply 437 becomes 2 and 37, which replyOf() turns back into 2 * 200 + 37.
    QVector<int> degrees(24, 60);
    degrees[22] = reply / 200;
    degrees[23] = reply % 200;
    return degrees;
}

int replyOf(const QVector<double> &values)
{
    return int(values[22]) * 200 + int(values[23]);
}

// A shell that runs the lines typed into it one after the other, each answerMs long. Ctrl-C
// stops the one running and drops those waiting, as the terminal flushes its input.
class SlowShell
{
public:
    SlowShell(FixtureRig &fx, int answerMs) : m_fx(fx), m_answerMs(answerMs) {}

    // Called by step() for the polls it reads, and by the test for the first one.
    void pollTyped(qint64 now)
    {
        m_waiting.push_back(now);
        mostUnanswered = std::max(mostUnanswered, ++m_unanswered);
    }

    void step(qint64 now)
    {
        m_pending += m_fx.bmc.readFor(1);
        for (;;) {
            // Matches only at the front, so a poll line that arrives in pieces stays in m_pending
            // until the rest has come.
            if (m_pending.startsWith('\x03')) {
                m_pending.remove(0, 1);
                ++interrupts;
                // Dropped polls never enter pollOfReply, so the numbering of later replies stays
                // in step with its indexes.
                m_waiting.clear();
                m_running = false;
                m_unanswered = 0;
                m_fx.bmc.write("^C\r\n" + wire::prompt);
            } else if (m_pending.startsWith(wire::pollLine)) {
                m_pending.remove(0, wire::pollLine.size());
                pollTyped(now);
            } else {
                break;
            }
        }
        if (m_running && now >= m_doneAt) {
            m_running = false;
            // Appended before the write: the reply's number is its own index here, and must be
            // found when the reading arrives.
            pollOfReply << m_runningPoll;
            m_fx.bmc.write("\r\n" + wire::consoleReply(numberedReading(pollOfReply.size() - 1)));
            m_unanswered = std::max(0, m_unanswered - 1);
        }
        // Comes after the finished reply, so a waiting poll starts in the same step. On the 3000
        // ms console, polls typed at 0 and 1000 are answered at about 3000 and 6000, which makes
        // the second reading 5000 ms old.
        if (!m_running && !m_waiting.empty()) {
            m_runningPoll = m_waiting.front();
            m_waiting.pop_front();
            m_doneAt = now + m_answerMs;
            m_running = true;
        }
    }

    int mostUnanswered = 0;
    int interrupts = 0;
    // When the poll that each reply answers was typed.
    QList<qint64> pollOfReply;

private:
    FixtureRig &m_fx;
    const int m_answerMs;
    QByteArray m_pending;
    std::deque<qint64> m_waiting;
    bool m_running = false;
    // This and m_doneAt mean something only while m_running is set.
    qint64 m_runningPoll = 0;
    qint64 m_doneAt = 0;
    // The running poll and the waiting ones together.
    int m_unanswered = 0;
};

// Owns one console's rig and results; shell is only borrowed from the test's list. faults stands
// after fx so that it is destroyed before the worker it was built on.
struct Row
{
    int answerMs;
    int readingsAtLeast;
    SlowShell *shell;
    std::unique_ptr<FixtureRig> fx;
    std::unique_ptr<FaultLog> faults;
    // Each reading: the reply it came from, and its age at its control step, which runs in
    // the same call as the signal.
    QList<QPair<int, qint64>> readings;
};

int spanSeconds()
{
    // Gives 0 when the variable is unset or no integer, which selects the default.
    const int seconds = qEnvironmentVariableIntValue("BMC_LAG_SECONDS");
    return seconds > 0 ? seconds : 45;
}

} // namespace

class LagTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void slowConsolesKeepReadingsFresh();
};

void LagTest::initTestCase()
{
    qRegisterMetaType<QVector<double>>();
    qRegisterMetaType<FixtureFault>();
}

// The three consoles run side by side, each with its own worker.
void LagTest::slowConsolesKeepReadingsFresh()
{
    const int spanMs = spanSeconds() * 1000;
    const MotorIniFile positionFile;
    LogCapture log;
    std::vector<Row> rows;
    // Asks for three quarters of the replies that fit, at no less than 1000 ms each: over 45 s,
    // 33, 11 and 3 after integer division. The rows must all be in place before the signals are
    // connected, as the lambdas hold references into this vector.
    for (const int answerMs : {700, 3000, 8000})
        rows.push_back(Row{answerMs,
                           spanMs / std::max(answerMs, 1000) * 3 / 4,
                           nullptr,
                           std::make_unique<FixtureRig>(),
                           nullptr,
                           {}});
    std::vector<std::unique_ptr<SlowShell>> shells;
    QElapsedTimer clock;
    clock.start();
    for (Row &row : rows) {
        FixtureRig &fx = *row.fx;
        row.faults = std::make_unique<FaultLog>(
            &fx.worker, std::initializer_list<FixtureFault::Kind>{FixtureFault::ConsoleSlow,
                                                                  FixtureFault::ConsoleLogin,
                                                                  FixtureFault::NoRootPrompt});
        shells.push_back(std::make_unique<SlowShell>(fx, row.answerMs));
        row.shell = shells.back().get();
        // An unknown reply number would make value() return 0, so its age would be the whole run
        // so far and not pass for a fresh one.
        QObject::connect(&fx.worker, &SerialWorker::signalNewTemps, &fx.worker,
                         [&row, &clock](const QVector<double> &values) {
                             const int reply = replyOf(values);
                             row.readings << qMakePair(
                                 reply, clock.elapsed() - row.shell->pollOfReply.value(reply));
                         });
        fx.worker.start();
        fx.worker.openCPLDSerial(fx.cpld.path());
        fx.worker.openBMCSerial(fx.bmc.path());
    }
    for (Row &row : rows) {
        row.fx->worker.onStartTest(rowOfStage(70));
        row.fx->cpld.write(wire::temperatureFrame(70));
    }
    for (Row &row : rows) {
        QVERIFY(awaitPoll(row.fx->bmc));
        // awaitPoll() has already read this poll off the line, so step() will not see it and it is
        // entered by hand.
        row.shell->pollTyped(clock.elapsed());
    }

    while (clock.elapsed() < spanMs)
        for (Row &row : rows)
            row.shell->step(clock.elapsed());

    QStringList slowFigures;
    for (const QString &line : log.startingWith(logtext::consoleSlow))
        slowFigures << line;
    QStringList expectedSlow;
    for (Row &row : rows) {
        const QString name = QString("%1 ms console").arg(row.answerMs);
        // One poll running and at most one queued behind it.
        QVERIFY2(row.shell->mostUnanswered <= 2,
                 qPrintable(
                     QString("%1: %2 polls unanswered").arg(name).arg(row.shell->mostUnanswered)));
        // Even 8 s of silence must be taken for a slow console, not a stuck one.
        QCOMPARE(row.shell->interrupts, 0);
        QVERIFY2(row.readings.size() >= row.readingsAtLeast,
                 qPrintable(QString("%1: %2 readings").arg(name).arg(row.readings.size())));
        // Each reading younger than the console's own time and 2.5 s, and the late ones no
        // older than the early ones.
        qint64 earlyMost = 0;
        for (const auto &reading : qAsConst(row.readings)) {
            const qint64 age = reading.second;
            // A reply cannot be younger than the time the shell spent on it; a smaller age would
            // mean it was matched to the wrong poll.
            QVERIFY2(
                age >= row.answerMs && age < row.answerMs + 2500,
                qPrintable(
                    QString("%1: reply %2 is %3 ms old").arg(name).arg(reading.first).arg(age)));
            // Split by when the poll was typed: before 30000 ms in a 45 s run is early. Readings
            // come in reply order, so earlyMost is complete before a late one is compared with it.
            // A steadily growing backlog would fail here.
            const bool early = row.shell->pollOfReply.value(reading.first) < spanMs * 2 / 3;
            if (early)
                earlyMost = std::max(earlyMost, age);
            else
                QVERIFY2(age <= earlyMost + 250,
                         qPrintable(QString("%1: reply %2 is %3 ms old, earlier ones at most %4")
                                        .arg(name)
                                        .arg(reading.first)
                                        .arg(age)
                                        .arg(earlyMost)));
        }
        // Skipping the rest also leaves this console out of expectedSlow, so a slow line logged
        // for it fails the last comparison.
        if (row.answerMs <= 2000) {
            QCOMPARE(row.faults->count(), 0);
            continue;
        }
        expectedSlow << QString("%1%2 s a reply")
                            .arg(logtext::consoleSlow)
                            .arg(row.answerMs / 1000.0, 0, 'f', 1);
        // The fault may be signalled more than once, while the log line may not.
        QVERIFY(row.faults->count() >= 1);
        for (const FixtureFault &fault : *row.faults) {
            QCOMPARE(fault.kind, FixtureFault::ConsoleSlow);
            QVERIFY(fault.raised);
            QVERIFY2(qAbs(fault.seconds - row.answerMs / 1000.0) <= 0.15,
                     qPrintable(QString("%1: %2 s").arg(name).arg(fault.seconds)));
        }
    }
    // Once for each slow console, with its own figure.
    std::sort(slowFigures.begin(), slowFigures.end());
    // The consoles share one log and may report in either order. Sorting removes the order but
    // keeps duplicates, so a repeated line still fails.
    std::sort(expectedSlow.begin(), expectedSlow.end());
    QCOMPARE(slowFigures, expectedSlow);
}

QTEST_GUILESS_MAIN(LagTest)
#include "tst_bmc_lag.moc"
