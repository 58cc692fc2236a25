/*
 * Turns one test's record, figures, verdict, criteria and provenance into a single indented JSON
 * document. summaryJson() assembles it: small converters turn absent values into JSON null, and a
 * helper for each larger section builds its nested object or array. Nothing is measured or judged
 * here; the only arithmetic turns shares into percentages. One Moments object, made from the
 * test's clock zone, is passed to the helpers that write times, so they all use the same offset.
 * The helpers keep no state between calls.
 */
#include "summaryjson.h"

#include "channels.h"
#include "durationtext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {

// Already a QJsonValue, so it can stand opposite another QJsonValue in the ?: expressions below.
const QJsonValue null(QJsonValue::Null);

// NaN is how the figures say there was nothing to measure. JSON has no NaN, so it becomes null;
// zero is a real figure and stays 0.
QJsonValue number(double v)
{
    return std::isnan(v) ? null : QJsonValue(v);
}

// Takes a share of 0…1: 0.75 is written as 75. A NaN share is still NaN after the multiplication,
// so number() makes it null.
QJsonValue percent(double share)
{
    return number(100 * share);
}

// An empty string becomes null, so a reader can tell an absent text with one test. Strings that do
// not pass through here are written as they stand, even when empty.
QJsonValue text(const QString &s)
{
    return s.isEmpty() ? null : QJsonValue(s);
}

// Every moment as ISO 8601 with the offset of the clock the log was kept on.
class Moments
{
public:
    // Copies the offset, so the object holds no reference to the record.
    explicit Moments(const TestRecord &test) : m_offsetS(test.zone.offsetS) {}
    QJsonValue operator()(qint64 wallMs) const
    {
        // A negative wall time stands for none; 0 still counts as a moment.
        return wallMs < 0 ? null : QJsonValue(isoMomentText(wallMs, m_offsetS));
    }
    QJsonValue operator()(const QDateTime &local) const
    {
        return local.isValid() ? QJsonValue(isoMomentText(local, m_offsetS)) : null;
    }
    // A moment and its time_s: {"time": …, "time_s": …}; null without either.
    QJsonValue at(qint64 wallMs, double atS) const
    {
        // One of the two is enough for an object: wallMs -1 with atS 12.5 gives a null time and a
        // time_s of 12.5.
        if (wallMs < 0 && std::isnan(atS))
            return null;
        return QJsonObject{{"time", (*this)(wallMs)}, {"time_s", number(atS)}};
    }

private:
    int m_offsetS;
};

// The two _pct limits go in without percent(), since Criteria holds them as percentages already;
// percent() would multiply them by 100 again.
QJsonObject limitsObject(const Criteria &c)
{
    return QJsonObject{{"band_c", c.band},
                       {"control_share_pct", c.controlShare},
                       {"channel_band_c", c.channelBand},
                       {"channel_share_pct", c.channelShare},
                       {"max_gap_s", c.maxGap},
                       {"max_above_c", c.maxAbove},
                       {"min_dwell_min", c.minDwell},
                       {"heaters_off", c.heatersOff}};
}

// Keeps the order of the verdict's criteria. judged and held are written as separate flags, so a
// criterion that could not be judged stays distinct from one that was judged and failed.
QJsonArray verdictArray(const Verdict &verdict)
{
    QJsonArray a;
    for (const CriterionResult &c : verdict.criteria)
        a << QJsonObject{{"key", c.key},       {"title", c.title},   {"limit", c.limit},
                         {"figure", c.figure}, {"judged", c.judged}, {"held", c.held}};
    return a;
}

// One index serves three arrays, so panelChannels must list the channels in the same order as the
// figures and have at least recordChannelCount entries.
QJsonArray channelArray(const RegulationFigures &f)
{
    QJsonArray a;
    for (int c = 0; c < recordChannelCount; ++c) {
        const ChannelBandFigures &band = f.channelBand[c];
        const ChannelFigures &all = f.channels[c];
        // Two sets of figures share each object: the share, in_band_s, mean_c and max_c come from
        // the band figures, taken over the regulation readings alone, while the _all_ keys and the
        // missing count come from the channel's overall figures. mean_c and mean_all_c can
        // therefore differ.
        a << QJsonObject{{"channel", QString::fromLatin1(panelChannels[c].name)},
                         {"share_in_band_pct", percent(band.share)},
                         {"in_band_s", number(band.seconds)},
                         {"mean_c", number(band.mean)},
                         {"max_c", number(band.max)},
                         {"min_all_c", number(all.min)},
                         {"mean_all_c", number(all.mean)},
                         {"max_all_c", number(all.max)},
                         {"stddev_all_c", number(all.stddev)},
                         {"readings_without_value", all.missing}};
    }
    return a;
}

// The words returned are values in the JSON layout, so changing one changes what reading programs
// see. The last case breaks out to the final return, which leaves no path without a value; having
// no default lets a compiler warn when a new enumerator is not handled.
const char *placeName(GapPlace place)
{
    switch (place) {
    case GapPlace::BeforeFirstReading:
        return "before_first_reading";
    case GapPlace::AfterLastReading:
        return "after_last_reading";
    case GapPlace::BetweenReadings:
        break;
    }
    return "between_readings";
}

