#pragma once

#include "testrecord.h"

// The stage of a reading's control step: the one stage whose law gives its duties at its
// control temperature, 0 when no stage's law or more than one does. The fans-only law writes
// a heater duty of 0 and its stage's fan curve; the banded PID law drives the heaters, or
// writes its stage's fan curve. The curves are the panel's own (pid.cpp).
int stageOfStep(const Reading &reading);

struct InferredStage
{
    int stage = 0; // 40 or 70, 0 when the log does not tell
    // More than a small share of the control steps fit another stage than the most do.
    bool conflict = false;
};

// The stage that a test's log shows, for a log whose stage was not given. In the order tried:
// - the control steps: the stage most of them fit (stageOfStep), unless the steps conflict;
// - the lift's direction at control temperatures from 40 to 70 °C, by majority: up is the
//   40 °C stage (it steps up from 40 °C on), down the 70 °C stage (it steps down up to 70 °C);
// - a pre-heat that ended at a sensor temperature above one stage's switch threshold only
//   (40 to 69: 40; the 70 °C stage's ends at 70 or more).
InferredStage inferStage(const TestRecord &test);

// How the summary names a stage that is not known: "unknown", or why it is not.
QString unknownStageText(const TestRecord &test);
