#include "stagelaw.h"

StageStep stageStep(const PanelStage &stage, PID &pid, double controlTemperature)
{
    const double t = controlTemperature;
    const double fanDuty = stageFanDuty(stage, t);
    const double heaterDuty =
        stage.law == StageLaw::BandedPid ? pid.calculate(stage.temperature, t) : 0;
    return {heaterDuty, fanDuty, stageLiftsUp(stage, t)};
}

double stageFanDuty(const PanelStage &stage, double controlTemperature)
{
    const PID curves;
    switch (stage.law) {
    case StageLaw::FansOnly:
        return curves.calculateFanDuty1(stage.temperature, controlTemperature);
    case StageLaw::BandedPid:
        return curves.calculateFanDuty(stage.temperature, controlTemperature);
    }
    return 0;
}

DutyRange stageHeaterDutyRange(const PanelStage &stage, double controlTemperature)
{
    switch (stage.law) {
    case StageLaw::FansOnly:
        return {0, 0};
    case StageLaw::BandedPid:
        return PID().heaterDutyRange(stage.temperature, controlTemperature);
    }
    return {0, 0};
}

bool stageLiftsUp(const PanelStage &stage, double controlTemperature)
{
    switch (stage.law) {
    case StageLaw::FansOnly:
        return controlTemperature >= stage.temperature;
    case StageLaw::BandedPid:
        return controlTemperature > stage.temperature;
    }
    return false;
}
