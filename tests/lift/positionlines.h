#pragma once

#include "logcapture.h"

#include <QRegularExpression>
#include <QStringList>

// The lift position lines of the panel's log: the loaded position and every step's result,
// each a bare number.
inline QStringList positionLines(const LogCapture &log)
{
    static const QRegularExpression bareNumber("^-?\\d+$");
    return log.lines().filter(bareNumber);
}
