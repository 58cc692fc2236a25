#pragma once

#include <QByteArray>

#include <optional>

enum class LiftDrive { X, Y };
enum class LiftDirection { Down, Up };

const char *liftDirectionName(LiftDirection direction);

struct LiftCommand
{
    LiftDrive drive;
    LiftDirection direction;
};

// Reads drive selector and direction from an accepted lift frame. The two
// drives are mounted mirrored, so the same movement has opposite direction
// bits: down is X=1, Y=0 and up is X=0, Y=1. Empty for a payload the board
// cannot act on.
std::optional<LiftCommand> decodeLiftFrame(const QByteArray &frame);

// One lift step needs both drives: the host sends the X frame, then the Y
// frame of the same movement. Only a complete pair moves the lift.
class LiftPairing
{
public:
    enum class Outcome {
        XStored,           // waiting for the matching Y
        XReplacedStale,    // a second X arrived; the first one never got its Y
        Step,              // pair complete, move in `direction`
        YWithoutX,         // Y with no X in front of it
        DirectionMismatch, // X and Y disagree; neither is acted on
    };

    struct Result
    {
        Outcome outcome;
        LiftDirection direction;
    };

    Result accept(const LiftCommand &command);

    // Another frame came between X and Y; returns true if an X was waiting.
    bool abandonPendingX();

private:
    std::optional<LiftDirection> m_pendingX;
};
