#include "stageband.h"

#include "stages.h"

namespace {

const char layerName[] = "stageband";
const QColor bandFill(46, 160, 67, 40);
const QColor targetColour(46, 130, 60);

// x from the plot area's left edge to its right one, y in °C on the chart's scale.
void acrossAt(QCPItemPosition *position, double xRatio, double temperature)
{
    position->setTypeX(QCPItemPosition::ptAxisRectRatio);
    position->setTypeY(QCPItemPosition::ptPlotCoords);
    position->setCoords(xRatio, temperature);
}

} // namespace

StageBand::StageBand(QCustomPlot *plot)
{
    // Between the grid and the curves, so that both the grid and the curves stay readable.
    plot->addLayer(layerName, plot->layer("main"), QCustomPlot::limBelow);

    m_band = new QCPItemRect(plot);
    m_band->setLayer(layerName);
    m_band->setPen(Qt::NoPen);
    m_band->setBrush(bandFill);
    m_band->setVisible(false);

    m_target = new QCPItemStraightLine(plot);
    m_target->setLayer(layerName);
    m_target->setPen(QPen(targetColour, 1, Qt::DashLine));
    m_target->setVisible(false);
}

bool StageBand::show(const PanelStage *stage)
{
    if (stage == m_stage)
        return false;
    m_stage = stage;
    m_band->setVisible(stage);
    m_target->setVisible(stage);
    if (!stage)
        return true;
    acrossAt(m_band->topLeft, 0, stage->temperature + stageBandC);
    acrossAt(m_band->bottomRight, 1, stage->temperature - stageBandC);
    acrossAt(m_target->point1, 0, stage->temperature);
    acrossAt(m_target->point2, 1, stage->temperature);
    return true;
}

bool StageBand::isShown() const
{
    return m_stage;
}
