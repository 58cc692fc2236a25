/*
 * Switches on the stage's law to turn a control temperature into heater duty, fan duty and lift
 * direction. A step's heater duty runs through the caller's PID object. Fan curves and the duty
 * range come from fresh PID objects instead, so asking for them leaves that one untouched.
 */
#include "stagelaw.h"

namespace {

double heaterDuty(const PanelStage &stage, PID &pid, double controlTemperature)
{
    switch (stage.law) {
    case StageLaw::FansOnly:
        return 0;
    case StageLaw::BandedPid:
        return pid.calculate(stage.temperature, controlTemperature);
    }
    return 0;
}

} // namespace

StageStep stageStep(const PanelStage &stage, PID &pid, double controlTemperature)
{
    const double t = controlTemperature;
    return {heaterDuty(stage, pid, t), stageFanDuty(stage, t), stageLiftsUp(stage, t)};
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
    // At exactly 40 °C the fans-only stage already lifts, while the banded stage at exactly 70 °C
    // does not.
    switch (stage.law) {
    case StageLaw::FansOnly:
        return controlTemperature >= stage.temperature;
    case StageLaw::BandedPid:
        return controlTemperature > stage.temperature;
    }
    return false;
}
