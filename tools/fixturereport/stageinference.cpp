#include "stageinference.h"

#include "controltemperature.h"
#include "liftlimits.h"
#include "pid.h"

#include <cmath>

namespace {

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
        const double t = controlTemperature(r.temps);
        if (known && t >= 40 && t <= 70)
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

// Votes for the 40 °C stage minus votes for the 70 °C stage.
int fanVotes(const TestRecord &test)
{
    const PID curves;
    int votes = 0;
    for (const Reading &r : test.readings) {
        const double t = controlTemperature(r.temps);
        if (r.fanDuty.isEmpty() || std::isnan(t))
            continue;
        const double fan = r.fanDuty.toDouble();
        votes += int(sameDuty(fan, curves.calculateFanDuty1(t))) -
                 int(sameDuty(fan, curves.calculateFanDuty(t)));
    }
    return votes;
}

} // namespace

int inferStage(const TestRecord &test)
{
    if (anyHeaterDuty(test))
        return 70;
    for (const int votes : {fanVotes(test), liftVotes(test)})
        if (votes != 0)
            return votes > 0 ? 40 : 70;
    const int sensor = test.preheat.lastSensor;
    if (!test.readings.isEmpty() && sensor >= 40 && sensor < 70)
        return 40;
    return 0;
}
