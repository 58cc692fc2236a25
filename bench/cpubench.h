#pragma once

#include <QStringList>

class ResultTable;

namespace CpuBench {
// The program's CPU over `seconds` of the regulation phase: the real window, offscreen, with
// its worker in the port thread, against a far end started as `player` (a program and its
// arguments) that prints its device paths as "bmc: PATH" and "cpld: PATH".
void regulation(ResultTable &table, int seconds, const QStringList &player,
                const QString &playerName);
} // namespace CpuBench
