#pragma once

class ResultTable;

namespace PlotBench {
// updatePlot with its replot on a full window, against a bare replot of the same points.
void updatePlot(ResultTable &table, bool quick);
} // namespace PlotBench
