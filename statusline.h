#pragma once

#include "fixturestatus.h"
#include "statustext.h"

#include <QVector>
#include <functional>
#include <qcustomplot.h>

// One line across the bottom of the chart's plot area that says what the fixture is doing:
// the links before the first start request, then the stage, the phase, the times and the age
// of the last reading. It reads the window's monotonic clock at every draw, so redrawing its
// layer once a second keeps its times current.
class StatusLine : public QCPLayerable
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;

    StatusLine(QCustomPlot *plot, Clock clock);

    void setStatus(const FixtureStatus &status);
    void readingArrived(const QVector<double> &values);
    const FixtureStatus &status() const { return m_status; }
    QString text() const;
    // The height of the strip it draws, in pixels, and the strip in the chart.
    int height() const;
    QRect strip() const;
    // Draws its layer again, and only that layer.
    void redraw();

protected:
    void applyDefaultAntialiasingHint(QCPPainter *painter) const override;
    void draw(QCPPainter *painter) override;

private:
    QFont font() const;

    Clock m_clock;
    FixtureStatus m_status;
    StatusTimes m_times;
    double m_controlTemperature;
};
