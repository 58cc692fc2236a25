// The charts of a whole test. chart.png: the control temperature at its value, the range of
// the channels as a band from the lowest to the highest at each reading, the stage's ±2 °C
// band, the duties on an axis of their own below, minutes or hours on the time axis.
// channels.png: each channel's small plot in its colour under its name, on one shared scale.
// Both: nothing at the image's edges, and a day of readings thinned without losing a peak.

#include "channelcharts.h"
#include "channeltable.h"
#include "chartcurve.h"
#include "chartimage.h"
#include "controltemperature.h"
#include "qcprangeprint.h"

#include <QtTest>
#include <cmath>
#include <functional>
#include <memory>
#include <qcustomplot.h>

namespace {

const QSize chartSize(1600, 1200);
const QSize channelsSize(1600, 2100);

// The colours the charts are drawn in.
const QColor controlColour(Qt::black);
// Pixels are compared with these values exactly, so a colour changed in the drawing has to change
// here as well.
const QColor rangeFill("#c6dbef");
const QColor rangeEdge("#6b9bc3");
const QColor stageColour("#2e7d32");
const QColor heaterColour("#d9480f");
const QColor fanColour("#1864ab");
const QColor gapFill("#dddddd");
const QColor stageMarkColour("#7b2cbf");
const QColor linkMarkColour("#c2185b");

using Fill = std::function<void(int k, Reading &reading)>;

// `count` readings every half second from `start` seconds on (or without timestamps), each
// filled in by `fill`.
TestRecord madeTest(int count, int stage, const Fill &fill, double start = 600)
{
    TestRecord test;
    test.stage = stage;
    test.readings.reserve(count);
    for (int k = 0; k < count; ++k) {
        Reading reading;
        // A NaN start leaves the readings without timestamps. Otherwise reading k lies at start +
        // k / 2 seconds: with the default start, reading 100 is at 650 s.
        reading.timeS = std::isnan(start) ? qQNaN() : start + 0.5 * k;
        // The fill runs after the time is set, so it may also move the reading's time, as
        // testWithAGap does.
        fill(k, reading);
        test.readings << reading;
    }
    return test;
}

// Channel i holds 31 + 2i °C: one curve per odd degree, none on the stage line.
TestRecord steadyTest(int readings, double start = 600)
{
    return madeTest(
        readings, 40,
        [](int, Reading &reading) {
            // The 24 channels run from 31 °C to 31 + 2 * 23 = 77 °C. Being odd, none of them meets
            // the even stage of 40, so no curve hides under the stage line.
            for (int i = 0; i < recordChannelCount; ++i)
                reading.temps[i] = 31 + 2 * i;
        },
        start);
}

// The six controlled channels at `control`, the other 18 spread evenly from `low` to `high`.
void setChannels(Reading &reading, const std::array<float, 6> &control, double low, double high)
{
    for (int i = 0; i < 6; ++i)
        reading.temps[i] = control[i];
    // Channel 6 gets exactly `low` and channel 23 exactly `high`, with steps of 1/17 of the span
    // between them. From 50 to 90 °C, channel 7 holds 50 + 40 / 17, about 52.35 °C. The expected
    // extremes in channelRangeBand_data rest on this.
    for (int i = 6; i < recordChannelCount; ++i)
        reading.temps[i] = float(low + (high - low) * (i - 6) / 17.0);
}

// A plot laid out as the tool lays it out, and its image.
struct Drawn
{
    // The plot is kept beside its image because the tests ask its axes where a value lies in
    // pixels. A widget can't be copied, so the pointer is what lets a Drawn be returned by value.
    std::unique_ptr<QCustomPlot> plot = std::make_unique<QCustomPlot>();
    QImage image;
};

Drawn drawnChart(const TestRecord &test)
{
    Drawn drawn;
    layOutChart(*drawn.plot, test, chartSize);
    // Drawing to the pixmap also lays out the axis rects, so positions asked of the plot
    // afterwards match this image. The fixed format matters too: QImage finds two images of
    // different formats unequal even when they look the same.
    drawn.image = drawn.plot->toPixmap().toImage().convertToFormat(QImage::Format_RGB32);
    return drawn;
}

Drawn drawnChannels(const TestRecord &test)
{
    Drawn drawn;
    layOutChannelCharts(*drawn.plot, test, channelsSize);
    drawn.image = drawn.plot->toPixmap().toImage().convertToFormat(QImage::Format_RGB32);
    return drawn;
}

bool isColour(QRgb pixel, const QColor &colour)
{
    // The mask drops the alpha byte. The match is exact, so blended pixels at the edge of a
    // smoothed line do not count as its colour.
    return (pixel & RGB_MASK) == (colour.rgb() & RGB_MASK);
}

// Pixels of exactly this colour in row y between the columns `from` and `to`.
int countInRow(const QImage &image, int y, int from, int to, const QColor &colour)
{
    int count = 0;
    for (int x = from; x <= to; ++x)
        count += isColour(image.pixel(x, y), colour);
    return count;
}

// The rows of the image in which at least `length` pixels have exactly this colour.
QVector<int> rowsWithRun(const QImage &image, const QColor &colour, int length,
                         const QRect &area = QRect())
{
    // A null area stands for the whole image. The pixels counted in a row need not touch each
    // other, so a dashed line or one crossed by other curves still qualifies if enough of it
    // shows.
    const QRect within = area.isNull() ? image.rect() : area;
    QVector<int> rows;
    for (int y = within.top(); y <= within.bottom(); ++y)
        if (countInRow(image, y, within.left(), within.right(), colour) >= length)
            rows << y;
    return rows;
}

// The inside of an axis rect, clear of its axes and of their ticks, which point inwards.
QRect inside(const QCPAxisRect *rect)
{
    return rect->rect().adjusted(7, 7, -7, -7);
}

QCPAxisRect *rectOfChannel(const QCustomPlot &plot, const QString &name)
{
    // A plot is found by the name of a graph in it, so a channel without values is found only if
    // its empty graph exists. The result is null when no graph has the name, and the tests check
    // that before using it.
    for (QCPAxisRect *rect : plot.axisRects())
        for (QCPGraph *graph : rect->graphs())
            if (graph->name() == name)
                return rect;
    return nullptr;
}

QCPTextElement *labelOf(const QCustomPlot &plot, const QString &text)
{
    // The search goes down into nested layouts. Empty cells can come back as null pointers, which
    // qobject_cast passes on as null. The text has to match in full, blanks included.
    for (QCPLayoutElement *element : plot.plotLayout()->elements(true))
        if (auto *label = qobject_cast<QCPTextElement *>(element); label && label->text() == text)
            return label;
    return nullptr;
}

} // namespace

// The data rows carry whole records, and QtTest can only store and fetch a column whose type is
// known to Qt's meta-type system.
Q_DECLARE_METATYPE(TestRecord)

class ReportChart : public QObject
{
    Q_OBJECT

private slots:
    // QtTest pairs a test with the slot of the same name ending in _data, and runs the test once
    // for each row that slot adds.
    void controlTemperatureAtItsValue_data();
    void controlTemperatureAtItsValue();
    void channelRangeBand_data();
    void channelRangeBand();
    void stageBand();
    void dutiesBelow();
    void timeAxis_data();
    void timeAxis();
    void nothingAtTheEdges_data();
    void nothingAtTheEdges();
    void channelsInTheirColoursOnOneScale();
    void missingValuesLeaveOnlyTheirChannel();
    void imageFile();
    void keys_data();
    void keys();
    void range_data();
    void range();
    void thinning_data();
    void thinning();
    void gapsBreakEveryCurve_data();
    void gapsBreakEveryCurve();
    void marksOnTheTimeAxis();
    void markNumbersApart_data();
    void markNumbersApart();
    void chartSpansTheWholeTest();
    void preheatAlone();
};

