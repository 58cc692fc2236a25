/*
 * Times single steps of the two parse paths outside the worker and reports them as information
 * rows without a target. For the CRC and the hex decode, the worker's form is set beside a cheaper
 * one, after a check that both give the same result; a mismatch is marked in the row. Each figure
 * is the median time of several loops divided by the loop count, which gives nanoseconds per
 * piece.
 */
#include "decomposebench.h"

#include "fixturetraffic.h"
#include "quietlog.h"
#include "resulttable.h"
#include "stats.h"

#include <QDebug>
#include <QRegularExpression>
#include <array>
#include <cmath>

namespace {

// CRC-16/CCITT-FALSE one table lookup a byte: the same values as the bitwise form.
const std::array<uint16_t, 256> &crcTable()
{
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> t{};
        for (int i = 0; i < 256; ++i) {
            // Entry i is the CRC of the single byte i from a start value of 0. For i = 1 the bit
            // reaches the top after seven shifts, and the eighth leaves 0x1021.
            uint16_t c = uint16_t(i << 8);
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 0x8000) ? uint16_t((c << 1) ^ 0x1021) : uint16_t(c << 1);
            t[size_t(i)] = c;
        }
        return t;
    }();
    return table;
}

uint16_t tableCrc16(const uint8_t *data, int len)
{
    uint16_t crc = 0xFFFF;
    // The high byte of crc, mixed with the data byte, picks the entry, so the index stays within 0
    // to 255. A first byte of 0x00 picks entry 0xFF (0x1EF0) and gives 0xE1F0; a length of 0
    // returns 0xFFFF.
    for (int i = 0; i < len; ++i)
        crc = uint16_t(crc << 8) ^ crcTable()[size_t((crc >> 8) ^ data[i])];
    return crc;
}

QString ns(double seconds, int count)
{
    return QString("%1 ns").arg(seconds / count * 1e9, 0, 'f', 0);
}

// Keeps the optimiser from dropping a loop whose result is not used.
volatile uint32_t sink;

} // namespace

namespace DecomposeBench {

void cpldPieces(ResultTable &table, bool quick)
{
    const int repeats = quick ? 3 : 5;
    const int count = 500000;
    const QByteArray frame = FixtureTraffic::temperatureFrame(42);
    const auto *b = reinterpret_cast<const uint8_t *>(frame.constData());

    bool same = true;
    // Compares every length from 0 to 31, so the empty input and each prefix of the timed range
    // are covered.
    for (int n = 0; n <= 31; ++n)
        same = same && tableCrc16(b + 2, n) == FixtureTraffic::crc16(b + 2, n);
    const double bitwise = Stats::medianSeconds(repeats, [b] {
        uint32_t acc = 0;
        for (int i = 0; i < count; ++i)
            acc += FixtureTraffic::crc16(b + 2, 31);
        sink = acc;
    });
    const double lookup = Stats::medianSeconds(repeats, [b] {
        uint32_t acc = 0;
        for (int i = 0; i < count; ++i)
            acc += tableCrc16(b + 2, 31);
        sink = acc;
    });
    table.add("CPLD parse: CRC-16 of one frame (31 bytes), bitwise as in the worker ÷ table-driven",
              QString("%1 ÷ %2%3")
                  .arg(ns(bitwise, count), ns(lookup, count),
                       same ? "" : " (table differs: figure void)"),
              "", ResultTable::Info);
}

void bmcPieces(ResultTable &table, bool quick)
{
    const int repeats = quick ? 3 : 5;
    const int count = 20000;
    QuietLog quiet;
    const QByteArray reply = FixtureTraffic::bmcReply(QVector<double>(24, 69.0));
    // Both decoders stop before the prompt, whose letters could otherwise be taken for hex digits.
    const int promptStart = reply.indexOf("root@");

    const auto asWritten = [&reply, promptStart] {
        QString text = QString::fromUtf8(reply.constData(), promptStart);
        static const QRegularExpression whiteSpace("\\s+");
        text.remove(whiteSpace);
        return QByteArray::fromHex(text.toLatin1());
    };
    const auto onRawBytes = [&reply, promptStart] {
        // fromHex skips characters that are not hex digits, so the white space need not be removed
        // first. fromRawData does not copy, so reply must outlive the call.
        return QByteArray::fromHex(QByteArray::fromRawData(reply.constData(), promptStart));
    };
    const bool same = asWritten() == onRawBytes();
    const double written = Stats::medianSeconds(repeats, [&] {
        for (int i = 0; i < count; ++i)
            sink = uint32_t(asWritten().size());
    });
    const double raw = Stats::medianSeconds(repeats, [&] {
        for (int i = 0; i < count; ++i)
            sink = uint32_t(onRawBytes().size());
    });
    table.add("BMC collect: decode of one reply as written (UTF-8 text, remove \\s+, Latin-1, "
              "fromHex) ÷ fromHex on the raw bytes",
              QString("%1 ÷ %2%3")
                  .arg(ns(written, count), ns(raw, count), same ? "" : " (results differ)"),
              "", ResultTable::Info);

    QVector<double> temps(24, 69.0);
    // One missing value puts the formatting of NaN into the timed line.
    temps[3] = qQNaN();
    const double line = Stats::medianSeconds(repeats, [&temps] {
        for (int i = 0; i < count; ++i) {
            // The message is sent when out is destroyed at the end of each pass, so one pass makes
            // one line for all 24 values.
            QDebug out = qDebug().nospace().noquote();
            out << "temps";
            for (double t : temps)
                out << ' ' << t;
        }
    });
    const double lines = Stats::medianSeconds(repeats, [] {
        // Each pass writes two messages, so the figure is the cost of the pair.
        for (int i = 0; i < count; ++i) {
            qDebug() << 4;
            qDebug().nospace() << "duty = " << 6.02 << " fanDuty = " << 22.5;
        }
    });
    table.add("BMC collect: log lines of one reading: \"temps …\" ; position and \"duty = …\"",
              QString("%1 ; %2").arg(ns(line, count), ns(lines, count)), "", ResultTable::Info);
}

} // namespace DecomposeBench
