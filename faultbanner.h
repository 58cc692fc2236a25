#pragma once

#include "faulttext.h"

#include <QStringList>
#include <QVector>
#include <qcustomplot.h>

// The faults that last, one line each and the most severe first, in a strip across the top of
// the chart. Without a fault it draws nothing, so the chart looks exactly as it always has.
class FaultBanner : public QCPLayerable
{
    Q_OBJECT
public:
    FaultBanner(QCustomPlot *plot, const ConnectButtons &buttons);

    // A raised fault is shown, or its line updated; a cleared one goes. True if the banner
    // changed; the caller then redraws, with the chart or with redraw().
    bool setFault(const FixtureFault &fault);
    // Draws the banner's layer again, and only that layer.
    void redraw();
    QStringList lines() const;
    QList<FaultSeverity> severities() const;

protected:
    void applyDefaultAntialiasingHint(QCPPainter *painter) const override;
    void draw(QCPPainter *painter) override;

private:
    struct Line
    {
        FixtureFault::Kind kind;
        FaultSeverity severity;
        QString text;
    };

    ConnectButtons m_buttons;
    // In rank order.
    QVector<Line> m_lines;
};