// Serves both the list of gaps and the single longest pause, so the two have the same shape for a
// reader.
QJsonObject gapObject(const ReadingGap &gap, const Moments &moment)
{
    return QJsonObject{{"start", moment(gap.startWallMs)},
                       {"start_s", gap.startS},
                       {"seconds", gap.seconds},
                       {"place", placeName(gap.place)},
                       {"link_events", QJsonArray::fromStringList(gap.linkEvents)}};
}

QJsonArray gapArray(const TestRecord &test, const Moments &moment)
{
    QJsonArray a;
    for (const ReadingGap &gap : test.gaps)
        a << gapObject(gap, moment);
    return a;
}

// Built like placeName(): a new kind needs its own case, or it would be written as safety_trip.
const char *eventKindName(TestEventKind kind)
{
    switch (kind) {
    case TestEventKind::StartRequest:
        return "start_request";
    case TestEventKind::RegulationStart:
        return "regulation_start";
    case TestEventKind::Link:
        return "link";
    case TestEventKind::Console:
        return "console";
    case TestEventKind::Feedback:
        return "feedback";
    case TestEventKind::SafeStop:
        return "safe_stop";
    case TestEventKind::NotSent:
        return "not_sent";
    case TestEventKind::SafetyTrip:
        break;
    }
    return "safety_trip";
}

// Events stay in the order the record holds them. One without a clock is still listed, with null
// for the time it lacks.
QJsonArray eventArray(const TestRecord &test, const Moments &moment)
{
    QJsonArray a;
    for (const TestEvent &e : test.events)
        a << QJsonObject{{"kind", eventKindName(e.kind)},
                         {"time", moment(e.wallMs)},
                         {"time_s", number(e.atS)},
                         {"text", e.text}};
    return a;
}

QJsonObject linkObject(const TestRecord &test)
{
    const LinkFigures &l = test.links;
    return QJsonObject{{"bmc_opened", l.bmcOpened},    {"bmc_open_failed", l.bmcOpenFailed},
                       {"cpld_opened", l.cpldOpened},  {"cpld_open_failed", l.cpldOpenFailed},
                       {"bmc_hang_ups", l.bmcHangUps}, {"cpld_hang_ups", l.cpldHangUps}};
}

// The cause is settled in order: a safety trip is named first, even in pre-heat, and otherwise the
// phase decides. A trip during pre-heat thus gives the cause safety_trip with in_preheat true.
QJsonArray heatersOffArray(const TestRecord &test, const Moments &moment)
{
    QJsonArray periods;
    for (const HeatersOffPeriod &p : test.heatersOff)
        periods << QJsonObject{{"start", moment(p.startWallMs)},
                               {"start_s", number(p.startS)},
                               {"seconds", number(p.seconds)},
                               {"in_preheat", p.inPreheat},
                               {"ended", p.ended},
                               {"cause", p.cause == HeatersOffCause::SafetyTrip ? "safety_trip"
                                         : p.inPreheat ? "no_board_temperature"
                                                       : "no_reading"}};
    return periods;
}

// The reading count comes from the regulation figures, the rest from the record's own pre-heat
// figures.
QJsonObject preheatObject(const TestRecord &test, const RegulationFigures &f)
{
    const PreheatFigures &p = test.preheat;
    // A negative sensor value stands for none and becomes null; 0 °C is kept as a value.
    const auto sensor = [](int v) {
        return v < 0 ? null : QJsonValue(v);
    };
    return QJsonObject{{"ticks", p.ticks},
                       {"first_sensor_c", sensor(p.firstSensor)},
                       {"last_sensor_c", sensor(p.lastSensor)},
                       {"crc_errors", p.crcErrors},
                       {"seconds", number(p.seconds)},
                       {"readings", f.preheatReadings}};
}

const char *endName(TestEnd end)
{
    switch (end) {
    case TestEnd::NextStartRequest:
        return "next_start_request";
    case TestEnd::PanelClosed:
        return "panel_closed";
    case TestEnd::LogEnded:
        break;
    }
    return "log_ended";
}

QJsonObject zoneObject(const ClockZone &zone)
{
    return QJsonObject{
        {"recorded", zone.recorded}, {"offset", offsetText(zone.offsetS)}, {"name", zone.name}};
}

// Keeps three outcomes apart: null when nothing about the board was recorded, an object of nulls
// with the reason in none_because when it was recorded as none, and otherwise the identity, in
// which an empty field is null on its own.
QJsonValue boardValue(const BoardIdentity &board)
{
    if (!board.recorded)
        return null;
    if (board.none)
        return QJsonObject{
            {"serial", null}, {"part", null}, {"product", null}, {"none_because", board.why}};
    return QJsonObject{{"serial", text(board.serial)},
                       {"part", text(board.part)},
                       {"product", text(board.product)},
                       {"none_because", null}};
}

