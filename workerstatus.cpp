// The worker's side of the window's status line: what the sequence does, told as it changes.

#include "serialworker.h"

#include <QCoreApplication>

void SerialWorker::reportStatus()
{
    emit signalStatus(m_status);
}

// Only a changed temperature is news: the board reports about once a second.
void SerialWorker::reportSensorTemperature(int temperature)
{
    if (m_status.sensorTemperature == temperature)
        return;
    m_status.sensorTemperature = temperature;
    reportStatus();
}

// The outages that turn the heaters off, and their end.
void SerialWorker::reportHeatersOff(FixtureFault::Kind kind, bool raised)
{
    const char *why = nullptr;
    if (kind == FixtureFault::NoReading)
        why = "no BMC reading";
    else if (kind == FixtureFault::NoBoardTemperature)
        why = "no board temperature";
    else if (kind == FixtureFault::SafetyTripped)
        why = "safety trip";
    if (!why)
        return;
    const QString text = QCoreApplication::translate("MainWindow", why);
    if (raised == (m_status.heatersOff == text))
        return;
    if (raised)
        m_status.heatersOff = text;
    else if (m_status.heatersOff == text)
        m_status.heatersOff.clear();
    reportStatus();
}

void SerialWorker::reportLinkDevice(QString &link, const QString &device)
{
    if (link == device)
        return;
    link = device;
    reportStatus();
}
