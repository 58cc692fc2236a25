/*
 * Turns a FixtureFault into what FaultBanner shows: faultLine() gives the text, faultSeverity()
 * the choice of colours and faultRank() the place among the other lines. offChartFault() works at
 * the other end and makes a fault out of a reading. The functions keep no state; the banner
 * compares the finished texts and severities to tell whether anything changed. Texts are looked up
 * in the translation context MainWindow, so a source text edited here loses its translation until
 * that is updated too.
 */
#include "faulttext.h"

#include "channels.h"
#include "chartrange.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// A kind's index is its rank: SafetyTripped has 0, ConsoleSlow 11. A new kind needs a place here,
// or faultRank() puts it below all of these.
constexpr FixtureFault::Kind bySeverity[] = {
    FixtureFault::SafetyTripped,      FixtureFault::BmcLinkLost,     FixtureFault::CpldLinkLost,
    FixtureFault::BmcOpenFailed,      FixtureFault::CpldOpenFailed,  FixtureFault::ConsoleLogin,
    FixtureFault::ConsoleSilent,      FixtureFault::NoRootPrompt,    FixtureFault::NoReading,
    FixtureFault::NoBoardTemperature, FixtureFault::ReadingOffChart, FixtureFault::ConsoleSlow,
};

// A line stays readable with a whole test's channels at 103 °C.
constexpr int namedChannelsAtMost = 3;

// Outages count in whole seconds; a reply's time in tenths.
QString wholeSeconds(double seconds)
{
    // Rounding also spares redraws: 10.2 and 10.4 both give 10, so the line stays the same and
    // FaultBanner::setFault() reports no change.
    return QString::number(seconds, 'f', 0);
}

QString degrees(double celsius)
{
    // A whole value goes without a decimal, 103 as "103"; others are rounded to one, 84.37 as
    // "84.4".
    return QString::number(celsius, 'f', std::floor(celsius) == celsius ? 0 : 1);
}

// Whether the frame that turns the heaters off reached the board: the banner must not say
// "heaters off" while the board may still heat.
QString heatersState(const FixtureFault &fault)
{
    // An empty heatersOnWhy means that the frame got through; otherwise it holds the reason, which
    // goes into the text.
    if (fault.heatersOnWhy.isEmpty())
        return QCoreApplication::translate("MainWindow", "heaters off");
    return QCoreApplication::translate("MainWindow",
                                       "the heaters may still be on: the CPLD link is down (%1)")
        .arg(fault.heatersOnWhy);
}

