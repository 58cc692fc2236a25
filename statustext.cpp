/*
 * Builds the status line from parts joined by a middle dot, or just the two links' state while no
 * test has started. Every time shown is the difference between nowMs and a stored moment, so the
 * same status gives a newer text at a later nowMs. A negative moment has not happened yet and is
 * tested for before it is subtracted.
 */
#include "statustext.h"

#include "stages.h"

#include <QCoreApplication>
#include <QStringList>
#include <cmath>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

QString linkState(const char *link, const QString &device)
{
    if (device.isEmpty())
        return tr("%1 not connected").arg(QLatin1String(link));
    // Both values go in with one arg call, so a percent sign in the device name is not taken for a
    // placeholder.
    return tr("%1 open on %2").arg(QLatin1String(link), device);
}

QString stageName(int row)
{
    if (const PanelStage *stage = stageOfRow(row))
        return tr("%1 °C stage").arg(stage->temperature);
    return tr("no stage (row %1)").arg(row);
}

QString phaseText(const FixtureStatus &status, double controlTemperature)
{
    // Heaters off outranks the phase: its reason replaces the pre-heat or control text.
    if (!status.heatersOff.isEmpty())
        return tr("HEATERS OFF: %1").arg(status.heatersOff);
    const PanelStage *stage = stageOfRow(status.stageRow);
    if (status.phase == FixtureStatus::Preheat) {
        const QString sensor = status.sensorTemperature < 0
                                   ? tr("no board temperature yet")
                                   : tr("sensor %1 °C").arg(status.sensorTemperature);
        if (!stage)
            return tr("pre-heat: %1").arg(sensor);
        // switchAbove is exclusive, so 39 is shown as regulation at 40 °C.
        return tr("pre-heat: %1, regulation at %2 °C").arg(sensor).arg(stage->switchAbove + 1);
    }
    // NaN fails every ordered comparison, so it has to be caught before the band check.
    if (!stage || std::isnan(controlTemperature))
        return tr("no control temperature yet");
    const QString band =
        tr("%1–%2 °C").arg(stage->temperature - stageBandC).arg(stage->temperature + stageBandC);
    const QString control = QString::number(controlTemperature, 'f', 1);
    if (inStageBand(*stage, controlTemperature))
        return tr("control %1 °C in band %2").arg(control, band);
    return tr("control %1 °C OUT of band %2").arg(control, band);
}

QString readingAge(qint64 lastReadingMs, qint64 nowMs)
{
    if (lastReadingMs < 0)
        return tr("no reading yet");
    return tr("reading %1 s ago")
        .arg(QString::number(qMax<qint64>(0, nowMs - lastReadingMs) / 1000.0, 'f', 1));
}

} // namespace

QString minutesSeconds(qint64 ms)
{
    // 425000 ms gives 425 s, shown as 07:05. The field width of 2 is a minimum, so 6000 s reads
    // 100:00.
    const qint64 seconds = qMax<qint64>(0, ms) / 1000;
    return QString("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString statusText(const FixtureStatus &status, const StatusTimes &times, double controlTemperature,
                   qint64 nowMs)
{
    const QString links = linkState("BMC", status.bmcDevice) + QStringLiteral(", ") +
                          linkState("CPLD", status.cpldDevice);
    if (status.phase == FixtureStatus::Idle || times.startMs < 0)
        return tr("No test started. %1").arg(links);

    QStringList parts{stageName(status.stageRow)};
    if (times.regulationMs >= 0)
        parts << tr("regulation %1").arg(minutesSeconds(nowMs - times.regulationMs));
    parts << phaseText(status, controlTemperature)
          << tr("%1 since start").arg(minutesSeconds(nowMs - times.startMs))
          << readingAge(times.lastReadingMs, nowMs);
    return parts.join(QStringLiteral(" · "));
}
