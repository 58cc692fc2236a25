/*
 * Turns log lines into counts and series in one pass, then splits the readings into pre-heat and
 * regulation. A "temps" line opens a wait for a control step and the next duty line closes it;
 * that pairing gives the stray and the uncontrolled counts. The control temperatures are worked
 * out on request from the stored reading text.
 */
#include "panelrecord.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

PanelRecord PanelRecord::fromLog(const QStringList &lines)
{
    static const QRegularExpression position("^-?\\d+$");
    static const QRegularExpression duties("^duty = (\\S+) fanDuty = (\\S+)$");
    PanelRecord record;
    bool awaitingControl = false;
    // Whether each reading had its control step, and how many readings came before pre-heat's
    // last line.
    QVector<bool> controlled;
    int readingsAtLastPreheat = 0;
    const auto preheatLine = [&] {
        readingsAtLastPreheat = record.readings.size();
    };
    for (const QString &line : lines) {
        if (line.startsWith("a = ")) {
            ++record.ticks;
            if (!record.heaterDuty.isEmpty())
                ++record.ticksAfterFirstControlStep;
            preheatLine();
        } else if (line.startsWith("温度帧:")) {
            ++record.temperatureFrames;
            preheatLine();
        } else if (line == "CRC错误") {
            ++record.crcErrors;
        } else if (line.startsWith("sensor温度:")) {
            record.sensors << line.mid(QString("sensor温度:").size()).toInt();
        } else if (line.startsWith("temps ")) {
            awaitingControl = true;
            record.readings << line.mid(6);
            controlled << false;
        } else if (const auto match = duties.match(line); match.hasMatch()) {
            // Adds 1 when no reading is waiting: temps, duty, duty gives one stray step, because
            // the first duty line clears the flag.
            record.strayControlSteps += !awaitingControl;
            if (awaitingControl)
                controlled.last() = true;
            awaitingControl = false;
            record.heaterDuty << match.captured(1).toDouble();
            record.fanDuty << match.captured(2).toDouble();
        } else if (position.match(line).hasMatch()) {
            record.positions << line.toInt();
        }
    }
    // Pre-heat's readings run no law, nor do those of the switch's 200 ms after its last frame,
    // before regulation's first control step.
    int first = readingsAtLastPreheat;
    // With controlled = {no, no, yes, no, yes} and one reading before the last pre-heat line,
    // first stops at 2: two pre-heat readings, one uncontrolled. Without any control step it runs
    // to the end and uncontrolledReadings is 0.
    while (first < controlled.size() && !controlled[first])
        ++first;
    record.preheatReadings = first;
    record.uncontrolledReadings =
        int(std::count(controlled.begin() + first, controlled.end(), false));
    return record;
}

QVector<double> PanelRecord::controlTemperatures() const
{
    QVector<double> out;
    for (const QString &reading : readings) {
        const QStringList values = reading.split(' ');
        double sum = 0;
        int count = 0;
        // "40 nan 44 nan nan nan 90" gives 42, since the seventh value is ignored.
        for (int i = 0; i < 6 && i < values.size(); ++i) {
            if (values[i] != "nan") {
                sum += values[i].toDouble();
                ++count;
            }
        }
        // A reading without a value is left out, so the result can be shorter than readings and
        // the indices then no longer match.
        if (count > 0)
            out << sum / count;
    }
    return out;
}
