#include "stageinference.h"

#include "controltemperature.h"

namespace {

constexpr int lowestPosition = 0;
constexpr int highestPosition = 9;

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

bool anyHeaterDuty(const TestRecord &test)
{
    for (const Reading &r : test.readings)
        if (!r.heaterDuty.isEmpty() && r.heaterDuty.toDouble() != 0)
            return true;
    return false;
}

// Votes for the 40 °C stage minus votes for the 70 °C stage.
int liftVotes(const TestRecord &test)
{
    int votes = 0;
    bool known = false;
    int position = 0;
    for (const Reading &r : test.readings) {
        if (r.liftPosition.isEmpty())
            continue;
        const int after = r.liftPosition.toInt();
        const double t = controlTemperature(r);
        if (known && t >= 40 && t <= 70)
            votes += stepDirection(position, after);
        known = true;
        position = after;
    }
    return votes;
}

bool anyLowFanDuty(const TestRecord &test)
{
    for (const Reading &r : test.readings)
        if (!r.fanDuty.isEmpty() && r.fanDuty.toDouble() < 10)
            return true;
    return false;
}

} // namespace

int inferStage(const TestRecord &test)
{
    if (anyHeaterDuty(test))
        return 70;
    const int votes = liftVotes(test);
    if (votes != 0)
        return votes > 0 ? 40 : 70;
    if (anyLowFanDuty(test))
        return 40;
    const int sensor = test.preheat.lastSensor;
    if (!test.readings.isEmpty() && sensor >= 40 && sensor < 70)
        return 40;
    return 0;
}
