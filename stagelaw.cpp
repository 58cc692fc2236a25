/*
 * Maps one control temperature to duties and a lift direction by the stage's law.
 */
#include "stagelaw.h"

StageStep stageStep(const PanelStage &stage, PID &pid, double controlTemperature)
{
    const double t = controlTemperature;
    switch (stage.law) {
    case StageLaw::FansOnly:
        // At exactly 40 the lift steps up; at 70 below it does not.
        return {0, pid.calculateFanDuty1(t), t >= stage.temperature};
    case StageLaw::BandedPid: {
        const double fanDuty = pid.calculateFanDuty(t);
        return {pid.calculate(stage.temperature, t), fanDuty, t > stage.temperature};
    }
    }
    return {0, 0, false};
}
