/*
 * Writes one test's verdict, figures and provenance as a single JSON object for other programs.
 * summaryJson builds the top level and takes the nested parts from the helpers, which compute
 * nothing new beyond turning shares into percentages. Figures that may be missing go through
 * number, percent or moment, which write null, so a reader can tell "unknown" from 0. The key
 * names are what other programs depend on, so renaming one breaks its readers even though this
 * code still builds.
 */
#include "summaryjson.h"

#include "channels.h"
#include "durationtext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {

// JSON has no NaN, so an unknown figure becomes null.
QJsonValue number(double v)
{
    return std::isnan(v) ? QJsonValue(QJsonValue::Null) : QJsonValue(v);
}

// Shares are held as 0 to 1 and written as 0 to 100: 0.985 becomes 98.5. NaN stays NaN when
// multiplied and ends as null.
QJsonValue percent(double share)
{
    return number(100 * share);
}

// A negative time marks a moment without a wall clock; the others are written as the same text the
// summary tables use.
QJsonValue moment(qint64 wallMs)
{
    return wallMs < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(momentText(wallMs));
}

// Walks the table of criterion keys and reads each limit through its member pointer, so a key
// added to that table appears here without a change.
QJsonObject criteriaObject(const Criteria &criteria)
{
    QJsonObject o;
    for (const CriterionKey &key : criterionKeys())
        o.insert(QString::fromLatin1(key.name), criteria.*key.field);
    return o;
}

// An array, so the criteria keep the verdict's order. held has to be read together with judged: it
// has no meaning for a criterion that was not judged.
QJsonArray verdictArray(const Verdict &verdict)
{
    QJsonArray a;
    for (const CriterionResult &c : verdict.criteria)
        a << QJsonObject{{"key", c.key},       {"title", c.title},   {"limit", c.limit},
                         {"figure", c.figure}, {"judged", c.judged}, {"held", c.held}};
    return a;
}

// Holds two sets of figures for each channel. The plain mean and max cover the regulation
// readings, while the keys ending in _all, like the count of readings without a value, cover the
// whole test. The two maxima can therefore differ.
QJsonArray channelArray(const RegulationFigures &f)
{
    QJsonArray a;
    for (int c = 0; c < recordChannelCount; ++c) {
        const ChannelBandFigures &band = f.channelBand[c];
        const ChannelFigures &all = f.channels[c];
        a << QJsonObject{{"channel", QString::fromLatin1(panelChannels[c].name)},
                         {"share_in_band", percent(band.share)},
                         {"seconds_in_band", number(band.seconds)},
                         {"mean", number(band.mean)},
                         {"max", number(band.max)},
                         {"min_all", number(all.min)},
                         {"mean_all", number(all.mean)},
                         {"max_all", number(all.max)},
                         {"stddev_all", number(all.stddev)},
                         {"readings_without_value", all.missing}};
    }
    return a;
}

QJsonArray gapArray(const TestRecord &test)
{
    QJsonArray a;
    for (const ReadingGap &gap : test.gaps)
        a << QJsonObject{{"start", moment(gap.startWallMs)},
                         {"start_s", gap.startS},
                         {"seconds", gap.seconds},
                         {"link_events", QJsonArray::fromStringList(gap.linkEvents)}};
    return a;
}

// Counts are written as they are, since 0 is a real result for them. The times of a heaters-off
// period may be unknown and go through moment or number.
QJsonObject eventObject(const TestRecord &test)
{
    const LinkFigures &l = test.links;
    QJsonArray heatersOff;
    for (const HeatersOffPeriod &p : test.heatersOff)
        heatersOff << QJsonObject{{"start", moment(p.startWallMs)},
                                  {"start_s", number(p.startS)},
                                  {"seconds", number(p.seconds)},
                                  {"in_preheat", p.inPreheat},
                                  {"ended", p.ended}};
    return QJsonObject{{"bmc_opened", l.bmcOpened},
                       {"bmc_open_failed", l.bmcOpenFailed},
                       {"cpld_opened", l.cpldOpened},
                       {"cpld_open_failed", l.cpldOpenFailed},
                       {"bmc_hang_ups", l.bmcHangUps},
                       {"cpld_hang_ups", l.cpldHangUps},
                       {"position_save_failures", l.positionSaveFailures},
                       {"heaters_off", heatersOff},
                       {"lines_not_recognised", test.unrecognisedLines},
                       {"notes", QJsonArray::fromStringList(test.notes)}};
}

