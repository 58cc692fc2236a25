#pragma once

#include <qcustomplot.h>

struct PanelStage;

// The stage's temperature as a line and its band as a shaded strip across the plot area,
// under the curves, shown in regulation only.
class StageBand
{
public:
    explicit StageBand(QCustomPlot *plot);

    // nullptr hides them. True if what is shown changed; the caller then replots.
    bool show(const PanelStage *stage);
    bool isShown() const;

private:
    QCPItemRect *m_band;
    QCPItemStraightLine *m_target;
    const PanelStage *m_stage = nullptr;
};
