#pragma once

#include "pid.h"
#include "stages.h"

// What a stage's law makes of one control temperature: the duties of the control frame and
// the direction of the lift's one step.
struct StageStep
{
    double heaterDuty;
    double fanDuty;
    bool liftUp;
};

// One control step of the stage's law; the banded PID law keeps its state in pid. The panel
// and the simulator's plant checks run this one function, so they cannot differ.
StageStep stageStep(const PanelStage &stage, PID &pid, double controlTemperature);

// The fan duty of the stage's curve, which has no state; the report tells the stages' steps
// apart by it.
double stageFanDuty(const PanelStage &stage, double controlTemperature);

// The heater duties the stage's law can give at a control temperature, whatever came before;
// the report takes a step with the heaters on for a stage's only inside them.
DutyRange stageHeaterDutyRange(const PanelStage &stage, double controlTemperature);

// The direction of the stage's lift step at a control temperature.
bool stageLiftsUp(const PanelStage &stage, double controlTemperature);
