#pragma once

#include <QString>

// The real panel against the fixture simulator with each fault of the feedback, all side by
// side at the faults' time scale: per fault the simulated plant's highest temperature and the
// plant time from the fault's onset to the frame that told the heaters off. A markdown table
// of its own; *missed counts the faults whose heaters the panel left on.
namespace FaultBench {
QString plantMaxima(int *missed);
} // namespace FaultBench
