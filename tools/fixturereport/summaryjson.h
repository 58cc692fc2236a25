#pragma once

#include "criteria.h"
#include "provenance.h"
#include "summary.h"
#include "testrecord.h"
#include "verdict.h"

#include <QByteArray>

// summary.json: one test's verdict, its criteria with limits and figures, durations, channels,
// gaps, events and provenance, for other programs to read. Numbers in °C, seconds and %; null
// where the log cannot give a figure. Its keys are listed in the tool's README.
QByteArray summaryJson(const TestRecord &test, const RegulationFigures &figures,
                       const Verdict &verdict, const Criteria &criteria,
                       const Provenance &provenance, const RecordIdentity &identity);