void ReportChart::controlTemperatureAtItsValue_data()
{
    QTest::addColumn<TestRecord>("test");
    QTest::addColumn<QVector<int>>("readings");
    QTest::addColumn<QVector<double>>("values");

    QTest::newRow("steady: the mean of CPU0_CHA … CPU0_CHF")
        << madeTest(300, 70,
                    [](int, Reading &r) {
                        // The six controlled channels add up to 423, and 423 / 6 = 70.5. The other
                        // channels are spread around that value but must not enter the mean.
                        setChannels(r, {68, 69, 70, 71, 72, 73}, 55, 85);
                    })
        << QVector<int>{20, 150, 280} << QVector<double>{70.5, 70.5, 70.5};
    QTest::newRow("a ramp from 50 to 70 °C") << madeTest(301, 70, [](int k, Reading &r) {
        // The offsets below cancel out, so the mean stays at c: reading 30 gives 50 + 30 / 15 =
        // 52, reading 150 gives 60 and reading 270 gives 68.
        const float c = 50 + k / 15.0f;
        setChannels(r, {c - 1, c + 1, c, c, c - 2, c + 2}, 40, 80);
    }) << QVector<int>{30, 150, 270} << QVector<double>{52, 60, 68};
    QTest::newRow("a channel without a value: the mean of the other five")
        << madeTest(300, 70,
                    [](int, Reading &r) {
                        // The sixth value is only a placeholder until the next line makes it NaN.
                        // The mean of 70 to 74 is 72; counting the missing channel as 0 would give
                        // 60.
                        setChannels(r, {70, 71, 72, 73, 74, 0}, 60, 80);
                        r.temps[5] = qQNaN();
                    })
        << QVector<int>{20, 280} << QVector<double>{72, 72};
    QTest::newRow("no timestamps") << madeTest(
                                          40, 40,
                                          [](int, Reading &r) {
                                              setChannels(r, {41, 41, 42, 42, 43, 43}, 30, 50);
                                          },
                                          qQNaN())
                                   << QVector<int>{5, 20, 35} << QVector<double>{42, 42, 42};
    // 172800 readings at half a second make 24 hours. The control temperature flips between 66 and
    // 64, and no reading holds the expected 65. It is black there because the thinned curve runs
    // up and down between both extremes within a pixel column.
    QTest::newRow("a day of readings, thinned") << madeTest(172800, 70, [](int k, Reading &r) {
        const float c = k % 2 ? 64 : 66;
        setChannels(r, {c, c, c, c, c, c}, 60, 75);
    }) << QVector<int>{10000, 86400, 160000} << QVector<double>{65, 65, 65};
}

void ReportChart::controlTemperatureAtItsValue()
{
    QFETCH(TestRecord, test);
    QFETCH(QVector<int>, readings);
    QFETCH(QVector<double>, values);

    const Drawn drawn = drawnChart(test);
    QCOMPARE(drawn.image.size(), chartSize);
    // The image rendered for the report must equal the one drawn from this plot, or the positions
    // computed from the plot's axes below would say nothing about the report's chart.
    QCOMPARE(drawn.image, renderChart(test, chartSize).convertToFormat(QImage::Format_RGB32));

    const QCPAxisRect *temperatures = drawn.plot->axisRect(0);
    const QRect area = inside(temperatures);
    const ChartKeys keys = chartKeys(test);
    for (int i = 0; i < readings.size(); ++i) {
        // The curve's x position is its key, in minutes, hours or reading numbers as chartKeys
        // chose, so the test must go through the same keys and not through the reading's time.
        const int x =
            qRound(temperatures->axis(QCPAxis::atBottom)->coordToPixel(keys.keys[readings[i]]));
        const int y = qRound(temperatures->axis(QCPAxis::atLeft)->coordToPixel(values[i]));
        const QString where = QString("reading %1 at (%2, %3)").arg(readings[i]).arg(x).arg(y);
        // This check comes first because a point outside the plot would make the pixel lookups
        // below read an axis, a label or a place off the image.
        QVERIFY2(area.contains(x, y), qPrintable(where));
        QVERIFY2(isColour(drawn.image.pixel(x, y), controlColour), qPrintable(where));

        // Bold, and nowhere else in its column.
        int top = y;
        // From the pixel that was hit, the stroke is followed up and then down to its ends. `top`
        // and `bottom` are its last black rows, and a stroke under three rows high is not bold.
        while (isColour(drawn.image.pixel(x, top - 1), controlColour))
            --top;
        int bottom = y;
        while (isColour(drawn.image.pixel(x, bottom + 1), controlColour))
            ++bottom;
        QVERIFY2(bottom - top + 1 >= 3, qPrintable(where));
        // The eight rows next to the stroke on either side are not judged, since a sloping curve
        // may spread there. Black any further away would mean a second curve or a value drawn at
        // the wrong height.
        for (int row = area.top(); row <= area.bottom(); ++row)
            if (row < top - 8 || row > bottom + 8)
                QVERIFY2(!isColour(drawn.image.pixel(x, row), controlColour),
                         qPrintable(QString("%1: also at row %2").arg(where).arg(row)));
    }
}

void ReportChart::channelRangeBand_data()
{
    QTest::addColumn<TestRecord>("test");
    QTest::addColumn<QVector<int>>("readings");
    QTest::addColumn<QVector<double>>("lowest");
    QTest::addColumn<QVector<double>>("highest");

    // No stage: the band stands alone on the background.
    QTest::newRow("steady from 55 to 85 °C")
        << madeTest(300, 0,
                    [](int, Reading &r) {
                        setChannels(r, {70, 70, 70, 70, 70, 70}, 55, 85);
                    })
        << QVector<int>{20, 150, 280} << QVector<double>{55, 55, 55} << QVector<double>{85, 85, 85};
    QTest::newRow("the band follows each reading")
        << madeTest(300, 0,
                    [](int k, Reading &r) {
                        // Only the values change at reading 150, and the rows looked at (40, 110,
                        // 190 and 260) keep well away from that step, where the band's edges are
                        // steep.
                        if (k < 150)
                            setChannels(r, {70, 70, 70, 70, 70, 70}, 60, 80);
                        else
                            setChannels(r, {62, 62, 62, 62, 62, 62}, 50, 75);
                    })
        << QVector<int>{40, 110, 190, 260} << QVector<double>{60, 60, 50, 50}
        << QVector<double>{80, 80, 75, 75};
    QTest::newRow("a controlled channel beyond the others")
        << madeTest(300, 0,
                    [](int, Reading &r) {
                        // One of the six controlled channels is the hottest at 88 °C while the
                        // others end at 80. The band has to reach it, so the range covers all 24
                        // channels and not just the 18 that are not controlled.
                        setChannels(r, {70, 70, 70, 70, 70, 88}, 58, 80);
                    })
        << QVector<int>{150} << QVector<double>{58} << QVector<double>{88};
    QTest::newRow("channels without a value are left out")
        << madeTest(300, 0,
                    [](int, Reading &r) {
                        setChannels(r, {70, 70, 70, 70, 70, 70}, 50, 90);
                        // Channels 6 and 23 hold the extremes of 50 and 90 °C. Without them the
                        // band shrinks by one step of 40 / 17 at both ends, to about 52.35 and
                        // 87.65 °C.
                        r.temps[6] = qQNaN();
                        r.temps[23] = qQNaN();
                    })
        << QVector<int>{150} << QVector<double>{50 + 40 / 17.0} << QVector<double>{90 - 40 / 17.0};
    // Five minutes of a day are a few pixel columns.
    TestRecord day = madeTest(172800, 0, [](int k, Reading &r) {
        // Even readings span 65 to 75 °C and odd ones 66 to 74. A bin that kept just one of its
        // readings could miss 65 or 75; the expected values need the extremes of the whole bin.
        setChannels(r, {70, 70, 70, 70, 70, 70}, 65 + k % 2, 75 - k % 2);
    });
    // 600 readings are 300 seconds. Channel 10 alone rises to 95 °C, and reading 86700, in the
    // middle of the peak, must show it.
    for (int k = 86400; k < 87000; ++k)
        day.readings[k].temps[10] = 95;
    QTest::newRow("a day: the extremes of every bin, a five-minute peak")
        << day << QVector<int>{10000, 86700, 160000} << QVector<double>{65, 65, 65}
        << QVector<double>{75, 95, 75};
}

