#include "fixturerig.h"

#include "bmcconsole.h"
#include "cpldframes.h"

#include <QTest>

void letBytesArrive(int ms)
{
    QTest::qWait(ms);
}

bool FixtureRig::openBmc()
{
    worker.openBMCSerial(bmc.path());
    if (!bmc.readUntil(bmc::sttyLine(), 3000).contains(bmc::sttyLine()))
        return false;
    bmc.write("\r\n" + bmc::prompt());
    letBytesArrive();
    return true;
}

bool FixtureRig::enterRegulation(int stage)
{
    worker.onStartTest(stage);
    cpld.write(cpld::temperatureFrame(stage == 0 ? 40 : 70));
    return bmc.readUntil(bmc::pollLine(), 3000).contains(bmc::pollLine());
}

void FixtureRig::answer(const QVector<int> &channelBytes)
{
    bmc.write(bmc::replyText(channelBytes));
    letBytesArrive();
    bmc.write(bmc::prompt());
}
