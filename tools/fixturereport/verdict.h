#pragma once

#include "criteria.h"
#include "summary.h"
#include "testrecord.h"

#include <QString>
#include <QStringList>
#include <QVector>

// One criterion held against a test: what it asks, the figure the test reached, whether it held.
struct CriterionResult
{
    // The criteria file's key; "readings" for the reading that every test needs.
    QString key;
    QString title;
    QString limit;
    QString figure;
    // False for a criterion at 0 that is shown, not judged; it then holds.
    bool judged = true;
    bool held = true;
};

// PASS: judged, and every criterion held. FAIL: judged, and a criterion failed. INCOMPLETE: the
// test ended before it could be judged (no regulation reading, or regulation ended before
// min_dwell), and no criterion that more time could not mend had failed.
enum class Outcome { Pass, Fail, Incomplete };

struct Verdict
{
    Outcome outcome = Outcome::Pass;
    bool passed = true; // outcome == Pass
    // Why the test is incomplete, one sentence; empty unless INCOMPLETE.
    QString incompleteWhy;
    QVector<CriterionResult> criteria;
    // The keys of the criteria that did not hold, in order.
    QStringList failed() const;
};

// A test passes when it has a regulation reading and every criterion holds. A figure that the
// log cannot give (no stage, no timestamps) does not hold: the record cannot vouch for it.
Verdict judgeTest(const TestRecord &test, const RegulationFigures &figures,
                  const Criteria &criteria);

// "PASS", "FAIL" or "INCOMPLETE".
QString verdictText(const Verdict &verdict);
