#include "logcapture.h"

#include <QMutexLocker>
#include <cstdio>

namespace {
LogCapture *current = nullptr;
}

LogCapture::LogCapture()
{
    current = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    current = nullptr;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (!current)
        return;
    {
        QMutexLocker lock(&current->m_mutex);
        current->m_lines << msg;
    }
    // Qt Test's own output and real warnings still reach the terminal.
    if (type != QtDebugMsg || qEnvironmentVariableIsSet("FIXTUREPANEL_TEST_LOG"))
        std::fprintf(stderr, "%s\n", qPrintable(msg));
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

int LogCapture::count(const QString &line) const
{
    QMutexLocker lock(&m_mutex);
    return m_lines.count(line);
}

int LogCapture::countStartingWith(const QString &prefix) const
{
    return startingWith(prefix).size();
}

QStringList LogCapture::startingWith(const QString &prefix) const
{
    QMutexLocker lock(&m_mutex);
    QStringList out;
    for (const QString &l : m_lines)
        if (l.startsWith(prefix))
            out << l;
    return out;
}

void LogCapture::clear()
{
    QMutexLocker lock(&m_mutex);
    m_lines.clear();
}
