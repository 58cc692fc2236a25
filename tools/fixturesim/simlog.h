#pragma once

#include <QLoggingCategory>

// Readable log on stderr, one category per side of the simulator.
Q_DECLARE_LOGGING_CATEGORY(lcCpld)
Q_DECLARE_LOGGING_CATEGORY(lcBmc)
Q_DECLARE_LOGGING_CATEGORY(lcPlant)
Q_DECLARE_LOGGING_CATEGORY(lcSim)

// quiet keeps warnings only; verbose adds a line for every frame and poll.
void configureSimLog(bool quiet, bool verbose);
