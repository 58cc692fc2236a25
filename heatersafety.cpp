/*
 * Judges from the temperatures and heater duty it is given whether heating still behaves
 * plausibly, and words a failed check for the log. A test runs from startTest through pre-heat to
 * startRegulation, and the phase decides which checks apply. reading, boardTemperature and tick
 * return the trip they cause; after that all three return nothing until startTest clears it. The
 * gain and target checks rest on the duty last passed to heaterDuty. No clock is read here: every
 * duration is a difference of nowMs arguments, so they must all come from one clock.
 */
#include "heatersafety.h"

#include "channels.h"
#include "controltemperature.h"
#include "logtexts.h"

namespace {

QString degrees(double celsius)
{
    // One decimal appears only when there is a fraction: 45.0 gives "45 °C", 45.37 gives "45.4
    // °C".
    return QString::number(celsius, 'f', std::floor(celsius) == celsius ? 0 : 1) +
           QStringLiteral(" °C");
}

QString wholeSeconds(double seconds)
{
    return QString::number(seconds, 'f', 0) + QStringLiteral(" s");
}

} // namespace

QString stuckFollowed(const SafetyTrip &trip)
{
    return trip.source == SafetyTrip::boardSensor ? QStringLiteral("the control temperature")
                                                  : QStringLiteral("the others");
}

QString checkName(SafetyTrip::Check check)
{
    // Several checks share a name, so only the text from tripSeen tells them apart in the log. The
    // switch has no default, which lets a compiler warn when a new check is left out.
    switch (check) {
    case SafetyTrip::OverTemperature:
        return QStringLiteral("over-temperature");
    case SafetyTrip::BelowMinimum:
    case SafetyTrip::TooFast:
        return QStringLiteral("implausible reading");
    case SafetyTrip::NoHeatingGain:
    case SafetyTrip::FarUnderTarget:
    case SafetyTrip::PreheatTooLong:
        return QStringLiteral("heating without effect");
    case SafetyTrip::StuckSensor:
        return QStringLiteral("stuck sensor");
    }
    return QString();
}

QString sourceName(int source)
{
    // The range test guards the table index, since boardSensor and controlTemperature are
    // negative.
    if (source >= 0 && source < panelChannelCount)
        return QLatin1String(panelChannels[source].name);
    if (source == SafetyTrip::boardSensor)
        return QStringLiteral("board sensor");
    return QStringLiteral("control temperature");
}

QString tripSeen(const SafetyTrip &trip)
{
    const QString source = sourceName(trip.source);
    switch (trip.check) {
    case SafetyTrip::OverTemperature:
        return QString("%1 %2 at or above the maximum %3")
            .arg(source, degrees(trip.value), degrees(trip.reference));
    case SafetyTrip::BelowMinimum:
        return QString("%1 %2 under the minimum %3")
            .arg(source, degrees(trip.value), degrees(trip.reference));
    case SafetyTrip::TooFast:
        // Here the reference is the channel's previous value, as in "CPU0_CHA 80 °C after 40 °C
        // 1.0 s before".
        return QString("%1 %2 after %3 %4 s before")
            .arg(source, degrees(trip.value), degrees(trip.reference),
                 QString::number(trip.seconds, 'f', 1));
    case SafetyTrip::NoHeatingGain:
        return QString("%1 %2 after %3 of heating hard from %4")
            .arg(source, degrees(trip.value), wholeSeconds(trip.seconds), degrees(trip.reference));
    case SafetyTrip::FarUnderTarget:
        return QString("%1 %2 for %3 under the stage's %4 while heating hard")
            .arg(source, degrees(trip.value), wholeSeconds(trip.seconds), degrees(trip.reference));
    case SafetyTrip::PreheatTooLong:
        // The value is NaN if the board sensor gave nothing since the test started.
        return QString("pre-heat for %1, board sensor %2")
            .arg(wholeSeconds(trip.seconds), std::isnan(trip.value)
                                                 ? QStringLiteral("without a reading")
                                                 : degrees(trip.value));
    case SafetyTrip::StuckSensor:
        return QString("%1 stuck at %2 for %3 while %4 moved %5")
            .arg(source, degrees(trip.value), wholeSeconds(trip.seconds), stuckFollowed(trip),
                 degrees(trip.reference));
    }
    return QString();
}

QString tripLogLine(const SafetyTrip &trip)
{
    // The fuzz harness matches the start and the end of this line literally, so a change of
    // wording must be made there too.
    return QString("%1%2: %3: heaters off until the next start")
        .arg(logtext::safetyTrip, checkName(trip.check), tripSeen(trip));
}

