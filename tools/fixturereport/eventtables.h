#pragma once

#include "summary.h"

// The summary's tables of what happened when: the heaters-off periods, and every event of the
// test (start requests, regulation's start, link events, the console, the panel's safe state,
// frames not sent) with its moment.
SummaryTable heatersOffTable(const TestRecord &test);
SummaryTable eventsTable(const TestRecord &test);