// What the operator reads of a tripped check: what was seen, what to check.
QString tripLine(const FixtureFault &fault)
{
    // The meaning of trip.reference changes with the check: the limit for OverTemperature, the
    // earlier temperature for TooFast and NoHeatingGain, the stage's temperature for
    // FarUnderTarget, and a distance moved for StuckSensor.
    const SafetyTrip &trip = fault.trip;
    const QString source = sourceName(trip.source);
    // The promise that the heaters stay off until the next start is made only when the frame
    // reached the board; otherwise the line says that they may still be on, and why.
    const QString until =
        fault.heatersOnWhy.isEmpty()
            ? QCoreApplication::translate("MainWindow", "heaters off until the next start")
            : heatersState(fault);
    switch (trip.check) {
    case SafetyTrip::OverTemperature:
        // All values go into one arg() call, which fills the markers in a single pass. With
        // chained calls, a percent sign and digit inside an inserted text could be taken for a
        // marker.
        return QCoreApplication::translate(
                   "MainWindow", "%1 reads %2 °C, at or above %3 °C: check its heater and the "
                                 "fans; %4")
            .arg(source, degrees(trip.value), degrees(trip.reference), until);
    case SafetyTrip::BelowMinimum:
        return QCoreApplication::translate("MainWindow", "%1 reads %2 °C: check its sensor; %3")
            .arg(source, degrees(trip.value), until);
    case SafetyTrip::TooFast:
        // The time keeps a decimal here, since a jump can be short: 0.4 s would read as 0 in whole
        // seconds.
        return QCoreApplication::translate(
                   "MainWindow", "%1 jumped from %2 to %3 °C in %4 s: check its sensor; %5")
            .arg(source, degrees(trip.reference), degrees(trip.value),
                 QString::number(trip.seconds, 'f', 1), until);
    case SafetyTrip::NoHeatingGain:
        return QCoreApplication::translate(
                   "MainWindow", "%1 rose from %2 to only %3 °C in %4 s of full heating: check "
                                 "the heater pads, the lift and the sensors; %5")
            .arg(source, degrees(trip.reference), degrees(trip.value), wholeSeconds(trip.seconds),
                 until);
    case SafetyTrip::FarUnderTarget:
        return QCoreApplication::translate("MainWindow",
                                           "%1 %2 °C, far under the stage's %3 °C for %4 s of full "
                                           "heating: check the heater pads and the lift; %5")
            .arg(source, degrees(trip.value), degrees(trip.reference), wholeSeconds(trip.seconds),
                 until);
    case SafetyTrip::PreheatTooLong:
        // The only check whose line names no source; it reports just the time spent.
        return QCoreApplication::translate(
                   "MainWindow",
                   "Pre-heat did not reach the stage in %1 s: check the heaters and the board's "
                   "sensor; %2")
            .arg(wholeSeconds(trip.seconds), until);
    case SafetyTrip::StuckSensor:
        // The reference is a difference, not a reading: 20 means that what %4 names moved by 20 °C
        // while this source stood still.
        return QCoreApplication::translate(
                   "MainWindow", "%1 stuck at %2 °C for %3 s while %4 moved %5 °C: check its "
                                 "sensor; %6")
            .arg(source, degrees(trip.value), wholeSeconds(trip.seconds), stuckFollowed(trip),
                 degrees(trip.reference), until);
    }
    // Reached only if check holds a value with no case above; the line is then empty.
    return QString();
}

// A failed or refused open that left the link's working port as it was.
QString keptLine(const char *link, const FixtureFault &fault)
{
    // The marker %1 stands twice in the text and arg() fills both with the link's name, which is
    // not translated.
    return QCoreApplication::translate("MainWindow", "%1 link not changed: %2. Kept the open %1 "
                                                     "link on %3; the test goes on.")
        .arg(QLatin1String(link), fault.detail, fault.keptDevice);
}

} // namespace

