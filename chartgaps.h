#pragma once

#include <QList>
#include <QStringList>
#include <QtGlobal>

class QCPItemStraightLine;
class QCPItemText;
class QCustomPlot;

// An outage in the readings, shown where it happened: the reading after it starts a new
// segment of every curve, and a dashed line between the two readings names its length. The
// time axis still counts readings, so the mark is all that tells the outage's length.
class ChartGaps
{
public:
    // More than this without a reading is an outage.
    static constexpr qint64 gapMs = 2000;

    // labelLift: the pixels kept free under a mark's label, for the status line.
    ChartGaps(QCustomPlot *plot, int labelLift);

    // The reading at key came silentMs after the one before it: if that was an outage, every
    // curve gets a break just before key and the gap its mark.
    void readingAt(double key, qint64 silentMs);
    // Drops the marks left of key, as the curves drop their points.
    void removeBefore(double key);
    // The labels of the marks, oldest first.
    QStringList labels() const;

    static QString lengthText(qint64 silentMs);

private:
    struct Mark
    {
        double key;
        QCPItemStraightLine *line;
        QCPItemText *label;
    };

    QCustomPlot *m_plot;
    int m_labelLift;
    QList<Mark> m_marks;
};
