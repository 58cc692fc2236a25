/*
 * Plays the board's end of the link: it takes the panel's bytes, applies valid frames to the
 * thermal model and answers requests with temperature frames through the output signal. receive
 * passes bytes to the parser, handleFrame sends each accepted frame to its handler, and whatever
 * is refused is logged and counted under its reason. followPlantTime switches the configured
 * faults on as the model's time advances, and the handlers then consult those flags. The lift
 * position is held both here and in the model, and the two must change together.
 */
#include "boardside.h"

#include "cpldframe.h"
#include "simlog.h"
#include "thermalmodel.h"

#include <QStringList>
#include <QTimer>

namespace {

constexpr int kMaxGarbageBytes = 12;

// Equal duties are shortened: 30,30,30 gives "all 30 %", while 30,30,40 is listed in full. The
// count must be at least 1, because first() needs an element.
QString dutyList(const QByteArray &frame, int offset, int count)
{
    QStringList duties;
    for (int i = 0; i < count; ++i)
        duties.append(QString::number(static_cast<quint8>(frame.at(offset + i))));
    if (duties.count(duties.first()) == count)
        return QStringLiteral("all %1 %").arg(duties.first());
    return duties.join(QLatin1Char(',')) + QStringLiteral(" %");
}

// Asks the model, not the last frame, so a heater stuck at a duty above 0 counts as on.
bool allHeatersOff(const ThermalModel &model)
{
    for (int i = 0; i < cpld::kHeaterCount; ++i) {
        if (model.heaterDuty(i) != 0)
            return false;
    }
    return true;
}

} // namespace

// Ignored frames and skipped bytes are not rejections and stay out. A new rejection counter has to
// be added to this sum by hand.
qint64 BoardSide::Counters::rejectedTotal() const
{
    return rejectedUnknownCommand + rejectedBadLength + rejectedBadCrc + rejectedBadHead +
           rejectedBadPayload + rejectedYWithoutX + rejectedXWithoutY + rejectedDirectionMismatch;
}

// The start position is clamped to the lift's range before the model receives it. The timer is
// only set up here; followPlantTime starts it. One seed drives both the corrupted checksums and
// the garbage, so their sequence can be repeated.
BoardSide::BoardSide(ThermalModel *model, const Settings &settings, QObject *parent)
    : QObject(parent), m_model(model), m_settings(settings),
      m_liftPosition(qBound(0, settings.liftPosition, ThermalModel::kLiftTop)),
      m_random(settings.seed), m_reportTimer(new QTimer(this))
{
    m_clock.start();
    m_reportTimer->setTimerType(Qt::PreciseTimer);
    connect(m_reportTimer, &QTimer::timeout, this, [this] {
        ++m_counters.temperatureFramesUnasked;
        sendTemperatureFrame();
    });
    m_model->setLiftPosition(m_liftPosition);
}

// Has to be called again as plant time advances, since each fault is noticed only here.
void BoardSide::followPlantTime()
{
    const PlantFaults &faults = m_settings.faults;
    const double now = m_model->plantSeconds();
    // Returns true only on the call that switches the fault on. With a start at 120 s, a call at
    // 119 does nothing, one at 121 logs and notes 121 as the onset, and later calls return false.
    const auto begins = [&](bool *on, double from, const char *what) {
        if (*on || now < from)
            return false;
        *on = true;
        qCInfo(lcCpld, "%s from t=%.0f s", what, now);
        if (m_settings.onset)
            m_settings.onset->note(now);
        return true;
    };
    begins(&m_sensorStuck, faults.sensorStuckFromSeconds, "sensor stuck");
    begins(&m_sensorOffset, faults.sensorOffsetFromSeconds, "sensor offset");
    begins(&m_ignoring, faults.ignoreFramesFromSeconds, "control and lift frames ignored");
    // The running timer itself remembers that this fault has begun; the local flag is only a copy.
    // m_answering is tested first, because stopAnswering leaves the timer idle and the next call
    // would otherwise start it again.
    bool reporting = m_reportTimer->isActive();
    if (m_answering && begins(&reporting, faults.reportFromSeconds, "unasked temperature frames"))
        m_reportTimer->start(faults.reportEveryMs);
    for (auto stuck = faults.stuckHeaters.cbegin(); stuck != faults.stuckHeaters.cend(); ++stuck) {
        bool on = m_stuckHeatersOn.contains(stuck.key());
        // The set remembers which heaters are stuck. The duty is forced at once, without waiting
        // for the next control frame.
        if (begins(&on, stuck.value().fromSeconds, "a heater stuck")) {
            m_stuckHeatersOn.insert(stuck.key());
            applyStuckHeaters();
        }
    }
}

