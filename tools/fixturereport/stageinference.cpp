#include "stageinference.h"

#include "controltemperature.h"
#include "liftlimits.h"
#include "stagelaw.h"

#include <QHash>
#include <cmath>

namespace {

// Steps of another stage up to this share of the deciding ones are taken as noise (a step
// logged next to a start request); more make the stage unknown.
constexpr double conflictingShare = 0.05;

// +1 up, -1 down, 0 when the step's direction cannot be told. A refused step shows as an
// unchanged position; at an end of the lift's travel that tells its direction.
int stepDirection(int before, int after)
{
    if (after != before)
        return after > before ? 1 : -1;
    if (after == lowestPosition)
        return -1;
    if (after == highestPosition)
        return 1;
    return 0;
}

// The one stage whose law steps the lift that way at t; nullptr when none or several do.
const PanelStage *stageOfLiftStep(const StageTable &stages, int direction, double t)
{
    const PanelStage *found = nullptr;
    for (const PanelStage &s : stages) {
        if (stageLiftsUp(s, t) != (direction > 0))
            continue;
        if (found)
            return nullptr;
        found = &s;
    }
    return found;
}

// The key with the most votes; 0 when there are none or the most are tied.
int mostVoted(const QHash<int, int> &votes)
{
    int most = 0;
    int mostVotes = 0;
    bool tied = false;
    for (auto it = votes.cbegin(); it != votes.cend(); ++it) {
        if (it.value() == mostVotes) {
            tied = true;
        } else if (it.value() > mostVotes) {
            most = it.key();
            mostVotes = it.value();
            tied = false;
        }
    }
    return tied ? 0 : most;
}

// The stage most of the lift's steps vote for; 0 when no step decides or the most are tied.
int stageOfLiftSteps(const TestRecord &test, const StageTable &stages)
{
    QHash<int, int> votes;
    bool known = false;
    int position = 0;
    for (const Reading &r : test.readings) {
        if (r.liftPosition.isEmpty())
            continue;
        const int after = r.liftPosition.toInt();
        const double t = controlTemperature(r.temps);
        const int direction = known ? stepDirection(position, after) : 0;
        if (direction != 0 && !std::isnan(t)) {
            if (const PanelStage *stage = stageOfLiftStep(stages, direction, t))
                ++votes[stage->temperature];
        }
        known = true;
        position = after;
    }
    return mostVoted(votes);
}

// The log writes a duty with six significant digits.
bool sameDuty(double logged, double curve)
{
    return std::abs(logged - curve) <= 1e-4 * std::max(1.0, std::abs(curve));
}

bool fitsStage(const PanelStage &stage, double heater, double fan, double t)
{
    if (heater == 0)
        return sameDuty(fan, stageFanDuty(stage, t));
    const DutyRange range = stageHeaterDutyRange(stage, t);
    return range.high > 0 && (sameDuty(heater, range.low) || heater > range.low) &&
           (sameDuty(heater, range.high) || heater < range.high);
}

} // namespace

int stageOfStep(const Reading &reading, const StageTable &stages)
{
    const double t = controlTemperature(reading.temps);
    bool heaterOk = false, fanOk = false;
    const double heater = reading.heaterDuty.toDouble(&heaterOk);
    const double fan = reading.fanDuty.toDouble(&fanOk);
    if (!heaterOk || !fanOk || std::isnan(t))
        return 0;
    int stage = 0;
    for (const PanelStage &s : stages) {
        if (!fitsStage(s, heater, fan, t))
            continue;
        if (stage != 0)
            return 0;
        stage = s.temperature;
    }
    return stage;
}

InferredStage inferStage(const TestRecord &test, const StageTable &stages)
{
    QHash<int, int> steps;
    int deciding = 0;
    for (const Reading &r : test.readings) {
        if (const int stage = stageOfStep(r, stages)) {
            ++steps[stage];
            ++deciding;
        }
    }
    InferredStage found;
    if (deciding > 0) {
        int most = 0;
        for (auto it = steps.cbegin(); it != steps.cend(); ++it)
            if (it.value() > steps.value(most))
                most = it.key();
        if (deciding - steps.value(most) > conflictingShare * deciding) {
            found.conflict = true;
            return found;
        }
        found.stage = most;
        return found;
    }
    found.stage = stageOfLiftSteps(test, stages);
    if (found.stage != 0)
        return found;
    // The pre-heat ends at the first sensor temperature above the stage's threshold: when it
    // ended at one that only one stage's threshold lies below, that was the stage.
    const int sensor = test.preheat.lastSensor;
    if (test.readings.isEmpty() || sensor < 0)
        return found;
    for (const PanelStage &s : stages) {
        if (s.switchAbove >= sensor)
            continue;
        if (found.stage != 0)
            return InferredStage();
        found.stage = s.temperature;
    }
    return found;
}

QString unknownStageText(const TestRecord &test)
{
    return test.stageConflict ? QStringLiteral("unknown (conflicting control steps)")
                              : QStringLiteral("unknown");
}
