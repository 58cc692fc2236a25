#pragma once

#include "fixturefault.h"

#include <QString>
#include <QVector>

// The labels of the two connect buttons, which a line tells the operator to press again.
struct ConnectButtons
{
    QString bmc;
    QString cpld;
};

// A raised fault's line on the banner: what happened and what to do.
QString faultLine(const FixtureFault &fault, const ConnectButtons &buttons);

// A fault that stops the heating or loses the feedback (red, with what to do), or a condition
// the test goes on through (amber, with what it means).
enum class FaultSeverity { Stop, Notice };
FaultSeverity faultSeverity(const FixtureFault &fault);

// Where a kind goes on the banner, 0 at the top: a fault before the ones it causes, and the
// faults that stop the test before those that only slow it or hide a reading.
int faultRank(FixtureFault::Kind kind);

// A reading's off-chart fault: raised, with its channels off the chart and their values, when
// it has any; cleared otherwise.
FixtureFault offChartFault(const QVector<double> &values);