// Has to run after every write of heater duties from a frame, which would otherwise free the stuck
// heaters.
void BoardSide::applyStuckHeaters()
{
    for (const int heater : m_stuckHeatersOn)
        m_model->setHeaterDuty(heater, int(m_settings.faults.stuckHeaters.value(heater).value));
}

bool BoardSide::ignoresFrames() const
{
    return m_ignoring;
}

// A stuck sensor outranks an offset one. The offset reading stops at 0: 20 °C with an offset of
// -30 is reported as 0.
double BoardSide::reportedSensor() const
{
    if (m_sensorStuck)
        return m_settings.faults.sensorStuckCelsius;
    const double offset = m_sensorOffset ? m_settings.faults.sensorOffsetCelsius : 0.0;
    return qMax(0.0, m_model->sensorTemperature() + offset);
}

// Every usable control frame counts, also one a deaf board drops.
void BoardSide::noteCommanded(const QByteArray &frame)
{
    bool on = false;
    for (int i = 0; i < cpld::kHeaterCount; ++i)
        on = on || frame.at(cpld::kHeaterOffset + i) != 0;
    // Only the change from on to off sets the time, so further all-zero frames do not move it: off
    // at 100 s and again at 101 s stays 100.
    if (m_commandedOn && !on)
        m_commandedOffAtS = m_model->plantSeconds();
    m_commandedOn = on;
}

// Goes by what the panel commanded, in plant seconds; -1 means that no fault has begun or that
// heat is still commanded. With an onset at 100 s, heaters commanded off at 130 give 30, and those
// already off at 90 give 0.
double BoardSide::heatersOffAfterFault() const
{
    if (!m_settings.onset || !m_settings.onset->began() || m_commandedOn)
        return -1.0;
    return qMax(0.0, m_commandedOffAtS - m_settings.onset->seconds());
}

// Goes by the duties in the model and by m_clock, which runs from construction, so it cannot be
// compared with plant seconds.
double BoardSide::heatersOffSince() const
{
    return allHeatersOff(*m_model) ? m_heatersOffSinceMs / 1000.0 : -1.0;
}

// Only the replies stop: requests are still counted, and control and lift frames still take
// effect.
void BoardSide::stopAnswering()
{
    m_answering = false;
    m_reportTimer->stop();
}

void BoardSide::receive(const QByteArray &bytes)
{
    for (const ParsedFrame &parsed : m_parser.feed(bytes)) {
        if (parsed.accepted)
            handleFrame(parsed.bytes);
        else
            rejectFault(parsed);
    }
    // The parser keeps a running total, so the difference is what this call added: a total of 7
    // with 5 already counted logs 2.
    const qint64 skipped = m_parser.skippedBytes() - m_counters.garbageBytesSkipped;
    if (skipped > 0) {
        qCInfo(lcCpld, "skipped %lld bytes outside frames", static_cast<long long>(skipped));
        m_counters.garbageBytesSkipped = m_parser.skippedBytes();
    }
}

