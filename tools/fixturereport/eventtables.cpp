/*
 * Builds two of the summary's tables from a finished test record, one row for each heaters-off
 * period or event, in the record's order. Both go through the same two helpers, so a missing
 * moment or time shows as a dash, and an empty list still gives a table with its header and a note
 * that says so.
 */
#include "eventtables.h"

#include "durationtext.h"

#include <cmath>

namespace {

QString momentOf(qint64 wallMs)
{
    // A negative wallMs marks a line without a timestamp.
    return wallMs < 0 ? QStringLiteral("–") : momentText(wallMs);
}

QString secondsOf(double s)
{
    return std::isnan(s) ? QStringLiteral("–") : QString::number(s, 'f', 3);
}

} // namespace

SummaryTable heatersOffTable(const TestRecord &test)
{
    SummaryTable table;
    table.title = "Heaters off";
    table.note = test.heatersOff.isEmpty()
                     ? QStringLiteral("The panel never held the heaters off for want of feedback.")
                     : QStringLiteral("Every period in which the panel held the heaters off for "
                                      "want of feedback or after a safety trip, from its line to "
                                      "the line that ended it (or the test's last line).");
    table.header = QStringList{"Start", "time_s", "Length", "Without"};
    for (const HeatersOffPeriod &p : test.heatersOff) {
        QString length = std::isnan(p.seconds) ? QStringLiteral("–") : durationText(p.seconds);
        // The period was still open at the test's last line, so its length is a lower bound.
        if (!p.ended)
            length += " (to the test's end)";
        // The safety trip is tested first; inPreheat decides the text only for the other causes.
        table.rows << QStringList{momentOf(p.startWallMs), secondsOf(p.startS), length,
                                  p.cause == HeatersOffCause::SafetyTrip
                                      ? QStringLiteral("a safety trip (off until the next start)")
                                  : p.inPreheat ? QStringLiteral("board temperature (pre-heat)")
                                                : QStringLiteral("BMC readings (regulation)")};
    }
    return table;
}

SummaryTable eventsTable(const TestRecord &test)
{
    SummaryTable table;
    table.title = "Events";
    table.note = test.events.isEmpty() ? QStringLiteral("No event.") : QString();
    table.header = QStringList{"Moment", "time_s", "Event"};
    for (const TestEvent &e : test.events)
        table.rows << QStringList{momentOf(e.wallMs), secondsOf(e.atS), e.text};
    return table;
}
