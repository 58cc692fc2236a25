/*
 * Holds the figures of one test against the criteria and words each result for a reader. judgeTest
 * appends one CriterionResult after another in a fixed order, each with its limit, its figure and
 * whether it held, and only then derives the outcome from the whole list. The helpers before it
 * word the figures with the decimals that the comparison needs. A share or time that the log could
 * not give arrives as NaN, an unknown stage as 0, and the figure then says why it is missing.
 */
#include "verdict.h"

#include "channels.h"
#include "durationtext.h"

#include <cmath>

namespace {

// A share held against a limit in %: the figure is counted readings, the limit a file's number.
bool reaches(double share, double percent)
{
    // The 1e-9 absorbs floating-point error, so that a share of 0.95 holds against 95 % even if
    // the product lands a hair below it. NaN never reaches a limit, not even 0.
    return !std::isnan(share) && 100 * share + 1e-9 >= percent;
}

// A share against its limit in %, with the decimals the comparison needs: 94.96 % against 95 %
// is "94.96 %", never "95.0 %".
QString percentText(double share, double limit)
{
    return QString::number(100 * share, 'f', comparedDecimals(100 * share, limit, 1)) + " %";
}

// "1.5 s from 2026-12-20 09:00:12.000", "(to the test's end)" for the tail.
QString pauseText(const TestRecord &test, const ReadingGap &pause, double limit)
{
    // The start is left out when the log gave no wall clock for it. A pause between two readings
    // gets no closing words, since its length and start already place it.
    QString text = comparedDuration(pause.seconds, limit);
    if (pause.startWallMs >= 0)
        text += " from " + momentText(pause.startWallMs);
    if (pause.place == GapPlace::AfterLastReading)
        text += test.end == TestEnd::NextStartRequest ? " to the next start request"
                                                      : " to the test's end";
    else if (pause.place == GapPlace::BeforeFirstReading)
        text += " to the first reading";
    return text;
}

// The channel indexes the table directly, so callers must rule out -1 (no channel) first.
QString channelName(int channel)
{
    return QString::fromLatin1(panelChannels[channel].name);
}

// Names the first reason that applies: without a reading, neither the stage nor the timestamps
// matter.
QString unknown(const TestRecord &test, const RegulationFigures &f)
{
    if (f.regulationReadings == 0)
        return QStringLiteral("– (no reading)");
    return test.stage == 0 ? QStringLiteral("– (stage unknown)")
                           : QStringLiteral("– (no timestamps)");
}

} // namespace

// A criterion that is shown but not judged counts as held, so its key never appears here.
QStringList Verdict::failed() const
{
    QStringList keys;
    for (const CriterionResult &c : criteria)
        if (!c.held)
            keys << c.key;
    return keys;
}

QString verdictText(const Verdict &verdict)
{
    switch (verdict.outcome) {
    case Outcome::Fail:
        return QStringLiteral("FAIL");
    case Outcome::Incomplete:
        return QStringLiteral("INCOMPLETE");
    case Outcome::Pass:
        break;
    }
    return QStringLiteral("PASS");
}

