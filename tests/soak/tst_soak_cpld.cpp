// Board traffic at the CPLD line's full byte rate, temperature frames with good and bad CRCs
// and garbage mixed in, pushed as fast as the pty carries it while a test pre-heats: every
// frame must be judged and resident memory must stay flat. SOAK_CPLD_BYTES sets the amount
// (331776000 bytes are an hour of the 921600-baud line).
#include "fixturetraffic.h"
#include "logcounter.h"
#include "ptyend.h"
#include "residentmemory.h"
#include "soakpositionfile.h"
#include "stages.h"
#include "workerthread.h"

#include <QtTest>
#include <random>

class SoakCpld : public QObject
{
    Q_OBJECT
private slots:
    void boardTrafficWithGarbage();
};

namespace {

// One slice of traffic, counting what it holds. Garbage has no A5 byte and every run of it
// ends in a false sync pair, so that no frame's first byte can be mistaken for garbage,
// however the pty splits the stream into reads.
struct Traffic
{
    std::mt19937 random{7};
    long goodFrames = 0;
    long badFrames = 0;

    QByteArray slice(int bytes)
    {
        QByteArray out;
        out.reserve(bytes + 256);
        while (out.size() < bytes) {
            const unsigned pick = random() % 8;
            if (pick < 5) {
                out += FixtureTraffic::temperatureFrame(20 + int(random() % 49));
                ++goodFrames;
            } else if (pick == 5) {
                out += FixtureTraffic::temperatureFrame(int(random() % 256), false);
                ++badFrames;
            } else {
                const int length = 1 + int(random() % 90);
                for (int i = 0; i < length; ++i) {
                    const char c = char(random() & 0xFF);
                    out += c == '\xA5' ? '\x00' : c;
                }
                out += QByteArray::fromHex("A55A00000700");
            }
        }
        return out;
    }
};

} // namespace

void SoakCpld::boardTrafficWithGarbage()
{
    const qint64 total = qEnvironmentVariableIsSet("SOAK_CPLD_BYTES")
                             ? qgetenv("SOAK_CPLD_BYTES").toLongLong()
                             : 32 * 1024 * 1024;
    SoakPositionFile positionFile;
    LogCounter log;
    PtyEnd cpld;
    QVERIFY(cpld.isValid());
    WorkerThread worker;
    worker.openCPLD(cpld.path());
    worker.startTest(rowOfStage(70));
    QTest::qWait(100);

    Traffic traffic;
    ResidentMemory::Watch memory;
    const qint64 warmUp = total / 10;
    qint64 sent = 0;
    while (sent < total) {
        const QByteArray slice = traffic.slice(64 * 1024);
        cpld.write(slice);
        cpld.drain(); // what the pre-heat ticks send to the board
        sent += slice.size();
        if (!memory.isWarm() && sent >= warmUp)
            memory.warmedUp();
        else
            memory.sample();
    }
    QTRY_COMPARE_WITH_TIMEOUT(log.sensorTemperatures() + log.crcErrors(),
                              int(traffic.goodFrames + traffic.badFrames), 60000);
    memory.sample();
    qInfo().noquote() << memory.report(QString("%1 MB of board traffic").arg(sent / 1e6));

    QCOMPARE(log.sensorTemperatures(), int(traffic.goodFrames));
    QCOMPARE(log.crcErrors(), int(traffic.badFrames));
    if (ResidentMemory::meaningful)
        QVERIFY2(memory.growth() <= 1024, qPrintable(memory.report("growth above 1 MiB")));
}

QTEST_GUILESS_MAIN(SoakCpld)
#include "tst_soak_cpld.moc"
