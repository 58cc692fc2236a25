// The panel's worker with its own board and console on pseudo-terminals: it loads the lift
// position, takes one reading of the 70 °C stage that steps the lift (up above 70 °C, down
// below) and saves it, as the panel does, then ends. Copied into an installed program folder
// and run as an operator, it saves through that folder's motor.ini. Its log is the worker's,
// on standard error.
//   positionstep up|down
#include "fixturerig.h"
#include "stages.h"
#include "wirebytes.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2 || (std::strcmp(argv[1], "up") != 0 && std::strcmp(argv[1], "down") != 0)) {
        std::fprintf(stderr, "usage: positionstep up|down\n");
        return 2;
    }
    const bool up = std::strcmp(argv[1], "up") == 0;
    FixtureRig rig;
    if (!rig.beginRegulation(rowOfStage(70)) || !rig.answer(wire::allChannels(up ? 73 : 60))) {
        std::fprintf(stderr, "positionstep: no reading taken\n");
        return 1;
    }
    const QByteArray seen =
        rig.cpld.readExactly(wire::liftPairLength + wire::controlFrameLength, 5000);
    if (!seen.startsWith(up ? wire::liftUpPair : wire::liftDownPair)) {
        std::fprintf(stderr, "positionstep: the board got no step\n");
        return 1;
    }
    return 0;
}
