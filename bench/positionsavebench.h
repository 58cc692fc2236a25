#pragma once

class ResultTable;

namespace PositionSaveBench {
// What one save of the lift position costs: the worker writes and syncs the position file in
// the path from a reading to its control frame.
void save(ResultTable &table, bool quick);
} // namespace PositionSaveBench
