#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The limits of the heater checks. Each has its default here and its key in limits.ini; the
// table in safetylimits.cpp is the one list of them, which the file, its log lines and the
// package's limits.ini are made from.
struct SafetyLimits
{
    // Any channel or the board's sensor at or above this is too hot (a memory module's limit).
    double maxTemperatureC = 95;
    // A control channel below this reads no plausible ambient: its sensor has failed.
    double minTemperatureC = 10;
    // A control channel may change by rateSlackC (whole-degree readings and their noise) plus
    // maxRateCPerS for every second since its last reading; the plant at full power heats by
    // 0.25 °C a second.
    double maxRateCPerS = 5;
    double rateSlackC = 3;
    // From this heater duty on the heaters heat hard.
    double hardDutyPercent = 50;
    // Heating hard, the control temperature (in pre-heat also the board's sensor) rises by at
    // least gainMinC within gainPeriodMs.
    double gainMinC = 2;
    qint64 gainPeriodMs = 60000;
    // Once regulation has reached its stage, a control temperature more than hysteresisC under
    // it for hysteresisPeriodMs while heating hard all along. At full power the plant closes
    // the gap from ambient in under three minutes.
    double hysteresisC = 8;
    qint64 hysteresisPeriodMs = 300000;
    // A pre-heat longer than this does not heat the board.
    qint64 preheatLimitMs = 30 * 60 * 1000;
    // Replies that stay byte for byte the same this long are no readings: a live plant's
    // readings carry noise.
    qint64 stalePeriodMs = 30000;
    // A control channel (or the board's sensor) whose value has not changed at all for
    // stuckPeriodMs while the mean of the other control channels (for the board's sensor: the
    // control temperature) moved by at least stuckFollowC since it last changed. A live
    // plant's channels carry noise and move together; a sensor stuck at a plausible value
    // would otherwise be caught only at the maximum.
    qint64 stuckPeriodMs = 60000;
    double stuckFollowC = 5;
};

// The limits as a file gave them, and what the panel logs about them.
struct LoadedLimits
{
    SafetyLimits limits;
    // The file read, empty when none was.
    QString path;
    // One line per file refused and per bad or unknown entry, then the limits in force.
    QStringList logLines;
};

// The files the panel reads its limits from, the first one present that it may trust: the
// one beside the executable (in the package's program folder, which is root's), then the
// package's conffile.
QStringList limitsFileCandidates(const QString &applicationDir);
LoadedLimits loadSafetyLimits(const QStringList &candidates);
// The panel's limits, read once per process from the candidates beside the running program:
// the program logs their lines at start, and every worker heats by them.
const LoadedLimits &panelSafetyLimits();
// The text of a limits.ini with every default, each with its meaning.
QString defaultLimitsText();
// "safety limits (<from>): max-temperature 95 °C, ...", the limits in force.
QString limitsLine(const SafetyLimits &limits, const QString &from);
