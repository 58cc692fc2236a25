#pragma once

#include "stages.h"
#include "testrecord.h"

// The stage of a reading's control step: the one stage of the table whose law gives its
// duties at its control temperature, 0 when no stage's law or more than one does. A step with
// the heaters on fits a stage whose law can give that duty there; one with the heaters off
// fits the stage's fan curve. The laws are the panel's own (stagelaw.cpp).
int stageOfStep(const Reading &reading, const StageTable &stages = panelStageTable);

struct InferredStage
{
    int stage = 0; // the stage's temperature, 0 when the log does not tell
    // More than a small share of the control steps fit another stage than the most do.
    bool conflict = false;
};

// The stage that a test's log shows, for a log whose stage was not given. In the order tried:
// - the control steps: the stage most of them fit (stageOfStep), unless the steps conflict;
// - the lift's steps, by majority: a step votes for the one stage whose law steps that way at
//   its control temperature (between 40 and 70 °C up is the 40 °C stage, down the 70 °C one);
// - a pre-heat that ended at a sensor temperature above one stage's switch threshold only
//   (40 to 69: 40; the 70 °C stage's ends at 70 or more).
InferredStage inferStage(const TestRecord &test, const StageTable &stages = panelStageTable);

// How the summary names a stage that is not known: "unknown", or why it is not.
QString unknownStageText(const TestRecord &test);
