#pragma once

#include <QtGlobal>
#include <atomic>

// Counts the worker's log lines of interest and drops all debug lines, so that a soak of
// hundreds of thousands of readings keeps no log in memory. Lines come from the port thread.
class LogCounter
{
public:
    LogCounter();
    ~LogCounter();
    LogCounter(const LogCounter &) = delete;
    LogCounter &operator=(const LogCounter &) = delete;

    int readings() const { return m_temps; }
    int sensorTemperatures() const { return m_sensor; }
    int crcErrors() const { return m_crc; }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &msg);

    std::atomic<int> m_temps{0};
    std::atomic<int> m_sensor{0};
    std::atomic<int> m_crc{0};
    QtMessageHandler m_previous;
};