void ReportChart::channelRangeBand()
{
    QFETCH(TestRecord, test);
    QFETCH(QVector<int>, readings);
    QFETCH(QVector<double>, lowest);
    QFETCH(QVector<double>, highest);

    const Drawn drawn = drawnChart(test);
    const QCPAxisRect *temperatures = drawn.plot->axisRect(0);
    const QRect area = inside(temperatures);
    const ChartKeys keys = chartKeys(test);
    // The outline and the filling both count as band, because the rows at its upper and lower end
    // are drawn in the edge colour.
    auto inBand = [&](int x, int y) {
        const QRgb pixel = drawn.image.pixel(x, y);
        return isColour(pixel, rangeFill) || isColour(pixel, rangeEdge);
    };
    for (int i = 0; i < readings.size(); ++i) {
        const QCPAxis *value = temperatures->axis(QCPAxis::atLeft);
        const int x =
            qRound(temperatures->axis(QCPAxis::atBottom)->coordToPixel(keys.keys[readings[i]]));
        const int top = qRound(value->coordToPixel(highest[i]));
        const int bottom = qRound(value->coordToPixel(lowest[i]));
        // The control temperature's row is computed from the reading itself, as its black curve
        // covers the band there and those rows can't be expected to show the band's colours.
        const int control =
            qRound(value->coordToPixel(controlTemperature(test.readings[readings[i]].temps)));
        const QString where = QString("reading %1, column %2").arg(readings[i]).arg(x);
        QVERIFY2(area.contains(x, top) && area.contains(x, bottom), qPrintable(where));

        // The band's colours from its highest to its lowest value, broken only by the control
        // temperature's curve; none above or below it.
        int shaded = 0;
        // Rows beyond two pixels outside the band must be free of its colours. Rows inside it must
        // show them, unless they lie within four pixels of the control curve. The few rows around
        // the two edges are left unjudged, since rounding and smoothing decide them.
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (y < top - 2 || y > bottom + 2)
                QVERIFY2(!inBand(x, y),
                         qPrintable(QString("%1: band at row %2").arg(where).arg(y)));
            else if (y > top + 1 && y < bottom - 1 && std::abs(y - control) > 4)
                QVERIFY2(inBand(x, y),
                         qPrintable(QString("%1: no band at row %2").arg(where).arg(y)));
            shaded += inBand(x, y);
        }
        // The row checks skip the edges and the surroundings of the control curve. This total sees
        // to it that, with ten rows allowed for those, the band really fills its height.
        QVERIFY2(shaded >= bottom - top - 10, qPrintable(where));
    }
}

void ReportChart::stageBand()
{
    // The channels well above the stage, so that its band lies on the background.
    const TestRecord test = madeTest(300, 40, [](int, Reading &r) {
        setChannels(r, {60, 60, 60, 60, 60, 60}, 55, 65);
    });
    const Drawn drawn = drawnChart(test);
    const QCPAxisRect *temperatures = drawn.plot->axisRect(0);
    const QCPAxis *value = temperatures->axis(QCPAxis::atLeft);
    // The band is the stage of 40 °C plus and minus 2 °C. Pixel rows count downwards, so the
    // higher temperature gives the smaller row.
    const int top = qRound(value->coordToPixel(42));
    const int bottom = qRound(value->coordToPixel(38));
    const int stage = qRound(value->coordToPixel(40));

    // Columns and rows clear of the grid, which shows through the band.
    auto clearOfGrid = [](const QCPAxis *axis, int pixel) {
        // A pixel is clear when no tick lies within two pixels of it, as the grid lines run
        // through the ticks. The lambda serves columns with the time axis and rows with the
        // temperature axis.
        const QVector<double> ticks = axis->tickVector();
        return std::none_of(ticks.cbegin(), ticks.cend(), [&](double tick) {
            return std::abs(axis->coordToPixel(tick) - pixel) < 2;
        });
    };
    const QCPAxis *time = temperatures->axis(QCPAxis::atBottom);
    for (const double at : {0.1, 0.5, 0.9}) {
        // Three columns are sampled, near the left end, in the middle and near the right end, each
        // moved right until it is off a grid line.
        int x = temperatures->left() + int(at * temperatures->width());
        while (!clearOfGrid(time, x))
            ++x;
        // One shade of green from 42 to 38 °C, clear of its edges and of the stage line.
        QVector<QRgb> shades;
        for (int y = top + 3; y <= bottom - 3; ++y)
            if (std::abs(y - stage) > 3 && clearOfGrid(value, y))
                shades << drawn.image.pixel(x, y);
        // At least half of the band's rows must be left after the edges, the stage line and the
        // grid are skipped. Without this the comparison of shades could pass on a handful of
        // pixels, and first() needs a list that isn't empty.
        QVERIFY(shades.size() >= (bottom - top) / 2);
        const QRgb shade = shades.first();
        QVERIFY(qGreen(shade) > qRed(shade) && qGreen(shade) > qBlue(shade));
        QVERIFY(qGreen(shade) < 255);
        // A single shade over all the rows means that nothing else is drawn across the band and
        // that it has no gradient.
        QCOMPARE(shades.count(shade), shades.size());
        // Outside it the background.
        QCOMPARE(drawn.image.pixel(x, top - 4), qRgb(255, 255, 255));
        QCOMPARE(drawn.image.pixel(x, bottom + 4), qRgb(255, 255, 255));
    }

    // The stage temperature itself as a dashed line across the plot.
    const QRect area = inside(temperatures);
    // One of three rows around the stage has to hold the line, which allows for rounding. A
    // quarter of the width is enough because the gaps between the dashes don't have its colour.
    const QRect around(area.left(), stage - 1, area.width(), 3);
    QVERIFY(!rowsWithRun(drawn.image, stageColour, area.width() / 4, around).isEmpty());
}

