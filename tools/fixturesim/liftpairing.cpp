/*
 * Turns lift frames into moves in two stages: one frame is decoded into drive and direction, then
 * an X is joined with the Y that follows it. The only state between frames is the direction of the
 * waiting X. A Y uses it up even when the directions disagree, so a leftover X cannot pair with a
 * later Y.
 */
#include "liftpairing.h"

#include "cpldframe.h"

const char *liftDirectionName(LiftDirection direction)
{
    return direction == LiftDirection::Down ? "down" : "up";
}

std::optional<LiftCommand> decodeLiftFrame(const QByteArray &frame)
{
    if (frame.size() != cpld::kLiftLength)
        return std::nullopt;
    const QByteArray tail = cpld::liftFrameTail();
    if (frame.mid(cpld::kLiftTailOffset, tail.size()) != tail)
        return std::nullopt;

    const int selector = static_cast<quint8>(frame.at(cpld::kSelectorOffset));
    const int bit = static_cast<quint8>(frame.at(cpld::kLiftDirectionOffset));
    if (selector > 1 || bit > 1)
        return std::nullopt;

    const LiftDrive drive = selector == 0 ? LiftDrive::X : LiftDrive::Y;
    // Selector 1 with bit 0 is therefore Y down, and selector 0 with bit 0 is X up.
    const int downBit = drive == LiftDrive::X ? 1 : 0;
    return LiftCommand{drive, bit == downBit ? LiftDirection::Down : LiftDirection::Up};
}

LiftPairing::Result LiftPairing::accept(const LiftCommand &command)
{
    if (command.drive == LiftDrive::X) {
        // Must be read before the assignment below, which fills m_pendingX in either case.
        const bool stale = m_pendingX.has_value();
        m_pendingX = command.direction;
        return {stale ? Outcome::XReplacedStale : Outcome::XStored, command.direction};
    }

    if (!m_pendingX)
        return {Outcome::YWithoutX, command.direction};
    const LiftDirection xDirection = *m_pendingX;
    m_pendingX.reset();
    if (xDirection != command.direction)
        return {Outcome::DirectionMismatch, command.direction};
    return {Outcome::Step, command.direction};
}

bool LiftPairing::abandonPendingX()
{
    const bool had = m_pendingX.has_value();
    m_pendingX.reset();
    return had;
}
