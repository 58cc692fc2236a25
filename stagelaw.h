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
