#include "stageinference.h"

#include "controltemperature.h"
#include "liftlimits.h"
#include "pid.h"
#include "stages.h"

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

// Between the two stages' temperatures the fans-only stage steps the lift up, the banded
// PID stage down. Votes for the lower stage minus votes for the upper one.
constexpr const PanelStage &lower = panelStages[0];
constexpr const PanelStage &upper = panelStages[1];
static_assert(lower.law == StageLaw::FansOnly && upper.law == StageLaw::BandedPid,
              "the lift's direction tells these two laws apart");

int liftVotes(const TestRecord &test)
{
    int votes = 0;
    bool known = false;
    int position = 0;
    for (const Reading &r : test.readings) {
        if (r.liftPosition.isEmpty())
            continue;
        const int after = r.liftPosition.toInt();
        const double t = controlTemperature(r.temps);
        if (known && t >= lower.temperature && t <= upper.temperature)
            votes += stepDirection(position, after);
        known = true;
        position = after;
    }
    return votes;
}

// The log writes a duty with six significant digits.
bool sameDuty(double logged, double curve)
{
    return std::abs(logged - curve) <= 1e-4 * std::max(1.0, std::abs(curve));
}

bool fitsLaw(StageLaw law, double heater, double fan, double t)
{
    const PID curves;
    switch (law) {
    case StageLaw::FansOnly:
        return heater == 0 && sameDuty(fan, curves.calculateFanDuty1(t));
    case StageLaw::BandedPid:
        return heater != 0 || sameDuty(fan, curves.calculateFanDuty(t));
    }
    return false;
}

} // namespace

int stageOfStep(const Reading &reading)
{
    const double t = controlTemperature(reading.temps);
    bool heaterOk = false, fanOk = false;
    const double heater = reading.heaterDuty.toDouble(&heaterOk);
    const double fan = reading.fanDuty.toDouble(&fanOk);
    if (!heaterOk || !fanOk || std::isnan(t))
        return 0;
    int stage = 0;
    for (const PanelStage &s : panelStages) {
        if (!fitsLaw(s.law, heater, fan, t))
            continue;
        if (stage != 0)
            return 0;
        stage = s.temperature;
    }
    return stage;
}

InferredStage inferStage(const TestRecord &test)
{
    QHash<int, int> steps;
    int deciding = 0;
    for (const Reading &r : test.readings) {
        if (const int stage = stageOfStep(r)) {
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
    if (const int votes = liftVotes(test)) {
        found.stage = votes > 0 ? lower.temperature : upper.temperature;
        return found;
    }
    // The pre-heat ends at the first sensor temperature above the stage's threshold: when it
    // ended at one that only one stage's threshold lies below, that was the stage.
    const int sensor = test.preheat.lastSensor;
    if (test.readings.isEmpty() || sensor < 0)
        return found;
    for (const PanelStage &s : panelStages) {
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
