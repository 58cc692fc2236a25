#pragma once

#include <cstdio>

class BoardSide;
class FaultOnset;
class ConsoleSide;
class PtyLink;
class ThermalModel;

struct SimSummaryParts
{
    const BoardSide *board;
    const ConsoleSide *console;
    const ThermalModel *model;
    const PtyLink *bmcLink;
    const PtyLink *cpldLink;
    const FaultOnset *onset;
    double wallSeconds;
};

// Machine-readable counters, one "summary: key=value" line each, for scripts
// and end-to-end tests.
void printSummary(std::FILE *out, const SimSummaryParts &parts);