void BoardSide::handleFrame(const QByteArray &frame)
{
    const quint8 cmd1 = static_cast<quint8>(frame.at(cpld::kCmd1Offset));
    // The X and Y frames of a lift step must follow each other with no accepted frame of another
    // kind between them. A pending X is given up here and logged without bytes, since the frame at
    // hand is not the one at fault.
    if (cmd1 != cpld::Lift && m_liftPairing.abandonPendingX())
        reject("lift-x-without-y", {}, m_counters.rejectedXWithoutY);

    switch (cmd1) {
    case cpld::Request:
        ++m_counters.requestFrames;
        if (m_counters.requestFrames == 1)
            qCInfo(lcCpld, "first request frame, answering with temperature frames");
        qCDebug(lcCpld, "request frame");
        if (m_answering)
            sendTemperatureFrame();
        break;
    case cpld::Control:
        applyControl(frame);
        break;
    case cpld::Lift:
        handleLift(frame);
        break;
    }
}

// The counter comes in by reference so that logging and counting cannot drift apart. Empty bytes
// leave the hex dump out.
void BoardSide::reject(const char *reason, const QByteArray &bytes, qint64 &counter)
{
    ++counter;
    if (bytes.isEmpty())
        qCWarning(lcCpld, "rejected frame (%s)", reason);
    else
        qCWarning(lcCpld, "rejected frame (%s): %s", reason, bytes.toHex(' ').constData());
}

void BoardSide::rejectFault(const ParsedFrame &parsed)
{
    switch (parsed.fault) {
    case FrameFault::UnknownCommand:
        reject(frameFaultName(parsed.fault), parsed.bytes, m_counters.rejectedUnknownCommand);
        break;
    case FrameFault::BadLength:
        reject(frameFaultName(parsed.fault), parsed.bytes, m_counters.rejectedBadLength);
        break;
    case FrameFault::BadCrc:
        reject(frameFaultName(parsed.fault), parsed.bytes, m_counters.rejectedBadCrc);
        break;
    case FrameFault::BadHead:
        reject(frameFaultName(parsed.fault), parsed.bytes, m_counters.rejectedBadHead);
        break;
    }
}

void BoardSide::applyControl(const QByteArray &frame)
{
    // One slice covers heaters and fans, which relies on the fan bytes following the heater bytes
    // directly. The whole frame is checked before any duty is set, so a rejected frame changes
    // nothing.
    const QByteArray duties = frame.mid(cpld::kHeaterOffset, cpld::kHeaterCount + cpld::kFanCount);
    for (const char duty : duties) {
        // Without the cast, a byte of 0xFF would be -1 where char is signed, and would pass the
        // limit.
        if (static_cast<quint8>(duty) > cpld::kMaxDuty) {
            reject("bad-payload", frame, m_counters.rejectedBadPayload);
            return;
        }
    }
    if (frame.mid(cpld::kReservedOffset, cpld::kReservedLength) !=
        QByteArray(cpld::kReservedLength, '\0')) {
        reject("bad-payload", frame, m_counters.rejectedBadPayload);
        return;
    }

    // An ignored frame counts here and again as ignored. noteCommanded has to precede the early
    // return, or commands to a deaf board would be lost.
    ++m_counters.controlFrames;
    noteCommanded(frame);
    if (ignoresFrames()) {
        ++m_counters.controlFramesIgnored;
        qCDebug(lcCpld, "control frame ignored");
        return;
    }
    // Read before the loop overwrites the duties; afterwards the change from on to off could no
    // longer be seen.
    const bool wereOff = allHeatersOff(*m_model);
    bool changed = false;
    for (int i = 0; i < cpld::kHeaterCount; ++i) {
        const int duty = static_cast<quint8>(frame.at(cpld::kHeaterOffset + i));
        changed |= duty != m_model->heaterDuty(i);
        m_model->setHeaterDuty(i, duty);
    }
    for (int i = 0; i < cpld::kFanCount; ++i) {
        const int duty = static_cast<quint8>(frame.at(cpld::kFanOffset + i));
        changed |= duty != m_model->fanDuty(i);
        m_model->setFanDuty(i, duty);
    }
    // Comes before the check for all heaters off, so that a heater stuck on keeps the off time
    // from being set.
    applyStuckHeaters();
    if (!wereOff && allHeatersOff(*m_model))
        m_heatersOffSinceMs = m_clock.elapsed();
    // These are the duties the frame asked for, which can differ from those of a stuck heater in
    // the model.
    const QString heaters = dutyList(frame, cpld::kHeaterOffset, cpld::kHeaterCount);
    const QString fans = dutyList(frame, cpld::kFanOffset, cpld::kFanCount);
    if (changed)
        qCInfo(lcCpld, "duties: heaters %s, fans %s", qPrintable(heaters), qPrintable(fans));
    else
        qCDebug(lcCpld, "control frame, duties unchanged");
}

