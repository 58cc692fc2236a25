#pragma once

#include "criteria.h"
#include "provenance.h"
#include "summary.h"
#include "testrecord.h"
#include "verdict.h"

#include <QByteArray>

// The version of summary.json's layout, docs/summary.schema.json's: a tool that reads it
// checks this first. 2: units in the keys, every moment ISO 8601 with its offset, the record's
// id, the test's start request, regulation's start and end, its events, pre-heat and board.
inline constexpr int summarySchemaVersion = 2;

// summary.json: one test's verdict, its criteria with limits and figures, durations, channels,
// gaps, events and provenance, for other programs to read. Numbers in °C, seconds and %; null
// where the log cannot give a figure. Its keys are listed in the tool's README.
QByteArray summaryJson(const TestRecord &test, const RegulationFigures &figures,
                       const Verdict &verdict, const Criteria &criteria,
                       const Provenance &provenance, const RecordIdentity &identity);