// Ties the summary to its input: the log's hash and size identify the file, and the line and byte
// positions identify the test's part of it. The hash is raw bytes and is written as hex, because a
// JSON string cannot carry arbitrary bytes.
QJsonObject provenanceObject(const TestRecord &test, const Provenance &p)
{
    return QJsonObject{{"log", test.logPath},
                       {"log_sha256", QString::fromLatin1(p.log.sha256.toHex())},
                       {"log_bytes", p.log.bytes},
                       {"log_gzip", p.log.compressed},
                       {"first_line", test.span.firstLine},
                       {"last_line", test.span.lastLine},
                       {"first_byte", test.span.firstByte},
                       {"end_byte", test.span.endByte},
                       {"tool", "fixturereport"},
                       {"tool_version", p.toolVersion},
                       {"made", madeText(p.made)},
                       {"criteria_file", p.criteriaSource}};
}

} // namespace

QByteArray summaryJson(const TestRecord &test, const RegulationFigures &f, const Verdict &verdict,
                       const Criteria &criteria, const Provenance &provenance,
                       const RecordIdentity &identity)
{
    const TestDurations &d = f.durations;
    // The unit of longest_outside_once_in is seconds or readings, and longest_outside_in_readings
    // tells which, so the two keys belong together.
    const QJsonObject durations{{"from_start_request", d.fromStartRequest},
                                {"preheat_s", number(d.preheat)},
                                {"to_band_s", number(d.toBand)},
                                {"regulation_s", number(d.regulation)},
                                {"overshoot_c", number(d.overshoot)},
                                {"longest_outside_once_in", number(d.longestOutsideOnceIn)},
                                {"longest_outside_in_readings", f.longestOutsideInReadings}};
    // The trailing underscore keeps this name apart from the parameter test, which the entries
    // read. QJsonObject sorts its keys, so the order of the entries here does not decide their
    // order in the output.
    const QJsonObject test_{
        {"test", test.number},
        {"tests_in_log", test.testsInLog},
        {"verdict", verdictText(verdict)},
        {"failed", QJsonArray::fromStringList(verdict.failed())},
        {"criteria", verdictArray(verdict)},
        {"limits", criteriaObject(criteria)},
        {"stage", test.stage == 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(test.stage)},
        {"stage_inferred", test.stageInferred},
        {"panel_version", test.panelVersion},
        {"first_time", test.firstTime.isValid()
                           ? QJsonValue(test.firstTime.toString(Qt::ISODateWithMs))
                           : QJsonValue(QJsonValue::Null)},
        {"last_time", test.lastTime.isValid()
                          ? QJsonValue(test.lastTime.toString(Qt::ISODateWithMs))
                          : QJsonValue(QJsonValue::Null)},
        {"boot_clock", test.bootClock},
        {"unit", identity.unit},
        {"operator", identity.operatorName},
        {"fixture", identity.fixture},
        {"readings", f.readings},
        {"regulation_readings", f.regulationReadings},
        {"control_mean", number(f.controlMean)},
        {"control_share_in_band", percent(f.shareWithinBand)},
        {"worst_channel",
         f.worstChannel < 0 ? QJsonValue(QJsonValue::Null)
                            : QJsonValue(QString::fromLatin1(panelChannels[f.worstChannel].name))},
        {"durations", durations},
        {"channels", channelArray(f)},
        {"gaps", gapArray(test)},
        {"events", eventObject(test)},
        {"provenance", provenanceObject(test, provenance)}};
    return QJsonDocument(test_).toJson(QJsonDocument::Indented);
}