void BoardSide::handleLift(const QByteArray &frame)
{
    const std::optional<LiftCommand> command = decodeLiftFrame(frame);
    if (!command) {
        reject("bad-payload", frame, m_counters.rejectedBadPayload);
        return;
    }
    ++m_counters.liftFrames;
    if (ignoresFrames()) {
        ++m_counters.liftFramesIgnored;
        qCDebug(lcCpld, "lift frame ignored");
        return;
    }
    // An ignored lift frame never gets this far and so leaves the pairing as it was.
    const LiftPairing::Result result = m_liftPairing.accept(*command);
    switch (result.outcome) {
    case LiftPairing::Outcome::XStored:
        qCDebug(lcCpld, "lift X frame (%s)", liftDirectionName(result.direction));
        break;
    case LiftPairing::Outcome::XReplacedStale:
        // The rejection concerns the earlier X, whose Y never came, so the bytes of the current
        // frame are not logged.
        reject("lift-x-without-y", {}, m_counters.rejectedXWithoutY);
        break;
    case LiftPairing::Outcome::YWithoutX:
        reject("lift-y-without-x", frame, m_counters.rejectedYWithoutX);
        break;
    case LiftPairing::Outcome::DirectionMismatch:
        reject("lift-direction-mismatch", frame, m_counters.rejectedDirectionMismatch);
        break;
    case LiftPairing::Outcome::Step:
        stepLift(result.direction);
        break;
    }
}

void BoardSide::stepLift(LiftDirection direction)
{
    const int target = m_liftPosition + (direction == LiftDirection::Up ? 1 : -1);
    // Positions run from 0 to kLiftTop inclusive. A Down at 0 aims for -1, so it is counted as
    // blocked and neither position changes.
    if (target < 0 || target > ThermalModel::kLiftTop) {
        ++m_counters.liftStepsBlocked;
        qCInfo(lcCpld, "lift %s refused: already at position %d", liftDirectionName(direction),
               m_liftPosition);
        return;
    }
    ++(direction == LiftDirection::Up ? m_counters.liftStepsUp : m_counters.liftStepsDown);
    m_liftPosition = target;
    m_model->setLiftPosition(target);
    qCInfo(lcCpld, "lift %s to position %d", liftDirectionName(direction), target);
}

void BoardSide::sendTemperatureFrame()
{
    QByteArray frame = cpld::buildTemperatureFrame(reportedSensor(), m_liftPosition);
    // The rate is tested first, so a rate of 0 draws no random number and leaves the sequence for
    // the garbage untouched.
    if (m_settings.badCrcRate > 0.0 && m_random.generateDouble() < m_settings.badCrcRate) {
        // Inverting all eight bits guarantees a different byte: 0x3A becomes 0xC5.
        frame[frame.size() - 2] = static_cast<char>(frame.at(frame.size() - 2) ^ 0xFF);
        ++m_counters.temperatureFramesCorrupted;
    } else {
        ++m_counters.temperatureFramesValid;
    }

    QByteArray bytes;
    if (m_settings.garbage) {
        // The upper bound is exclusive, hence the + 1: between 1 and 12 bytes. They can take any
        // value, including ones that occur in real frames.
        const int count = m_random.bounded(1, kMaxGarbageBytes + 1);
        for (int i = 0; i < count; ++i)
            bytes.append(static_cast<char>(m_random.bounded(256)));
        m_counters.garbageBytesSent += count;
    }
    emit output(bytes + frame);
}
