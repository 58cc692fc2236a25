#include "logclock.h"

#include <cstdlib>

namespace {

constexpr qint64 largestStepMs = 2000;
// %{time boot} counts milliseconds in 32 bits: it starts again from 0 after 49.7 days.
constexpr qint64 bootWrapMs = qint64(1) << 32;

} // namespace

qint64 LogClock::advance(qint64 wallMs, qint64 bootMs, bool paced, Step *step)
{
    if (wallMs < 0)
        return -1;
    m_sawBoot = m_sawBoot || bootMs >= 0;
    if (m_elapsed < 0) {
        m_elapsed = 0;
    } else {
        const qint64 wallStep = wallMs - m_lastWall;
        qint64 bootStep = bootMs >= 0 && m_lastBoot >= 0 ? bootMs - m_lastBoot : -1;
        if (bootStep < -bootWrapMs / 2)
            bootStep += bootWrapMs;
        if (bootStep >= 0) {
            m_elapsed += bootStep;
            if (std::llabs(wallStep - bootStep) > largestStepMs)
                *step = Step{wallMs, wallStep - bootStep, true};
        } else if (wallStep < 0 || (paced && wallStep > largestStepMs)) {
            // Only a step beyond 2 s is worth a note; none is counted as time.
            if (std::llabs(wallStep) > largestStepMs)
                *step = Step{wallMs, wallStep, false};
        } else {
            m_elapsed += wallStep;
        }
    }
    m_lastWall = wallMs;
    m_lastBoot = bootMs;
    return m_elapsed;
}
