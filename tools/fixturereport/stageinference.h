#pragma once

#include "testrecord.h"

// The stage that a test's log shows, for a log whose stage was not given: 40 or 70, 0 when
// the log does not tell. In the order tried:
// - a heater duty other than 0: 70 (the 40 °C stage always writes "duty = 0");
// - the fan duties: each is held against the fan curve of both stages (the panel's own, in
//   pid.cpp) at the reading's control temperature; the stage whose curve alone gives it
//   wins, by majority;
// - the lift's direction at control temperatures from 40 to 70 °C, by majority: up is the
//   40 °C stage (it steps up from 40 °C on), down the 70 °C stage (it steps down up to 70 °C);
// - a pre-heat that ended at a sensor temperature of 40 to 69: 40 (the 70 °C stage's ends
//   at 70 or more).
int inferStage(const TestRecord &test);