void ReportChart::dutiesBelow()
{
    // Heater 30 %, fan 70 %; the last third of the readings ran no control step.
    const TestRecord test = madeTest(300, 70, [](int k, Reading &r) {
        setChannels(r, {70, 70, 70, 70, 70, 70}, 65, 75);
        // Readings 200 to 299 keep their duties empty. The duties are text in the record, and both
        // "30" and "70.0" have to be drawn as numbers.
        if (k < 200) {
            r.heaterDuty = "30";
            r.fanDuty = "70.0";
        }
    });
    const Drawn drawn = drawnChart(test);
    const QCPAxisRect *temperatures = drawn.plot->axisRect(0);
    const QCPAxisRect *duties = drawn.plot->axisRect(1);
    QVERIFY(duties->top() > temperatures->bottom());
    QCOMPARE(duties->left(), temperatures->left());
    QCOMPARE(duties->width(), temperatures->width());
    // Both plots share left edge, width and time range, so a moment lies in the same pixel column
    // in both and a duty can be read straight below its temperature.
    QCOMPARE(duties->axis(QCPAxis::atBottom)->range(),
             temperatures->axis(QCPAxis::atBottom)->range());
    QCOMPARE(duties->axis(QCPAxis::atLeft)->range(), QCPRange(0, 100));

    const ChartKeys keys = chartKeys(test);
    const QCPAxis *time = duties->axis(QCPAxis::atBottom);
    const int first = qRound(time->coordToPixel(keys.keys[0]));
    // Reading 199 is the last one with a duty, so the curves have to end at its column.
    const int lastStep = qRound(time->coordToPixel(keys.keys[199]));
    for (const auto &[duty, colour] : {std::pair{30.0, heaterColour}, std::pair{70.0, fanColour}}) {
        const int y = qRound(duties->axis(QCPAxis::atLeft)->coordToPixel(duty));
        const int drawnPixels = countInRow(drawn.image, y, first, lastStep, colour);
        // A tenth of the columns may be missing, for example where a grid line or smoothing
        // changes the colour.
        QVERIFY2(drawnPixels >= (lastStep - first) * 9 / 10, qPrintable(colour.name()));
        // Past the last control step the duty must not run on at its old value. The three columns
        // left out make room for the width of the line's end.
        QCOMPARE(countInRow(drawn.image, y, lastStep + 3, duties->right(), colour), 0);
        // Not in the plot of the temperatures.
        QVERIFY(rowsWithRun(drawn.image, colour, 50, inside(temperatures)).isEmpty());
    }
}

void ReportChart::timeAxis_data()
{
    QTest::addColumn<TestRecord>("test");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<double>("last");
    QTest::addColumn<double>("tickUnit");

    auto lasting = [](double seconds) {
        // The extra reading puts the last one exactly at the given duration: 600 seconds make 1201
        // readings, from 0 to 600 s. The axis can then be expected to end at precisely 10 minutes.
        return madeTest(
            int(seconds / 0.5) + 1, 70,
            [](int, Reading &r) {
                setChannels(r, {70, 70, 70, 70, 70, 70}, 65, 75);
            },
            0);
    };
    QTest::newRow("10 minutes: minutes") << lasting(600) << "Time (min)"
                                         << "time (min)" << 10.0 << 1.0;
    // Exactly two hours is the edge case: it still counts in minutes, and the axis reaches 120 in
    // steps of 15.
    QTest::newRow("two hours: still minutes") << lasting(7200) << "Time (min)"
                                              << "time (min)" << 120.0 << 15.0;
    QTest::newRow("three hours: hours") << lasting(3 * 3600) << "Time (h)"
                                        << "time (h)" << 3.0 << 0.5;
    QTest::newRow("a day: hours") << lasting(24 * 3600) << "Time (h)"
                                  << "time (h)" << 24.0 << 3.0;
    // Without timestamps the readings are numbered from 1, so 40 readings end the axis at 40.
    QTest::newRow("no timestamps: readings") << steadyTest(40, qQNaN()) << "Reading"
                                             << "reading" << 40.0 << 5.0;
}

void ReportChart::timeAxis()
{
    QFETCH(TestRecord, test);
    QFETCH(QString, label);
    QFETCH(QString, caption);
    QFETCH(double, last);
    QFETCH(double, tickUnit);

    const Drawn chart = drawnChart(test);
    const Drawn small = drawnChannels(test);
    // The time axis under the duties, and the one of the last small plot.
    QCPAxis *const axes[] = {chart.plot->axisRect(1)->axis(QCPAxis::atBottom),
                             small.plot->axisRects().last()->axis(QCPAxis::atBottom)};
    for (QCPAxis *axis : axes) {
        QVERIFY(qFuzzyCompare(axis->range().upper, last));
        // Whole minutes, hours or readings of a round step, and few enough to read.
        const QVector<double> ticks = axis->tickVector();
        QVERIFY2(ticks.size() >= 2 && ticks.size() <= 11,
                 qPrintable(QString::number(ticks.size())));
        // A tick divided by the unit must be a whole number, up to rounding. With a unit of 15, a
        // tick at 45 gives 3 and passes, while one at 50 gives 3.33 and fails.
        for (const double tick : ticks)
            QVERIFY2(std::abs(tick / tickUnit - std::round(tick / tickUnit)) < 1e-9,
                     qPrintable(QString::number(tick)));
    }
    QCOMPARE(axes[0]->label(), label);
    // The temperatures stand directly above the duties on the same time range, so only the lower
    // axis carries numbers. When no duties are drawn this is the other way round, as preheatAlone
    // checks.
    QVERIFY(!chart.plot->axisRect(0)->axis(QCPAxis::atBottom)->tickLabels());
    QVERIFY(
        labelOf(*small.plot, "The 24 channels on one scale: temperature (°C) against " + caption));
}

void ReportChart::nothingAtTheEdges_data()
{
    QTest::addColumn<TestRecord>("test");

    QTest::newRow("10 minutes at 70 °C") << madeTest(1200, 70, [](int k, Reading &r) {
        const float c = 69 + k % 3;
        setChannels(r, {c, c, c, c, c, c}, 66, 74);
        // A heater duty of 100 lies on the upper limit of its axis, where a line is the most
        // likely to spill over its plot.
        r.heaterDuty = "100";
        r.fanDuty = "30";
    });
    QTest::newRow("a day at 70 °C") << madeTest(172800, 70, [](int k, Reading &r) {
        const float c = 69 + k % 3;
        setChannels(r, {c, c, c, c, c, c}, 66, 74);
    });
    QTest::newRow("no timestamps") << steadyTest(40, qQNaN());
    // A stage of 0 stands for an unknown stage, so the chart has to do without a stage line and
    // band.
    TestRecord unknown = steadyTest(40);
    unknown.stage = 0;
    QTest::newRow("stage unknown") << unknown;
    // An empty record must still give an image, with clean margins and no crash on a missing first
    // or last reading.
    QTest::newRow("no readings") << TestRecord();
}

void ReportChart::nothingAtTheEdges()
{
    QFETCH(TestRecord, test);

    const int margin = 4;
    for (const QImage &image : {renderChart(test).convertToFormat(QImage::Format_RGB32),
                                renderChannelCharts(test).convertToFormat(QImage::Format_RGB32)}) {
        // The margin is four pixels wide on each side. A title, label or tick number cut off by
        // the image's edge would leave pixels in it.
        const QRect inner = image.rect().adjusted(margin, margin, -margin, -margin);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Inside, only the pixels of a row's two ends are looked at.
                if (inner.contains(x, y)) {
                    // Jumping to the last inner column lets the loop go on in the right margin. In
                    // a row 1600 pixels wide, x goes from 4 to 1595 and then on to 1596, so a row
                    // costs about ten lookups and not 1600.
                    x = inner.right();
                    continue;
                }
                if (image.pixel(x, y) != qRgb(255, 255, 255))
                    QFAIL(qPrintable(QString("%1x%2 image: (%3, %4) is drawn on")
                                         .arg(image.width())
                                         .arg(image.height())
                                         .arg(x)
                                         .arg(y)));
            }
        }
    }
}