// Ties the summary to its source: the log's hash and size come from the provenance, the line and
// byte range of this test from the record. The raw digest is written as hex text, since JSON has
// no type for bytes.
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
                       {"made", isoMadeText(p.made)},
                       {"made_zone", madeZone()},
                       {"criteria_file", p.criteriaSource}};
}

} // namespace

// The figures and the verdict must have been taken from this test with these criteria, since they
// are combined as given.
QByteArray summaryJson(const TestRecord &test, const RegulationFigures &f, const Verdict &verdict,
                       const Criteria &criteria, const Provenance &provenance,
                       const RecordIdentity &identity)
{
    const Moments moment(test);
    const TestDurations &d = f.durations;
    // longestOutsideOnceIn holds either seconds or a count of readings, and this flag tells which.
    // It picks the key that gets the figure: a run of 12 readings gives
    // longest_outside_once_in_readings 12 and longest_outside_once_in_s null, so a count is not
    // read as a time.
    const bool inReadings = f.longestOutsideInReadings;
    QJsonObject durations{
        {"from_start_request", d.fromStartRequest},
        {"preheat_s", number(d.preheat)},
        {"to_band_s", number(d.toBand)},
        {"regulation_s", number(d.regulation)},
        {"regulation_unmeasured_s", number(d.regulationUnmeasured)},
        {"regulation_to_end_s", number(d.regulationToEnd)},
        {"overshoot_c", number(d.overshoot)},
        {"longest_outside_once_in_s", inReadings ? null : number(d.longestOutsideOnceIn)},
        {"longest_outside_once_in_readings", inReadings ? number(d.longestOutsideOnceIn) : null}};
    // The seconds are NaN when no pause could be timed; longest_gap is then null as a whole, not
    // an object filled with default values.
    const bool paused = !std::isnan(f.longestPause.seconds);
    // QJsonObject keeps its keys sorted, so the order of this list does not set the order in the
    // output. A stage of 0 stands for unknown and a channel index below 0 for none, which is why
    // the index is tested before it is used on an array. regulation_start takes its moment from
    // the end of pre-heat, so it needs pre-heat ticks as well as regulation readings.
    const QJsonObject record{
        {"schema_version", summarySchemaVersion},
        {"record_id", provenance.recordId},
        {"test", test.number},
        {"tests_in_log", test.testsInLog},
        {"verdict", verdictText(verdict)},
        {"incomplete_because", text(verdict.incompleteWhy)},
        {"failed", QJsonArray::fromStringList(verdict.failed())},
        {"criteria", verdictArray(verdict)},
        {"limits", limitsObject(criteria)},
        {"stage_c", test.stage == 0 ? null : QJsonValue(test.stage)},
        {"stage_inferred", test.stageInferred},
        {"panel_version", text(test.panelVersion)},
        {"clock_zone", zoneObject(test.zone)},
        {"first_time", moment(test.firstTime)},
        {"last_time", moment(test.lastTime)},
        {"start_request",
         test.startRequested ? moment.at(test.startRequestWallMs, test.startRequestS) : null},
        {"regulation_start", test.preheat.ticks > 0 && f.regulationReadings > 0
                                 ? moment.at(test.preheat.endWallMs, test.preheat.endS)
                                 : null},
        {"end", QJsonObject{{"time", moment(test.endWallMs)},
                            {"time_s", number(test.endS)},
                            {"by", endName(test.end)}}},
        {"boot_clock", test.bootClock},
        {"unit", text(identity.unit)},
        {"board", boardValue(test.board)},
        {"operator", identity.operatorName},
        {"fixture", identity.fixture},
        {"readings", f.readings},
        {"regulation_readings", f.regulationReadings},
        {"control_mean_c", number(f.controlMean)},
        {"control_share_in_band_pct", percent(f.shareWithinBand)},
        {"worst_channel",
         f.worstChannel < 0 ? null
                            : QJsonValue(QString::fromLatin1(panelChannels[f.worstChannel].name))},
        {"worst_channel_share_pct",
         f.worstChannel < 0 ? null : percent(f.channelBand[f.worstChannel].share)},
        {"highest_c", number(f.highestValue)},
        {"highest_channel", f.highestChannel < 0 ? null
                                                 : QJsonValue(QString::fromLatin1(
                                                       panelChannels[f.highestChannel].name))},
        {"longest_gap", paused ? QJsonValue(gapObject(f.longestPause, moment)) : null},
        {"durations", durations},
        {"preheat", preheatObject(test, f)},
        {"channels", channelArray(f)},
        {"gaps", gapArray(test, moment)},
        {"events", eventArray(test, moment)},
        {"links", linkObject(test)},
        {"heaters_off", heatersOffArray(test, moment)},
        {"position_save_failures", test.links.positionSaveFailures},
        {"lines_not_recognised", test.unrecognisedLines},
        {"notes", QJsonArray::fromStringList(test.notes)},
        {"provenance", provenanceObject(test, provenance)}};
    // The bytes are UTF-8, as toJson() writes them.
    return QJsonDocument(record).toJson(QJsonDocument::Indented);
}