HeaterSafety::HeaterSafety(const SafetyLimits &limits) : m_limits(limits)
{
    // Fills the per-channel arrays, which have no initialisers of their own. The phase goes back
    // to None afterwards, so nothing is judged before a real start.
    startTest(std::nan(""), 0);
    m_phase = Phase::None;
}

void HeaterSafety::startTest(double stageC, qint64 nowMs)
{
    m_phase = Phase::Preheat;
    m_stageC = stageC;
    m_preheatSinceMs = nowMs;
    for (int i = 0; i < controlChannelCount; ++i) {
        m_last[i] = std::nan("");
        m_lastMs[i] = nowMs;
    }
    m_controlGain = GainWatch();
    m_sensorGain = GainWatch();
    m_stageReached = false;
    m_farUnder = false;
    m_lastSensorC = std::nan("");
    for (StuckWatch &watch : m_stuck)
        watch = StuckWatch();
    m_sensorStuck = StuckWatch();
    m_lastControlC = std::nan("");
    m_trip.reset();
}

void HeaterSafety::startRegulation(qint64)
{
    // Without a test the phase stays None, so this call alone cannot switch the checks on.
    if (m_phase == Phase::Preheat)
        m_phase = Phase::Regulation;
    // The board's sensor ends the pre-heat; from now on the channels tell the heating.
    m_sensorGain = GainWatch();
}

void HeaterSafety::heaterDuty(double duty, qint64)
{
    m_duty = duty;
}

HeaterSafety::Reply HeaterSafety::reply(const QByteArray &bytes, qint64 nowMs)
{
    // The first non-empty reply always differs from the empty initial one and counts as fresh.
    // With a period of 10000 ms, the same bytes are Fresh at 9999 ms, StaleBegins on the first
    // call from 10000 ms on, then Stale until they change.
    if (bytes != m_lastReply) {
        m_lastReply = bytes;
        m_replySinceMs = nowMs;
        m_stale = false;
        return Reply::Fresh;
    }
    if (nowMs - m_replySinceMs < m_limits.stalePeriodMs)
        return Reply::Fresh;
    const bool began = !m_stale;
    m_stale = true;
    return began ? Reply::StaleBegins : Reply::Stale;
}

std::optional<SafetyTrip> HeaterSafety::latch(const SafetyTrip &trip)
{
    // Callers test m_trip before they judge anything, so the first trip is kept and not
    // overwritten by a later one.
    m_trip = trip;
    return trip;
}

std::optional<SafetyTrip> HeaterSafety::reading(const QVector<double> &temps, qint64 nowMs)
{
    if (m_phase == Phase::None || m_trip || temps.size() < panelChannelCount)
        return std::nullopt;
    for (int i = 0; i < panelChannelCount; ++i) {
        // All 24 channels are checked here, the later loops only the control channels. A NaN
        // compares false and passes.
        if (temps[i] >= m_limits.maxTemperatureC)
            return latch({SafetyTrip::OverTemperature, i, temps[i], m_limits.maxTemperatureC, 0});
    }
    for (int i = 0; i < controlChannelCount; ++i) {
        const double t = temps[i];
        if (std::isnan(t))
            continue;
        if (t < m_limits.minTemperatureC)
            return latch({SafetyTrip::BelowMinimum, i, t, m_limits.minTemperatureC, 0});
        const double seconds = (nowMs - m_lastMs[i]) / 1000.0;
        // The allowance grows with the time since this channel's last value, so a gap of NaN
        // readings widens it. With a slack of 5 °C and a rate of 2 °C/s, 1.5 s allow a change of 8
        // °C.
        const double allowed = m_limits.rateSlackC + m_limits.maxRateCPerS * seconds;
        if (!std::isnan(m_last[i]) && std::abs(t - m_last[i]) > allowed)
            return latch({SafetyTrip::TooFast, i, t, m_last[i], seconds});
        m_last[i] = t;
        m_lastMs[i] = nowMs;
    }
    for (int i = 0; i < controlChannelCount; ++i) {
        QVector<double> others = temps.mid(0, controlChannelCount);
        // The channel is blanked in the copy so that its own value does not count in what it is
        // compared with.
        others[i] = std::nan("");
        if (const auto trip =
                watchStuck(m_stuck[i], i, temps[i], controlTemperature(others), nowMs))
            return trip;
    }
    const double control = controlTemperature(temps);
    if (std::isnan(control))
        return std::nullopt;
    m_lastControlC = control;
    if (const auto trip = watchGain(m_controlGain, SafetyTrip::controlTemperature, control, nowMs))
        return trip;
    if (const auto trip = watchTarget(control, nowMs))
        return trip;
    return tick(nowMs);
}