void ReportChart::channelsInTheirColoursOnOneScale()
{
    const TestRecord test = steadyTest(300);
    const Drawn drawn = drawnChannels(test);
    QCOMPARE(drawn.image.size(), channelsSize);
    QCOMPARE(drawn.image,
             renderChannelCharts(test, channelsSize).convertToFormat(QImage::Format_RGB32));

    const QCPAxisRect *first = rectOfChannel(*drawn.plot, channels[0].name);
    QVERIFY(first);
    // Any curve inside its plot lies above -1, so the first channel passes the comparison of
    // heights below.
    int previousHeight = -1;
    for (int i = 0; i < channelCount; ++i) {
        const QColor colour(channels[i].colour);
        const QCPAxisRect *rect = rectOfChannel(*drawn.plot, channels[i].name);
        QVERIFY2(rect, channels[i].name);
        QCOMPARE(rect->size(), first->size());
        // Equal ranges and equal sizes together make the plots comparable by eye: the same height
        // means the same temperature in all of them.
        QCOMPARE(rect->axis(QCPAxis::atLeft)->range(), first->axis(QCPAxis::atLeft)->range());
        QCOMPARE(rect->axis(QCPAxis::atBottom)->range(), first->axis(QCPAxis::atBottom)->range());

        // The channel's curve across its plot at its temperature, in its colour, and in no
        // other plot.
        const int y = qRound(rect->axis(QCPAxis::atLeft)->coordToPixel(31 + 2 * i));
        const QRect area = inside(rect);
        // The channel is constant, so its curve is one straight row. Nine tenths of the width
        // allow for a grid line or a mark crossing it.
        QVERIFY2(countInRow(drawn.image, y, area.left(), area.right(), colour) >=
                     area.width() * 9 / 10,
                 channels[i].name);
        // The colour may turn up in another plot as stray pixels, but not over half a row. This
        // also fails if two channels share a colour, since both have a full curve.
        for (const QCPAxisRect *other : drawn.plot->axisRects())
            if (other != rect)
                QVERIFY2(
                    rowsWithRun(drawn.image, colour, area.width() / 2, other->rect()).isEmpty(),
                    channels[i].name);
        // One scale: warmer channels lie higher in their plots.
        const int height = rect->bottom() - y;
        // Channel i is 2 °C warmer than the one before it, so its curve must lie strictly higher
        // above the bottom of its plot. If each plot had a scale of its own, the heights would
        // come out much the same.
        QVERIFY2(height > previousHeight, channels[i].name);
        previousHeight = height;

        // Its name above it, in its colour.
        const QCPTextElement *label = labelOf(*drawn.plot, channels[i].name);
        QVERIFY2(label, channels[i].name);
        QCOMPARE(label->textColor(), colour);
        QVERIFY(label->outerRect().bottom() <= rect->outerRect().top() + 1);
        // The label must span the whole width of its plot, so that it can't be taken for the name
        // of a neighbour.
        QVERIFY(label->outerRect().left() <= rect->left() &&
                label->outerRect().right() >= rect->right());
        int named = 0;
        const QRect text = label->outerRect();
        for (int row = text.top(); row <= text.bottom(); ++row)
            named += countInRow(drawn.image, row, text.left(), text.right(), colour);
        // Twenty pixels in the exact colour show that the name is really drawn in it. The text
        // colour checked above is only a setting of the element.
        QVERIFY2(named >= 20, channels[i].name);
    }
}

void ReportChart::missingValuesLeaveOnlyTheirChannel()
{
    TestRecord test = steadyTest(300);
    const int silent = 5;
    // One channel is without a value in the whole test, while the other 23 keep theirs. A NaN must
    // not affect the curves or the scale of the others.
    for (Reading &reading : test.readings)
        reading.temps[silent] = qQNaN();
    const Drawn drawn = drawnChannels(test);

    for (int i = 0; i < channelCount; ++i) {
        const QCPAxisRect *rect = rectOfChannel(*drawn.plot, channels[i].name);
        QVERIFY(rect);
        const int rows =
            rowsWithRun(drawn.image, QColor(channels[i].colour), rect->width() / 2, rect->rect())
                .size();
        // The silent channel may not have a single row half filled with its colour, and the others
        // need at least one, which their constant curves give.
        QVERIFY2(i == silent ? rows == 0 : rows >= 1, channels[i].name);
    }

    // The empty plot says so.
    const QCPAxisRect *empty = rectOfChannel(*drawn.plot, channels[silent].name);
    QStringList texts;
    // The second part of the string is 1 when the text is clipped to the silent channel's plot and
    // 0 otherwise. Comparing the whole list shows at once that the note is there, in the right
    // plot, and in no other.
    for (int i = 0; i < drawn.plot->itemCount(); ++i)
        if (auto *text = qobject_cast<QCPItemText *>(drawn.plot->item(i)))
            texts << QString("%1 in %2").arg(text->text()).arg(text->clipAxisRect() == empty);
    QCOMPARE(texts, QStringList{"no value in this test in 1"});
}

void ReportChart::imageFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("chart.png");
    QVERIFY(writeChartImage(steadyTest(20), path));
    QImage image;
    QVERIFY(image.load(path, "PNG"));
    QVERIFY(image.width() >= 1000);

    // The folder "missing" does not exist, so the write has to fail, and the caller has to learn
    // of it through the return value.
    QVERIFY(!writeChartImage(steadyTest(20), dir.filePath("missing/chart.png")));
}

void ReportChart::keys_data()
{
    QTest::addColumn<TestRecord>("test");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QVector<double>>("expected");

    const int minutes = int(ChartTime::Minutes);
    const int hours = int(ChartTime::Hours);
    const int readings = int(ChartTime::Readings);
    QTest::newRow("timestamps: minutes")
        << steadyTest(3, 90) << minutes << QVector<double>{1.5, 90.5 / 60, 91.0 / 60};
    TestRecord twoHours = steadyTest(2, 90);
    // The readings are exactly 7200 seconds apart, which still counts as minutes: 7290 / 60 =
    // 121.5. The row after this one is half a second longer and changes to hours.
    twoHours.readings[1].timeS = 90 + 7200;
    QTest::newRow("two hours: minutes") << twoHours << minutes << QVector<double>{1.5, 121.5};
    TestRecord longer = steadyTest(3, 90);
    longer.readings[1].timeS = 90 + 3600;
    // The span is 7200.5 seconds, just over two hours, so the keys are hours: 90 / 3600 = 0.025
    // and 3690 / 3600 = 1.025. The keys count from the record's zero and not from the first
    // reading.
    longer.readings[2].timeS = 90 + 7200.5;
    QTest::newRow("more than two hours: hours")
        << longer << hours << QVector<double>{0.025, 1.025, 7290.5 / 3600};
    QTest::newRow("no timestamps: reading numbers")
        << steadyTest(3, qQNaN()) << readings << QVector<double>{1, 2, 3};
    TestRecord mixed = steadyTest(3, 90);
    // One missing timestamp is enough to number the whole test, since times and reading numbers
    // can't share an axis.
    mixed.readings[1].timeS = qQNaN();
    QTest::newRow("one reading without a timestamp: reading numbers")
        << mixed << readings << QVector<double>{1, 2, 3};
    QTest::newRow("no readings") << TestRecord() << readings << QVector<double>();
}

