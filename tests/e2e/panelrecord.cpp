/*
 * Turns the panel's log into counts and series in a single pass, telling lines apart by their
 * prefix or by a pattern. One flag, set by a reading and cleared by a control step, shows whether
 * the two alternate. The control temperatures are worked out later from the stored reading texts.
 */
#include "panelrecord.h"

#include <QRegularExpression>
#include <cmath>

PanelRecord PanelRecord::fromLog(const QStringList &lines)
{
    static const QRegularExpression position("^-?\\d+$");
    static const QRegularExpression duties("^duty = (\\S+) fanDuty = (\\S+)$");
    PanelRecord record;
    bool awaitingControl = false;
    for (const QString &line : lines) {
        if (line.startsWith("a = ")) {
            ++record.ticks;
            if (!record.readings.isEmpty())
                ++record.ticksAfterFirstReading;
        } else if (line.startsWith("温度帧:")) {
            ++record.temperatureFrames;
        } else if (line == "CRC错误") {
            ++record.crcErrors;
        } else if (line.startsWith("sensor温度:")) {
            record.sensors << line.mid(QString("sensor温度:").size()).toInt();
        } else if (line.startsWith("temps ")) {
            // The flag adds 0 or 1: if it is still set here, the previous reading got no control
            // step. Two readings followed by one duty line give one uncontrolled reading and no
            // stray step.
            record.uncontrolledReadings += awaitingControl;
            awaitingControl = true;
            record.readings << line.mid(6);
        } else if (const auto match = duties.match(line); match.hasMatch()) {
            record.strayControlSteps += !awaitingControl;
            awaitingControl = false;
            record.heaterDuty << match.captured(1).toDouble();
            record.fanDuty << match.captured(2).toDouble();
        } else if (position.match(line).hasMatch()) {
            record.positions << line.toInt();
        }
    }
    // No later reading exposes a last one left without a step, so it is counted here.
    record.uncontrolledReadings += awaitingControl;
    return record;
}

QVector<double> PanelRecord::controlTemperatures() const
{
    QVector<double> out;
    for (const QString &reading : readings) {
        const QStringList values = reading.split(' ');
        double sum = 0;
        int count = 0;
        for (int i = 0; i < 6 && i < values.size(); ++i) {
            // Missing channels leave both sum and count alone: "30 nan 34" gives 64 / 2 = 32. A
            // reading with no value in its first six adds no entry, so the result can be shorter
            // than the readings.
            if (values[i] != "nan") {
                sum += values[i].toDouble();
                ++count;
            }
        }
        if (count > 0)
            out << sum / count;
    }
    return out;
}
