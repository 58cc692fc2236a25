/*
 * Takes over Qt's message handler for the object's lifetime and sorts debug lines into three
 * counts. The handler is static and finds its object through one global pointer, so only one
 * counter can count at a time.
 */
#include "logcounter.h"

#include <QString>

namespace {
LogCounter *current = nullptr;
}

LogCounter::LogCounter()
{
    // Set before installing, so the handler's first message already finds its object.
    current = this;
    m_previous = qInstallMessageHandler(&LogCounter::handler);
}

LogCounter::~LogCounter()
{
    qInstallMessageHandler(m_previous);
    current = nullptr;
}

void LogCounter::handler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (!current)
        return;
    if (type != QtDebugMsg) {
        if (current->m_previous)
            current->m_previous(type, context, msg);
        return;
    }
    static const bool echo = qEnvironmentVariableIsSet("FIXTUREPANEL_TEST_LOG");
    if (echo && current->m_previous)
        current->m_previous(type, context, msg);
    static const QString sensor = QStringLiteral("sensor温度:");
    if (msg.startsWith(QLatin1String("temps "))) {
        ++current->m_temps;
    } else if (msg.startsWith(sensor)) {
        ++current->m_sensor;
    } else if (msg == QStringLiteral("CRC错误")) {
        ++current->m_crc;
    }
}
