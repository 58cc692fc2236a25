// The chart of a whole test: every curve in its channel's colour at its own temperature, the
// time axis, and a day of readings thinned without losing a peak.

#include "channeltable.h"
#include "chartcurve.h"
#include "chartimage.h"

#include <QtTest>
#include <cmath>

namespace {

// A reading every half second from `start` seconds on, or without timestamps.
TestRecord steadyTest(int readings, double start = 600)
{
    TestRecord test;
    test.stage = 40;
    for (int k = 0; k < readings; ++k) {
        Reading reading;
        reading.timeS = std::isnan(start) ? qQNaN() : start + 0.5 * k;
        // Channel i holds 31 + 2i °C: one curve per odd degree, none on the stage line.
        for (int i = 0; i < recordChannelCount; ++i)
            reading.temps[i] = 31 + 2 * i;
        test.readings << reading;
    }
    return test;
}

// The rows of the image in which at least `length` pixels have exactly this colour.
QVector<int> rowsWithRun(const QImage &image, const QColor &colour, int length)
{
    const QRgb wanted = colour.rgb();
    QVector<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        int count = 0;
        for (int x = 0; x < image.width(); ++x)
            count += (line[x] & RGB_MASK) == (wanted & RGB_MASK);
        if (count >= length)
            rows << y;
    }
    return rows;
}

} // namespace

Q_DECLARE_METATYPE(TestRecord)

class ReportChart : public QObject
{
    Q_OBJECT

private slots:
    void curvesInChannelColours();
    void missingValuesLeaveOnlyTheirChannel();
    void imageFile();
    void keys_data();
    void keys();
    void thinning_data();
    void thinning();
};

void ReportChart::curvesInChannelColours()
{
    const QImage image =
        renderChart(steadyTest(300), QSize(1600, 1000)).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.size(), QSize(1600, 1000));

    // A curve spans most of the width; a legend icon or a label is far shorter.
    QVector<int> curveRows;
    for (const Channel &channel : channels) {
        const QVector<int> rows = rowsWithRun(image, QColor(channel.colour), image.width() / 2);
        QVERIFY2(rows.size() == 1, qPrintable(QString("%1: %2 rows in %3")
                                                  .arg(channel.name)
                                                  .arg(rows.size())
                                                  .arg(channel.colour)));
        // Warmer channels lie higher, in channel order: the colours belong to their channels.
        if (!curveRows.isEmpty())
            QVERIFY2(rows[0] < curveRows.last(), channel.name);
        curveRows << rows[0];
    }

    // The dashed stage line at 40 °C, between CPU0_CHE (39 °C) and CPU0_CHF (41 °C).
    const QVector<int> blackRows = rowsWithRun(image, Qt::black, image.width() / 4);
    const bool stageDrawn = std::any_of(blackRows.cbegin(), blackRows.cend(), [&](int row) {
        return row < curveRows[4] && row > curveRows[5];
    });
    QVERIFY(stageDrawn);
}

void ReportChart::missingValuesLeaveOnlyTheirChannel()
{
    TestRecord test = steadyTest(300);
    const int silent = 5;
    for (Reading &reading : test.readings)
        reading.temps[silent] = qQNaN();
    const QImage image = renderChart(test, QSize(1600, 1000)).convertToFormat(QImage::Format_RGB32);

    for (int i = 0; i < channelCount; ++i) {
        const int rows = rowsWithRun(image, QColor(channels[i].colour), image.width() / 2).size();
        QCOMPARE(rows, i == silent ? 0 : 1);
    }
}

void ReportChart::imageFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("chart.png");
    QVERIFY(writeChartImage(steadyTest(20), path));
    QImage image;
    QVERIFY(image.load(path, "PNG"));
    QVERIFY(image.width() >= 1000);

    QVERIFY(!writeChartImage(steadyTest(20), dir.filePath("missing/chart.png")));
}

void ReportChart::keys_data()
{
    QTest::addColumn<TestRecord>("test");
    QTest::addColumn<bool>("minutes");
    QTest::addColumn<QVector<double>>("expected");

    QTest::newRow("timestamps: minutes since the log's first line")
        << steadyTest(3, 90) << true << QVector<double>{1.5, 90.5 / 60, 91.0 / 60};
    QTest::newRow("no timestamps: reading numbers")
        << steadyTest(3, qQNaN()) << false << QVector<double>{1, 2, 3};
    TestRecord mixed = steadyTest(3, 90);
    mixed.readings[1].timeS = qQNaN();
    QTest::newRow("one reading without a timestamp: reading numbers")
        << mixed << false << QVector<double>{1, 2, 3};
    QTest::newRow("no readings") << TestRecord() << false << QVector<double>();
}

void ReportChart::keys()
{
    QFETCH(TestRecord, test);
    QFETCH(bool, minutes);
    QFETCH(QVector<double>, expected);

    const ChartKeys keys = chartKeys(test);
    QCOMPARE(keys.minutes, minutes);
    QCOMPARE(keys.keys.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY(qFuzzyCompare(keys.keys[i], expected[i]));
}

void ReportChart::thinning_data()
{
    QTest::addColumn<int>("readings");
    QTest::addColumn<int>("bins");
    QTest::addColumn<int>("maximumPoints");

    QTest::newRow("short test: every reading") << 500 << 1600 << 500 - 2;
    QTest::newRow("a day of readings") << 172800 << 1600 << 2 * 1600;
    QTest::newRow("one bin") << 1000 << 1 << 2;
}

void ReportChart::thinning()
{
    QFETCH(int, readings);
    QFETCH(int, bins);
    QFETCH(int, maximumPoints);

    // Channel 0 holds 70 °C but for one peak, one dip and two readings without a value.
    TestRecord test = steadyTest(readings);
    for (Reading &reading : test.readings)
        reading.temps[0] = 70;
    const int peak = readings / 3;
    const int dip = readings / 3 + 1;
    test.readings[peak].temps[0] = 95;
    test.readings[dip].temps[0] = 50;
    test.readings[10].temps[0] = qQNaN();
    test.readings[readings - 1].temps[0] = qQNaN();

    const ChartKeys keys = chartKeys(test);
    const QVector<QCPGraphData> points = chartCurve(test, keys, 0, bins);
    QVERIFY(points.size() <= maximumPoints);
    if (readings <= 2 * bins)
        QCOMPARE(points.size(), readings - 2);

    bool peakKept = false;
    bool dipKept = false;
    for (int i = 0; i < points.size(); ++i) {
        QVERIFY(!std::isnan(points[i].value));
        if (i > 0)
            QVERIFY(points[i].key >= points[i - 1].key);
        peakKept |= points[i].value == 95 && qFuzzyCompare(points[i].key, keys.keys[peak]);
        dipKept |= points[i].value == 50 && qFuzzyCompare(points[i].key, keys.keys[dip]);
    }
    QVERIFY(peakKept);
    QVERIFY(dipKept);
}

QTEST_MAIN(ReportChart)
#include "tst_reportrender_chart.moc"
