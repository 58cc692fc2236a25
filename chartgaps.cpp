/*
 * Marks an outage on the plot by breaking every curve and adding a dashed line with a label.
 * readingAt appends marks and removeBefore takes them off the front, so keys must arrive in
 * ascending order. The plot owns the drawn items; m_marks only points to them.
 */
#include "chartgaps.h"

#include <QCoreApplication>
#include <qcustomplot.h>

namespace {

const QColor markColour(120, 120, 120);

} // namespace

ChartGaps::ChartGaps(QCustomPlot *plot, int labelLift) : m_plot(plot), m_labelLift(labelLift) {}

QString ChartGaps::lengthText(qint64 silentMs)
{
    // Rounds before splitting into minutes, so 59500 ms becomes 60 s and reads "gap 1 min 0 s".
    const qint64 seconds = (silentMs + 500) / 1000;
    if (seconds < 60)
        return QCoreApplication::translate("MainWindow", "gap %1 s").arg(seconds);
    return QCoreApplication::translate("MainWindow", "gap %1 min %2 s")
        .arg(seconds / 60)
        .arg(seconds % 60);
}

void ChartGaps::readingAt(double key, qint64 silentMs)
{
    if (silentMs <= gapMs)
        return;
    // A NaN breaks a curve where a channel's own missing value (no point at all) would join
    // it straight across.
    const double breakKey = key - 0.5;
    for (int i = 0; i < m_plot->graphCount(); ++i)
        m_plot->graph(i)->addData(breakKey, qQNaN());

    auto *line = new QCPItemStraightLine(m_plot);
    line->setPen(QPen(markColour, 1, Qt::DashLine));
    // Equal keys make the line vertical; it spans the whole axis rect, so 0 and 1 only give its
    // direction.
    line->point1->setCoords(breakKey, 0);
    line->point2->setCoords(breakKey, 1);

    auto *label = new QCPItemText(m_plot);
    label->setText(lengthText(silentMs));
    label->setColor(markColour);
    label->position->setTypeX(QCPItemPosition::ptPlotCoords);
    // Ratio 1 is the bottom edge of the axis rect, whatever the value range.
    label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
    label->position->setCoords(breakKey, 1);
    label->setPositionAlignment(Qt::AlignBottom | Qt::AlignHCenter);
    label->setPadding(QMargins(2, 2, 2, m_labelLift + 2));
    m_marks << Mark{breakKey, line, label};
}

void ChartGaps::removeBefore(double key)
{
    while (!m_marks.isEmpty() && m_marks.first().key < key) {
        // removeItem deletes the item, so the mark holding its pointer must go too.
        m_plot->removeItem(m_marks.first().line);
        m_plot->removeItem(m_marks.first().label);
        m_marks.removeFirst();
    }
}

QStringList ChartGaps::labels() const
{
    QStringList texts;
    for (const Mark &mark : m_marks)
        texts << mark.label->text();
    return texts;
}