QString faultLine(const FixtureFault &fault, const ConnectButtons &buttons)
{
    // The raised flag is not looked at: FaultBanner::setFault() asks for a line only when the
    // fault is raised.
    switch (fault.kind) {
    case FixtureFault::SafetyTripped:
        return tripLine(fault);
    case FixtureFault::BmcLinkLost:
        return QCoreApplication::translate(
                   "MainWindow", "BMC link lost: %1 hung up. Plug it back in and press %2 again.")
            .arg(fault.detail, buttons.bmc);
    case FixtureFault::CpldLinkLost:
        return QCoreApplication::translate(
                   "MainWindow", "CPLD link lost: %1 hung up. Plug it back in and press %2 again.")
            .arg(fault.detail, buttons.cpld);
    case FixtureFault::BmcOpenFailed:
        // A kept device means that the old port still works, so the line must not ask for a
        // reconnect. faultSeverity() makes the same test; change both together, or a line saying
        // that the test goes on could appear in red.
        if (!fault.keptDevice.isEmpty())
            return keptLine("BMC", fault);
        return QCoreApplication::translate(
                   "MainWindow", "BMC link did not open: %1. Choose its port and press %2 again.")
            .arg(fault.detail, buttons.bmc);
    case FixtureFault::CpldOpenFailed:
        if (!fault.keptDevice.isEmpty())
            return keptLine("CPLD", fault);
        return QCoreApplication::translate(
                   "MainWindow", "CPLD link did not open: %1. Choose its port and press %2 again.")
            .arg(fault.detail, buttons.cpld);
    case FixtureFault::ConsoleLogin:
        return QCoreApplication::translate(
            "MainWindow",
            "BMC console asks for a login: no poll is typed, no reading comes. Log the console "
            "in again as root: the polls go on at its root prompt.");
    case FixtureFault::ConsoleSilent:
        return QCoreApplication::translate("MainWindow",
                                           "BMC console silent for %1 s: no reading. Check the BMC "
                                           "console, its cable and that the BMC is up.")
            .arg(wholeSeconds(fault.seconds));
    case FixtureFault::NoRootPrompt:
        return QCoreApplication::translate("MainWindow",
                                           "BMC console gives no root prompt. Its last line: %1")
            .arg(fault.detail);
    case FixtureFault::NoReading:
        // heatersState() returns finished text with its own marker already filled, so it goes in
        // as one value.
        return QCoreApplication::translate(
                   "MainWindow",
                   "No BMC reading for %1 s: %2. Check the BMC console and its cable.")
            .arg(wholeSeconds(fault.seconds), heatersState(fault));
    case FixtureFault::NoBoardTemperature:
        return QCoreApplication::translate(
                   "MainWindow",
                   "No temperature from the CPLD board for %1 s: %2. Check the board and its "
                   "cable.")
            .arg(wholeSeconds(fault.seconds), heatersState(fault));
    case FixtureFault::ReadingOffChart:
        // The detail is the channel list that offChartFault() has put together.
        return QCoreApplication::translate("MainWindow", "Reading off the chart (%1 to %2 °C): %3")
            .arg(QString::number(chartLowest), QString::number(chartHighest), fault.detail);
    case FixtureFault::ConsoleSlow:
        return QCoreApplication::translate("MainWindow",
                                           "BMC console slow: %1 s a reply. Readings come as "
                                           "often as it answers; the test goes on.")
            .arg(QString::number(fault.seconds, 'f', 1));
    }
    return QString();
}

FaultSeverity faultSeverity(const FixtureFault &fault)
{
    switch (fault.kind) {
    case FixtureFault::ConsoleSlow:
    case FixtureFault::ReadingOffChart:
        return FaultSeverity::Notice;
    // The same kind can be red or amber, depending on keptDevice. This is why the banner compares
    // the severity as well as the text when a fault is raised again.
    case FixtureFault::BmcOpenFailed:
    case FixtureFault::CpldOpenFailed:
        return fault.keptDevice.isEmpty() ? FaultSeverity::Stop : FaultSeverity::Notice;
    default:
        // Whatever else comes up is taken for the worse.
        return FaultSeverity::Stop;
    }
}

int faultRank(FixtureFault::Kind kind)
{
    // std::find returns the end for a kind that is not listed, which gives 12. The banner inserts
    // a line before the first one of higher rank: NoReading, 8, goes below BmcLinkLost, 1, and
    // above ConsoleSlow, 11.
    return int(std::find(std::begin(bySeverity), std::end(bySeverity), kind) -
               std::begin(bySeverity));
}

FixtureFault offChartFault(const QVector<double> &values)
{
    // A fault is returned in either case: with raised false, it takes an earlier off-chart line
    // off the banner.
    FixtureFault fault;
    fault.kind = FixtureFault::ReadingOffChart;
    QStringList named;
    int unnamed = 0;
    // Both bounds are needed: values may be shorter than the panel's channel list, and entries
    // past that list have no name.
    for (int i = 0; i < values.size() && i < panelChannelCount; ++i) {
        if (!offChart(values[i]))
            continue;
        // Channels are named in panel order, not by how far off they are. With five off the chart,
        // the first three are named and two counted.
        if (named.size() < namedChannelsAtMost)
            named << QString("%1 %2 °C")
                         .arg(QLatin1String(panelChannels[i].name), QString::number(values[i]));
        else
            ++unnamed;
    }
    // Names are filled before anything is counted as unnamed, so an empty list means that no
    // channel was off.
    fault.raised = !named.isEmpty();
    fault.detail = named.join(", ");
    // The count passed to translate() fills %n and lets a translation choose its plural form.
    if (unnamed > 0)
        fault.detail += QCoreApplication::translate("MainWindow", " and %n more", nullptr, unnamed);
    return fault;
}