Verdict judgeTest(const TestRecord &test, const RegulationFigures &f, const Criteria &c)
{
    Verdict v;
    const QString band = bandText(test, c.band);

    v.criteria << CriterionResult{"readings",   "Readings in regulation",
                                  "at least 1", QString::number(f.regulationReadings),
                                  true,         f.regulationReadings > 0};

    v.criteria << CriterionResult{"control_share",
                                  "Control temperature within " + band,
                                  QString("at least %1 %").arg(criteriaNumber(c.controlShare)),
                                  std::isnan(f.shareWithinBand)
                                      ? unknown(test, f)
                                      : percentText(f.shareWithinBand, c.controlShare),
                                  true,
                                  reaches(f.shareWithinBand, c.controlShare)};

    // A limit of 0 switches the judgement off, yet the lowest share is still shown. When judged, a
    // missing worst channel gives NaN, which does not hold.
    const bool channelsJudged = c.channelShare > 0;
    const double worst = f.worstChannel < 0 ? qQNaN() : f.channelBand[f.worstChannel].share;
    v.criteria << CriterionResult{
        "channel_share",
        "Every channel within " + bandText(test, f.channelHalfBand),
        channelsJudged ? QString("at least %1 %").arg(criteriaNumber(c.channelShare))
                       : QStringLiteral("not judged (0)"),
        f.worstChannel < 0
            ? unknown(test, f)
            : QString("lowest %1, %2")
                  .arg(percentText(worst, c.channelShare), channelName(f.worstChannel)),
        channelsJudged,
        !channelsJudged || reaches(worst, c.channelShare)};

    // One reading without a timestamp is enough to make the longest pause unknowable, and the
    // criterion then fails. The loop takes in pre-heat readings too.
    bool timed = !test.readings.isEmpty();
    for (const Reading &r : test.readings)
        timed = timed && !std::isnan(r.timeS);
    const ReadingGap &pause = f.longestPause;
    // With timestamps but no measured pause, seconds is NaN: the figure is "none" and the
    // criterion holds.
    const bool paused = timed && !std::isnan(pause.seconds);
    const bool gapHeld = timed && (!paused || pause.seconds <= c.maxGap + 1e-9);
    v.criteria << CriterionResult{
        "max_gap",
        "Longest time without a reading",
        QString("at most %1").arg(durationText(c.maxGap, c.maxGap < 60 ? 1 : 0)),
        !timed    ? unknown(test, f)
        : !paused ? QStringLiteral("none")
                  : pauseText(test, pause, c.maxGap),
        true,
        gapHeld};

    // The ceiling itself is already too hot: at stage 40 with 15 allowed above, 54.9 holds and 55
    // fails. At stage 0 the sum means nothing, so tooHot stays false there and the criterion fails
    // through its own stage check.
    const double ceiling = test.stage + c.maxAbove;
    const bool tooHot = test.stage != 0 && f.highestChannel >= 0 && f.highestValue >= ceiling;
    v.criteria << CriterionResult{
        "max_above",
        "Highest value of any channel",
        test.stage == 0 ? QString("below the stage + %1 °C").arg(criteriaNumber(c.maxAbove))
                        : QString("below %1 °C (%2 + %3)")
                              .arg(criteriaNumber(ceiling))
                              .arg(test.stage)
                              .arg(criteriaNumber(c.maxAbove)),
        f.highestChannel < 0
            ? QStringLiteral("– (no value)")
            : QString("%1 °C, %2")
                  .arg(criteriaNumber(f.highestValue), channelName(f.highestChannel)),
        true,
        test.stage != 0 && !tooHot};

    // The criterion is in minutes and the figures in seconds: a min_dwell of 30 requires 1800 s.
    const bool dwellJudged = c.minDwell > 0;
    const double dwell = f.durations.regulation;
    const double required = 60 * c.minDwell;
    QString dwellFigure = std::isnan(dwell) ? unknown(test, f)
                          : dwellJudged     ? comparedDuration(dwell, required)
                                            : durationText(dwell, 1);
    if (f.durations.regulationUnmeasured > 0)
        dwellFigure += QString(" (%1 without a reading left out)")
                           .arg(durationText(f.durations.regulationUnmeasured, 1));
    v.criteria << CriterionResult{"min_dwell",
                                  "Time in regulation",
                                  dwellJudged ? QString("at least %1").arg(durationText(required))
                                              : QStringLiteral("not judged (0)"),
                                  dwellFigure,
                                  dwellJudged,
                                  !dwellJudged || (!std::isnan(dwell) && dwell + 1e-9 >= required)};

    // Counts periods, whatever their length, and those in the pre-heat as well.
    const bool offHeld = test.heatersOff.size() <= c.heatersOff;
    v.criteria << CriterionResult{"heaters_off",
                                  "Periods with the heaters held off",
                                  QString("at most %1").arg(criteriaNumber(c.heatersOff)),
                                  QString::number(test.heatersOff.size()),
                                  true,
                                  offHeld};

    for (const CriterionResult &r : v.criteria)
        v.passed = v.passed && r.held;
    v.outcome = v.passed ? Outcome::Pass : Outcome::Fail;

    // A test that ended too soon to be judged is incomplete, unless it already failed in a way
    // that more time could not have mended.
    const double ranFor = f.durations.regulationToEnd;
    // This compares ranFor, not the dwell judged above. With 1800 s required, a test that ran 1900
    // s but has a dwell of 1700 s fails rather than being incomplete: it had the time.
    if (f.regulationReadings == 0)
        v.incompleteWhy = test.preheat.ticks > 0
                              ? QStringLiteral("The test ended in the pre-heat: no reading in "
                                               "regulation.")
                              : QStringLiteral("The test has no reading in regulation.");
    else if (dwellJudged && !std::isnan(ranFor) && ranFor + 1e-9 < required)
        v.incompleteWhy = QString("The test ended %1 into regulation, before the %2 it must "
                                  "dwell.")
                              .arg(comparedDuration(ranFor, required), durationText(required));
    // Shares and dwell can still rise as a test goes on, but a value that was too hot, a surplus
    // heaters-off period or an overlong pause stays in the record. The pause must have been
    // measured: gapHeld is also false when timestamps are missing, which proves no pause.
    const bool beyondMending = tooHot || !offHeld || (timed && paused && !gapHeld);
    // Clearing the reason otherwise keeps incompleteWhy empty for PASS and FAIL.
    if (!v.passed && !v.incompleteWhy.isEmpty() && !beyondMending)
        v.outcome = Outcome::Incomplete;
    else
        v.incompleteWhy.clear();
    return v;
}