std::optional<SafetyTrip> HeaterSafety::boardTemperature(double celsius, qint64 nowMs)
{
    if (m_phase == Phase::None || m_trip)
        return std::nullopt;
    if (celsius >= m_limits.maxTemperatureC)
        return latch({SafetyTrip::OverTemperature, SafetyTrip::boardSensor, celsius,
                      m_limits.maxTemperatureC, 0});
    // Before the first control temperature of a test m_lastControlC is NaN, and watchStuck then
    // waits for one.
    if (const auto trip =
            watchStuck(m_sensorStuck, SafetyTrip::boardSensor, celsius, m_lastControlC, nowMs))
        return trip;
    if (m_phase == Phase::Preheat) {
        if (const auto trip = watchGain(m_sensorGain, SafetyTrip::boardSensor, celsius, nowMs))
            return trip;
    }
    m_lastSensorC = celsius;
    return tick(nowMs);
}

std::optional<SafetyTrip> HeaterSafety::tick(qint64 nowMs)
{
    // The limit is only noticed when a call comes in, so the logged duration can exceed it.
    if (m_phase != Phase::Preheat || m_trip)
        return std::nullopt;
    const qint64 lasted = nowMs - m_preheatSinceMs;
    if (lasted < m_limits.preheatLimitMs)
        return std::nullopt;
    return latch({SafetyTrip::PreheatTooLong, SafetyTrip::boardSensor, m_lastSensorC,
                  m_limits.preheatLimitMs / 1000.0, lasted / 1000.0});
}

std::optional<SafetyTrip> HeaterSafety::watchGain(GainWatch &watch, int source, double celsius,
                                                  qint64 nowMs)
{
    if (!heatingHard()) {
        watch.armed = false;
        return std::nullopt;
    }
    // Each sufficient gain starts a new period from the higher value: with gainMinC 2, a reference
    // of 30 moves to 32 once 32 is read. A falling temperature does not lower the reference.
    if (!watch.armed || celsius >= watch.reference + m_limits.gainMinC) {
        watch.armed = true;
        watch.sinceMs = nowMs;
        watch.reference = celsius;
        return std::nullopt;
    }
    const qint64 watched = nowMs - watch.sinceMs;
    if (watched < m_limits.gainPeriodMs)
        return std::nullopt;
    return latch({SafetyTrip::NoHeatingGain, source, celsius, watch.reference, watched / 1000.0});
}

std::optional<SafetyTrip> HeaterSafety::watchTarget(double control, qint64 nowMs)
{
    if (m_phase != Phase::Regulation || std::isnan(m_stageC))
        return std::nullopt;
    // Stays set until the next startTest, so the first climb to the stage is not taken for a drop
    // below it.
    if (control >= m_stageC)
        m_stageReached = true;
    const bool farUnder =
        m_stageReached && heatingHard() && control < m_stageC - m_limits.hysteresisC;
    // One reading back within the hysteresis, or a duty below the hard limit, restarts the timing.
    if (!farUnder) {
        m_farUnder = false;
        return std::nullopt;
    }
    if (!m_farUnder) {
        m_farUnder = true;
        m_farUnderSinceMs = nowMs;
        return std::nullopt;
    }
    const qint64 lasted = nowMs - m_farUnderSinceMs;
    if (lasted < m_limits.hysteresisPeriodMs)
        return std::nullopt;
    return latch({SafetyTrip::FarUnderTarget, SafetyTrip::controlTemperature, control, m_stageC,
                  lasted / 1000.0});
}

std::optional<SafetyTrip> HeaterSafety::watchStuck(StuckWatch &watch, int source, double celsius,
                                                   double followed, qint64 nowMs)
{
    if (std::isnan(celsius)) {
        watch = StuckWatch();
        return std::nullopt;
    }
    // A new watch holds NaN, which differs from everything, so the first value lands here too.
    if (celsius != watch.value) {
        watch.value = celsius;
        watch.sinceMs = nowMs;
        watch.followed = followed;
        return std::nullopt;
    }
    // What it follows had no value when it last changed: it is measured from its first one.
    if (std::isnan(watch.followed)) {
        watch.followed = followed;
        return std::nullopt;
    }
    const qint64 lasted = nowMs - watch.sinceMs;
    const double moved = std::abs(followed - watch.followed);
    // The NaN test is needed because a NaN distance is not less than the limit and would trip. The
    // distance is net: 42 to 60 and back to 43 counts as 1.
    if (std::isnan(followed) || lasted < m_limits.stuckPeriodMs || moved < m_limits.stuckFollowC)
        return std::nullopt;
    return latch({SafetyTrip::StuckSensor, source, celsius, moved, lasted / 1000.0});
}
