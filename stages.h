#pragma once

// The test stages, one per row of the stage box and in its order: the worker, the report and
// the simulator take every stage fact from here. A row of the box that has no entry here runs
// no stage switch and no control step.
enum class StageLaw {
    // Heaters off and the fans-only curve (the 40 °C stage's); the lift steps up from the
    // stage on.
    FansOnly,
    // The banded PID heater law and its fan curve (the 70 °C stage's); the lift steps up above
    // the stage. Both laws' edges are set relative to the stage's temperature (pid.h).
    BandedPid,
};

struct PanelStage
{
    // The temperature the stage regulates at, in °C.
    int temperature;
    // Regulation begins once the board's sensor reports more than this.
    int switchAbove;
    // The stage box's item and the start request's log text ("开始测试 40").
    const char *name;
    StageLaw law;
};

inline constexpr PanelStage panelStages[] = {
    {40, 39, "40", StageLaw::FansOnly},
    {70, 69, "70", StageLaw::BandedPid},
};
inline constexpr int panelStageCount = int(sizeof(panelStages) / sizeof(panelStages[0]));

// A stage table: rows in the stage box's order. The panel runs its own; a check can build
// another and hand it to the laws and the report's inference.
struct StageTable
{
    const PanelStage *rows;
    int count;

    constexpr const PanelStage *begin() const { return rows; }
    constexpr const PanelStage *end() const { return rows + count; }

    // The stage of a row; nullptr for a row without one (-1: no start request).
    constexpr const PanelStage *stageOfRow(int row) const
    {
        return row >= 0 && row < count ? &rows[row] : nullptr;
    }

    // The row of the stage that regulates at temperature; -1 when no stage does.
    constexpr int rowOfStage(int temperature) const
    {
        for (int row = 0; row < count; ++row) {
            if (rows[row].temperature == temperature)
                return row;
        }
        return -1;
    }
};

inline constexpr StageTable panelStageTable{panelStages, panelStageCount};

inline constexpr const PanelStage *stageOfRow(int row)
{
    return panelStageTable.stageOfRow(row);
}

inline constexpr int rowOfStage(int temperature)
{
    return panelStageTable.rowOfStage(temperature);
}
