#pragma once

#include <QVector>

// The panel program's control laws, restated from its documented behaviour so
// the plant can be checked against them: heater band law and fan curves of the
// two test stages, and the lift rule. Nothing here is shared with the panel's
// code.
class PanelControlLaw
{
public:
    enum class Stage { Forty, Seventy };

    struct Step
    {
        int heaterDuty;
        int fanDuty;
        int liftStep; // -1 down, +1 up
    };

    explicit PanelControlLaw(Stage stage) : m_stage(stage) {}

    // One reading of whole-degree channel temperatures; uses entries 0 to 5.
    Step onReading(const QVector<int> &channels);

private:
    double heater70(double current);
    static double fan70(double temp);
    static double fan40(double temp);

    Stage m_stage;
    double m_integral = 0.0;
    double m_lastError = 0.0;
};