void ReportChart::keys()
{
    QFETCH(TestRecord, test);
    QFETCH(int, unit);
    QFETCH(QVector<double>, expected);

    const ChartKeys keys = chartKeys(test);
    QCOMPARE(int(keys.unit), unit);
    QCOMPARE(keys.keys.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY(qFuzzyCompare(keys.keys[i], expected[i]));
}

void ReportChart::range_data()
{
    QTest::addColumn<TestRecord>("test");
    QTest::addColumn<int>("bins");
    QTest::addColumn<QVector<double>>("keys");
    QTest::addColumn<QVector<double>>("lower");
    QTest::addColumn<QVector<double>>("upper");

    TestRecord few = steadyTest(3, qQNaN());
    // Channel 0 takes the second reading's lowest value down to 20. In the third reading channel
    // 23, the warmest at 77, has no value, which leaves channel 22 at 75 as the highest.
    few.readings[1].temps[0] = 20;
    few.readings[2].temps[23] = qQNaN();
    QTest::newRow("every reading its own lowest and highest")
        << few << 100 << QVector<double>{1, 2, 3} << QVector<double>{31, 20, 31}
        << QVector<double>{77, 77, 75};
    TestRecord blank = steadyTest(3, qQNaN());
    // A reading without a single value has no range. It gives no point at all, and the keys go
    // from 1 to 3.
    blank.readings[1].temps.fill(qQNaN());
    QTest::newRow("a reading without values left out")
        << blank << 100 << QVector<double>{1, 3} << QVector<double>{31, 31}
        << QVector<double>{77, 77};
    TestRecord many = steadyTest(8, qQNaN());
    // Eight readings in two bins make 1 to 4 and 5 to 8. The 99 is in reading 2 and the 5 in
    // reading 7, inside their bins and not at the ends. Both extremes are still carried over the
    // whole bin, at its first and its last key.
    many.readings[1].temps[3] = 99;
    many.readings[6].temps[7] = 5;
    QTest::newRow("two bins: each bin's extremes from its first reading to its last")
        << many << 2 << QVector<double>{1, 4, 5, 8} << QVector<double>{31, 31, 5, 5}
        << QVector<double>{99, 99, 77, 77};
}

void ReportChart::range()
{
    QFETCH(TestRecord, test);
    QFETCH(int, bins);
    QFETCH(QVector<double>, keys);
    QFETCH(QVector<double>, lower);
    QFETCH(QVector<double>, upper);

    const ChartBand band = channelRange(test, chartKeys(test), bins);
    QCOMPARE(band.lower.size(), keys.size());
    QCOMPARE(band.upper.size(), keys.size());
    for (int i = 0; i < keys.size(); ++i) {
        QCOMPARE(band.lower[i].key, keys[i]);
        // Both edges must have points at the same keys, so that the area between them is filled
        // straight from one to the other.
        QCOMPARE(band.upper[i].key, keys[i]);
        QCOMPARE(band.lower[i].value, lower[i]);
        QCOMPARE(band.upper[i].value, upper[i]);
    }
}

void ReportChart::thinning_data()
{
    QTest::addColumn<int>("readings");
    QTest::addColumn<int>("bins");
    QTest::addColumn<int>("maximumPoints");

    // 500 readings are fewer than two points for each of the 1600 bins, so nothing is thinned. The
    // two readings without a value give no points, which leaves 498.
    QTest::newRow("short test: every reading") << 500 << 1600 << 500 - 2;
    // A bin gives at most two points, its lowest and its highest, so a day shrinks from 172800
    // readings to no more than 3200 points.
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
    // Peak and dip are neighbours, so that they share a bin when the curve is thinned. For a day
    // they are readings 57600 and 57601 with about 108 readings to a bin. Keeping just one extreme
    // of a bin would lose one of them.
    const int peak = readings / 3;
    const int dip = readings / 3 + 1;
    test.readings[peak].temps[0] = 95;
    test.readings[dip].temps[0] = 50;
    test.readings[10].temps[0] = qQNaN();
    // A missing last value must not become the end of the curve. Together with reading 10 it
    // covers a hole inside the data and one at its end.
    test.readings[readings - 1].temps[0] = qQNaN();

    const ChartKeys keys = chartKeys(test);
    const QVector<QCPGraphData> points = chartCurve(test, keys, 0, bins);
    QVERIFY(points.size() <= maximumPoints);
    // Only the short row meets this condition, 500 being at most 3200. There the count must be
    // exact, since a limit alone would also accept a curve that had lost points.
    if (readings <= 2 * bins)
        QCOMPARE(points.size(), readings - 2);

    bool peakKept = false;
    bool dipKept = false;
    for (int i = 0; i < points.size(); ++i) {
        QVERIFY(!std::isnan(points[i].value));
        // Within a bin the highest value may come before or after the lowest, so the points must
        // be put in the order of time, or the line would run backwards.
        if (i > 0)
            QVERIFY(points[i].key >= points[i - 1].key);
        // The value alone is not enough: it must also stand at the key of its own reading, not at
        // the start or the middle of the bin.
        peakKept |= points[i].value == 95 && qFuzzyCompare(points[i].key, keys.keys[peak]);
        dipKept |= points[i].value == 50 && qFuzzyCompare(points[i].key, keys.keys[dip]);
    }
    QVERIFY(peakKept);
    QVERIFY(dipKept);
}

namespace {

// Ten minutes at 70 °C, the heater duty rising, with no reading for 19 s after reading 100:
// drawn across, the curves and bands would run on through the gap.
TestRecord testWithAGap()
{
    TestRecord test = madeTest(240, 70, [](int k, Reading &r) {
        setChannels(r, {70, 70, 70, 70, 70, 70}, 60, 66);
        r.heaterDuty = QString::number(5 + 0.2 * k);
        r.fanDuty = "35";
        // The readings after number 100 move back by 19 s. Reading 100 stays at 650 s and reading
        // 101 goes from 650.5 to 669.5 s, which makes the gap below 19.5 s long.
        if (k > 100)
            r.timeS += 19;
    });
    ReadingGap gap;
    gap.startS = test.readings[100].timeS;
    gap.seconds = test.readings[101].timeS - gap.startS;
    // The gap is entered by hand because this record is built directly, and the chart is given its
    // gaps through the record's list.
    test.gaps << gap;
    return test;
}

// The columns of the plot strictly inside the gap, clear of its edges.
QPair<int, int> gapColumns(const QCPAxisRect *rect, const ReadingGap &gap)
{
    const QCPAxis *time = rect->axis(QCPAxis::atBottom);
    // The axis counts in minutes and the gap in seconds, hence the division by 60. Three columns
    // are taken off at both ends to stay clear of line widths and rounding.
    return {int(std::ceil(time->coordToPixel(gap.startS / 60))) + 3,
            int(std::floor(time->coordToPixel((gap.startS + gap.seconds) / 60))) - 3};
}

} // namespace

void ReportChart::gapsBreakEveryCurve_data()
{
    QTest::addColumn<bool>("small");
    QTest::newRow("chart.png") << false;
    QTest::newRow("channels.png") << true;
}

// Inside the gap, no colour of a curve or band: only its shade, under the grid.
void ReportChart::gapsBreakEveryCurve()
{
    QFETCH(bool, small);
    const TestRecord test = testWithAGap();
    const Drawn drawn = small ? drawnChannels(test) : drawnChart(test);
    // A pixel of a curve or band: in chart.png any colour but the greys of the grid and the
    // shade; in channels.png the channel's own colour (some channels are grey).
    QVector<QPair<const QCPAxisRect *, std::function<bool(QRgb)>>> plots;
    if (small) {
        // A channel without a plot puts a null pointer in the list, and the loop below fails on it
        // before using it.
        for (const Channel &channel : channels) {
            const QColor colour(channel.colour);
            plots << qMakePair(rectOfChannel(*drawn.plot, channel.name),
                               std::function<bool(QRgb)>(
                                   [colour](QRgb pixel) { return isColour(pixel, colour); }));
        }
    } else {
        for (const QCPAxisRect *rect : drawn.plot->axisRects())
            plots << qMakePair(rect, std::function<bool(QRgb)>([](QRgb pixel) {
                                   // Any pixel that is not grey counts, so the stage band and the
                                   // duties have to break at the gap as well, not just the
                                   // temperatures. Black is a grey by this measure and has to be
                                   // named separately to catch the control curve.
                                   return qRed(pixel) != qGreen(pixel) ||
                                          qGreen(pixel) != qBlue(pixel) ||
                                          isColour(pixel, controlColour);
                               }));
    }
    QCOMPARE(plots.size(), small ? recordChannelCount : 2);
    for (const auto &[rect, ofACurve] : plots) {
        QVERIFY(rect);
        const auto [from, to] = gapColumns(rect, test.gaps.first());
        // If the gap were only a few columns wide, the loop below would prove little, or nothing
        // at all if it never ran.
        QVERIFY(to - from > 20);
        const QRect area = inside(rect);
        const QCPAxis *time = rect->axis(QCPAxis::atBottom);
        const QVector<double> ticks = time->tickVector();
        const auto drawnIn = [&](int x) {
            int pixels = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                pixels += ofACurve(drawn.image.pixel(x, y));
            return pixels;
        };
        for (int x = from; x <= to; ++x) {
            QVERIFY2(drawnIn(x) == 0, qPrintable(QString("a curve at %1 in the gap").arg(x)));
            int shaded = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                shaded += isColour(drawn.image.pixel(x, y), gapFill);
            // Grid lines are drawn over the shade, so a column within two pixels of a tick need
            // not show it. The ban on curve colours above still holds there.
            const bool onGrid = std::any_of(ticks.cbegin(), ticks.cend(), [&](double tick) {
                return std::abs(time->coordToPixel(tick) - x) < 2;
            });
            QVERIFY2(onGrid || shaded >= area.height() * 9 / 10, qPrintable(QString::number(x)));
        }
        // Either side of the gap the curves go on.
        QVERIFY(drawnIn(from - 10) > 0);
        QVERIFY(drawnIn(to + 10) > 0);
    }
}

// Regulation's start and a link event: a line in its colour over the height of every plot, the
// legend naming both, the temperature plot labelling each.
void ReportChart::marksOnTheTimeAxis()
{
    TestRecord test = testWithAGap();
    TestEvent start;
    start.kind = TestEventKind::RegulationStart;
    // 630 and 700 s lie on either side of the gap from 650 to 669.5 s, so no mark falls into its
    // shade.
    start.atS = 630;
    start.text = "regulation begins";
    TestEvent hangUp;
    hangUp.kind = TestEventKind::Link;
    hangUp.atS = 700;
    hangUp.text = "CPLD hung up";
    test.events << start << hangUp;

    for (const bool small : {false, true}) {
        const Drawn drawn = small ? drawnChannels(test) : drawnChart(test);
        for (const QCPAxisRect *rect : drawn.plot->axisRects()) {
            const QRect area = inside(rect);
            for (const TestEvent &event : test.events) {
                const QColor colour =
                    event.kind == TestEventKind::Link ? linkMarkColour : stageMarkColour;
                const int x = qRound(rect->axis(QCPAxis::atBottom)->coordToPixel(event.atS / 60));
                int marked = 0;
                // A line at a fractional position may land on the rounded column or on the next,
                // so either one counts. Three quarters of the height leave room for the curves and
                // bands that cross it.
                for (int y = area.top(); y <= area.bottom(); ++y)
                    marked += isColour(drawn.image.pixel(x, y), colour) ||
                              isColour(drawn.image.pixel(x + 1, y), colour);
                QVERIFY2(marked >= area.height() * 3 / 4, qPrintable(QString("%1 at %2: %3 of %4")
                                                                         .arg(event.text)
                                                                         .arg(x)
                                                                         .arg(marked)
                                                                         .arg(area.height())));
            }
        }
        // The small plots are checked for the lines alone; the legend and the numbers belong to
        // the large chart.
        if (small)
            continue;
        QStringList named;
        for (int i = 0; i < drawn.plot->legend->itemCount(); ++i)
            if (auto *item = qobject_cast<QCPPlottableLegendItem *>(drawn.plot->legend->item(i)))
                named << item->plottable()->name();
        QVERIFY2(named.contains("start request, regulation begins") &&
                     named.contains("link event") &&
                     named.contains("no reading for more than 2 s") &&
                     named.contains("channels' range within the stage band"),
                 qPrintable(named.join(", ")));
        // Numbered above the plot, and named under the legend.
        QStringList labels;
        for (int i = 0; i < drawn.plot->itemCount(); ++i)
            if (auto *text = qobject_cast<QCPItemText *>(drawn.plot->item(i)))
                labels << text->text();
        // Exactly two numbers, as this record sets no end time that would be marked as well. The
        // captions below give the times from the record's zero: 630 s is 10 min 30 s and 700 s is
        // 11 min 40 s.
        QCOMPARE(labels, (QStringList{"1", "2"}));
        QVERIFY(labelOf(*drawn.plot, "1  at 10 min 30 s  regulation begins"));
        QVERIFY(labelOf(*drawn.plot, "2  at 11 min 40 s  CPLD hung up"));
    }
}

namespace {

TestEvent eventAt(TestEventKind kind, double atS, const QString &text)
{
    TestEvent event;
    event.kind = kind;
    event.atS = atS;
    event.text = text;
    return event;
}

// The boxes of the lane's numbers on the image, laid out as drawn.
QVector<QRect> numberBoxes(const QCustomPlot &plot)
{
    QVector<QRect> boxes;
    // All text items of the plot are taken for numbers of the lane. The boxes are rounded outwards
    // to whole pixels, so two that touch within a pixel count as overlapping.
    for (int i = 0; i < plot.itemCount(); ++i)
        if (auto *text = qobject_cast<QCPItemText *>(plot.item(i)))
            boxes << QRectF(text->topLeft->pixelPosition(), text->bottomRight->pixelPosition())
                         .toAlignedRect();
    return boxes;
}

} // namespace

void ReportChart::markNumbersApart_data()
{
    QTest::addColumn<QVector<double>>("marks");
    QTest::addColumn<int>("numbers");

    // Ten minutes of readings from 600 s on; the test's end at 1200 s has a number too.
    QTest::newRow("two far apart") << QVector<double>{630, 800} << 3;
    // The five marks are too close for numbers of their own and share one; the test's end has the
    // other.
    QTest::newRow("five Ctrl-Cs in two seconds: one number")
        << QVector<double>{700, 700.5, 701, 701.5, 702} << 2;
    // The marks at 0 and 1 s share a number, the one at 600 s has its own, and those at 1199.5 and
    // 1200 s fall together with the test's end, which makes three.
    QTest::newRow("at the start request and the end")
        << QVector<double>{0, 1, 600, 1199.5, 1200} << 3;
    QVector<double> many;
    for (int i = 0; i < 60; ++i)
        many << 600 + 10 * i;
    // The marks run from 600 to 1190 s. How many share a number depends on the width of the boxes,
    // so -1 leaves the count open and only its bounds are checked.
    QTest::newRow("sixty, ten seconds apart") << many << -1;
}

// Every number in its box above the plots, no box over another or over a plot, each mark under
// a number, and each number named under the legend (the last entry naming the rest).
void ReportChart::markNumbersApart()
{
    QFETCH(QVector<double>, marks);
    QFETCH(int, numbers);
    TestRecord test = steadyTest(1200);
    // The axis then runs from 0 to 20 minutes although the readings start at 600 s, so marks
    // before the first reading have a place too.
    test.startRequestS = 0;
    test.endS = 1200;
    for (const double at : marks)
        test.events << eventAt(TestEventKind::Console, at, "no BMC prompt for 10 s: Ctrl-C");

    const Drawn drawn = drawnChart(test);
    const QVector<QRect> boxes = numberBoxes(*drawn.plot);
    if (numbers >= 0)
        QCOMPARE(boxes.size(), numbers);
    // No more boxes than marks, plus one for the test's end; merging can only lower the number.
    QVERIFY(boxes.size() >= 1 && boxes.size() <= marks.size() + 1);
    const QCPAxisRect *temperatures = drawn.plot->axisRect(0);
    const QCPAxisRect *duties = drawn.plot->axisRect(1);
    for (int i = 0; i < boxes.size(); ++i) {
        QVERIFY2(drawn.image.rect().contains(boxes[i]), qPrintable(QString::number(i)));
        QVERIFY(boxes[i].bottom() < temperatures->rect().top());
        QVERIFY(!boxes[i].intersects(duties->rect()));
        for (int j = i + 1; j < boxes.size(); ++j)
            QVERIFY2(!boxes[i].intersects(boxes[j]),
                     qPrintable(QString("%1 and %2").arg(i).arg(j)));
        // A number's text in its colour, legible at the chart's size.
        QVERIFY(boxes[i].height() >= chartSize.width() / 80);
    }
    // Each mark lies under one box or between two that share it.
    const QCPAxis *time = temperatures->axis(QCPAxis::atBottom);
    for (const double at : marks) {
        const double x = time->coordToPixel(at / 60);
        // A mark counts as covered up to one box width to the left of a box and two to its right,
        // because a shared number stands at one place for several marks.
        QVERIFY(std::any_of(boxes.cbegin(), boxes.cend(), [x](const QRect &box) {
            return x >= box.left() - box.width() && x <= box.right() + box.width() * 2;
        }));
    }
    // The caption has at most twelve entries. The loop stops before the last one, which may name
    // the rest. The two blanks after the number keep "1  at" from matching the entry of number 11.
    const int named = std::min(int(boxes.size()), 12);
    for (int n = 1; n < named; ++n) {
        bool found = false;
        for (QCPLayoutElement *element : drawn.plot->plotLayout()->elements(true))
            if (auto *label = qobject_cast<QCPTextElement *>(element))
                found |= label->text().startsWith(QString("%1  at ").arg(n));
        QVERIFY2(found, qPrintable(QString::number(n)));
    }
    if (boxes.size() > 12)
        QVERIFY(labelOf(*drawn.plot, QString("12 to %1: in the events table").arg(boxes.size())));
}

// From the start request to the test's end: the tail after the last reading shaded, a
// heaters-off period still open at the end hatched to it, the close marked.
void ReportChart::chartSpansTheWholeTest()
{
    // The readings run from 120 to 319.5 s, while the test lasts from 0 to 420 s. That leaves two
    // minutes before them and a tail of 100.5 s after them.
    TestRecord test = steadyTest(400, 120);
    test.startRequestS = 0;
    test.endS = 420;
    ReadingGap tail;
    tail.startS = test.readings.last().timeS;
    tail.seconds = test.endS - tail.startS;
    tail.place = GapPlace::AfterLastReading;
    test.gaps << tail;
    HeatersOffPeriod off;
    // Only the start is set. A period without an end was still open when the test ended, so its
    // hatching must reach 420 s.
    off.startS = 340;
    test.heatersOff << off;
    test.events << eventAt(TestEventKind::SafeStop, 420,
                           "closing during a test: heaters off, fans 100");

    const Drawn drawn = drawnChart(test);
    const QCPAxisRect *duties = drawn.plot->axisRect(1);
    const QCPAxis *time = duties->axis(QCPAxis::atBottom);
    // The axis goes from the start request to the test's end, 420 / 60 = 7 minutes, and not just
    // over the readings.
    QCOMPARE(time->range(), QCPRange(0, 7));
    QCOMPARE(drawn.plot->axisRect(0)->axis(QCPAxis::atBottom)->range(), QCPRange(0, 7));
    const QRect area = inside(duties);
    const auto columnsWith = [&](const QColor &colour, double fromS, double toS) {
        int columns = 0;
        // Every column is tested as a strip one pixel wide, and one pixel of the colour is enough.
        // Two columns are left out at both ends, which the counts expected below make up for by
        // taking off four.
        for (int x = int(time->coordToPixel(fromS / 60)) + 2;
             x < int(time->coordToPixel(toS / 60)) - 2; ++x)
            columns += !rowsWithRun(drawn.image, colour, 1, QRect(x, area.top(), 1, area.height()))
                            .isEmpty();
        return columns;
    };
    const int tailColumns = int(time->coordToPixel(7) - time->coordToPixel(tail.startS / 60)) - 4;
    QVERIFY2(columnsWith(gapFill, tail.startS, 420) >= tailColumns * 9 / 10,
             qPrintable(QString::number(columnsWith(gapFill, tail.startS, 420))));
    const QColor hatch("#d9480f");
    const int offColumns = int(time->coordToPixel(7) - time->coordToPixel(340.0 / 60)) - 4;
    // Slanted hatch lines need not touch every column, so half of them will do. The colour is also
    // the heater curve's, but these readings have no duty, so only the hatching can show it.
    QVERIFY(columnsWith(hatch, 340, 420) >= offColumns / 2);
    QCOMPARE(columnsWith(hatch, 130, 330), 0);
    const int end = qRound(time->coordToPixel(7));
    // A single row at the top of the plot is looked at, three pixels wide around the end, as the
    // mark's line runs over the full height.
    QVERIFY(!rowsWithRun(drawn.image, QColor("#37474f"), 1, QRect(end - 1, area.top(), 3, 1))
                 .isEmpty());
}

// A test closed in its pre-heat: minutes from the start request, the board's sensor
// temperature drawn at its values, no axis of reading numbers.
void ReportChart::preheatAlone()
{
    TestRecord test;
    test.stage = 70;
    test.startRequestS = 2;
    test.endS = 182;
    // One sample every two seconds, from 3 to 181 s. The division is in whole numbers, so the
    // sensor climbs in steps from 40 to 40 + 89 / 6 = 54 °C.
    for (int i = 0; i < 90; ++i)
        test.preheat.samples << PreheatSample{3 + 2.0 * i, 40 + i / 6};
    const ChartKeys keys = chartKeys(test);
    // There are no readings here, yet the unit is minutes, as the pre-heat samples have times. A
    // record with neither falls back to reading numbers, as keys_data shows.
    QCOMPARE(int(keys.unit), int(ChartTime::Minutes));

    const Drawn drawn = drawnChart(test);
    const QCPAxisRect *temperatures = drawn.plot->axisRect(0);
    const QCPAxis *time = temperatures->axis(QCPAxis::atBottom);
    QVERIFY(qFuzzyCompare(time->range().lower, 2.0 / 60));
    QVERIFY(qFuzzyCompare(time->range().upper, 182.0 / 60));
    // No control step ran: the duties fold away, and the time axis is labelled under the
    // temperatures.
    QCOMPARE(time->label(), QString("Time (min)"));
    QVERIFY(time->tickLabels());
    // The plot of the duties still exists and can be asked for, but takes up no height.
    QCOMPARE(drawn.plot->axisRect(1)->rect().height(), 0);
    const QCPAxis *value = temperatures->axis(QCPAxis::atLeft);
    QVERIFY(value->range().contains(40) && value->range().contains(54));
    const QColor preheatColour("#8d5b4c");
    // Sample 10 lies at 23 s and 41 °C, sample 80 at 163 s and 53 °C. One is near the start of the
    // curve and one near its end.
    for (const PreheatSample &sample : {test.preheat.samples[10], test.preheat.samples[80]}) {
        const int x = qRound(time->coordToPixel(sample.atS / 60));
        const int y = qRound(value->coordToPixel(sample.sensor));
        QVERIFY2(!rowsWithRun(drawn.image, preheatColour, 1, QRect(x - 4, y - 4, 9, 9)).isEmpty(),
                 qPrintable(QString("%1 s").arg(sample.atS)));
    }
}

QTEST_MAIN(ReportChart)
#include "tst_reportrender_chart.moc"
