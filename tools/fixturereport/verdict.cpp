#include "verdict.h"

#include "channels.h"
#include "durationtext.h"

#include <cmath>

namespace {

// A share held against a limit in %: the figure is counted readings, the limit a file's number.
bool reaches(double share, double percent)
{
    return !std::isnan(share) && 100 * share + 1e-9 >= percent;
}

QString percentText(double share)
{
    return QString::number(100 * share, 'f', 1) + " %";
}

QString channelName(int channel)
{
    return QString::fromLatin1(panelChannels[channel].name);
}

QString unknown(const TestRecord &test, const RegulationFigures &f)
{
    if (f.regulationReadings == 0)
        return QStringLiteral("– (no reading)");
    return test.stage == 0 ? QStringLiteral("– (stage unknown)")
                           : QStringLiteral("– (no timestamps)");
}

} // namespace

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
                                  std::isnan(f.shareWithinBand) ? unknown(test, f)
                                                                : percentText(f.shareWithinBand),
                                  true,
                                  reaches(f.shareWithinBand, c.controlShare)};

    const bool channelsJudged = c.channelShare > 0;
    const double worst = f.worstChannel < 0 ? qQNaN() : f.channelBand[f.worstChannel].share;
    v.criteria << CriterionResult{
        "channel_share",
        "Every channel within " + band,
        channelsJudged ? QString("at least %1 %").arg(criteriaNumber(c.channelShare))
                       : QStringLiteral("not judged (0)"),
        f.worstChannel < 0
            ? unknown(test, f)
            : QString("lowest %1, %2").arg(percentText(worst), channelName(f.worstChannel)),
        channelsJudged,
        !channelsJudged || reaches(worst, c.channelShare)};

    bool timed = !test.readings.isEmpty();
    for (const Reading &r : test.readings)
        timed = timed && !std::isnan(r.timeS);
    const double gap = f.longestGap < 0 ? 0 : test.gaps[f.longestGap].seconds;
    v.criteria << CriterionResult{"max_gap",
                                  "Longest gap between readings",
                                  QString("at most %1").arg(durationText(c.maxGap)),
                                  !timed             ? unknown(test, f)
                                  : f.longestGap < 0 ? QStringLiteral("none over 2 s")
                                                     : durationText(gap),
                                  true,
                                  timed && gap <= c.maxGap};

    const double ceiling = test.stage + c.maxAbove;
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
        test.stage != 0 && (f.highestChannel < 0 || f.highestValue < ceiling)};

    const bool dwellJudged = c.minDwell > 0;
    const double dwell = f.durations.regulation;
    v.criteria << CriterionResult{
        "min_dwell",
        "Time in regulation",
        dwellJudged ? QString("at least %1").arg(durationText(60 * c.minDwell))
                    : QStringLiteral("not judged (0)"),
        std::isnan(dwell) ? unknown(test, f) : durationText(dwell),
        dwellJudged,
        !dwellJudged || (!std::isnan(dwell) && dwell + 1e-9 >= 60 * c.minDwell)};

    v.criteria << CriterionResult{"heaters_off",
                                  "Periods with the heaters held off",
                                  QString("at most %1").arg(criteriaNumber(c.heatersOff)),
                                  QString::number(test.heatersOff.size()),
                                  true,
                                  test.heatersOff.size() <= c.heatersOff};

    for (const CriterionResult &r : v.criteria)
        v.passed = v.passed && r.held;
    v.outcome = v.passed ? Outcome::Pass : Outcome::Fail;
    return v;
}
