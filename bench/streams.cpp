/*
 * Builds the benchmark inputs in memory, the same bytes on every call with the same arguments. The
 * line streams repeat a short unit up to the size asked for, random bytes are drawn one by one,
 * and console replies stay separate entries. A finished stream can then be cut into read-sized
 * views.
 */
#include "streams.h"

#include "fixturetraffic.h"

#include <random>

namespace BenchStreams {

namespace {

QByteArray repeatTo(const QByteArray &unit, int bytes)
{
    QByteArray out;
    // The last append may overshoot by almost one unit, so room for it avoids a reallocation. An
    // empty unit would never end the loop.
    out.reserve(bytes + unit.size());
    while (out.size() < bytes)
        out += unit;
    // The cut may fall inside a unit, so a stream can end in a partial frame or line.
    out.truncate(bytes);
    return out;
}

} // namespace

QByteArray cleanCpld(int bytes)
{
    QByteArray unit;
    for (int t = 20; t < 60; ++t)
        unit += FixtureTraffic::temperatureFrame(t);
    return repeatTo(unit, bytes);
}

QByteArray garbage(int bytes)
{
    // The fixed seed keeps runs comparable.
    std::mt19937 random(20240613);
    QByteArray out(bytes, '\0');
    for (char &c : out)
        c = char(random() & 0xFF);
    return out;
}

QByteArray adversarialCpld(int bytes)
{
    QByteArray unit;
    // Every sync pair costs a search and a look at the command bytes, for two bytes each.
    for (int i = 0; i < 16; ++i)
        unit += QByteArray::fromHex("A55AA55A");
    unit += QByteArray::fromHex("A55A02040710A55A0204101A");
    // A false frame is taken whole, logged and checked, then dropped on its CRC.
    for (int t = 0; t < 4; ++t)
        unit += FixtureTraffic::temperatureFrame(30 + t, false);
    return repeatTo(unit, bytes);
}

QVector<QByteArray> bmcReplies(int count)
{
    QVector<QByteArray> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        QVector<double> temps;
        // Even replies read 69 to 71 and odd ones 71 to 73, so consecutive replies differ.
        for (int ch = 0; ch < 24; ++ch)
            temps << (i % 2 ? 71.0 : 69.0) + (ch % 3);
        out << FixtureTraffic::bmcReply(temps);
    }
    return out;
}

QByteArray silentConsole(int bytes)
{
    const QByteArray unit = "[  12.345678] ipmi_si: IPMI kcs interface initialized\r\n"
                            "bmc login: \r\n"
                            "admin@bmc:~$ ls /tmp\r\n"
                            "root@bmc:~$ who am i, not root after all\r\n";
    return repeatTo(unit, bytes);
}

QVector<QByteArray> reads(const QByteArray &stream, int size)
{
    QVector<QByteArray> out;
    // Room for a short last read: 10 bytes in reads of 4 give 4, 4 and 2. The size must be above
    // zero.
    out.reserve(stream.size() / size + 1);
    for (int at = 0; at < stream.size(); at += size)
        out << QByteArray::fromRawData(stream.constData() + at, qMin(size, stream.size() - at));
    return out;
}

int totalSize(const QVector<QByteArray> &reads)
{
    int n = 0;
    for (const QByteArray &r : reads)
        n += r.size();
    return n;
}

} // namespace BenchStreams
