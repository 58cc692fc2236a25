/*
 * Two scope guards swap the Qt message handler, and one also standard error, and put them back on
 * destruction.
 */
#include "quietlog.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A Qt message handler is a plain function without a context argument, so the previous one is kept
// here.
QtMessageHandler outer = nullptr;

void dropDebug(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (type != QtDebugMsg && outer)
        outer(type, context, msg);
}

} // namespace

QuietLog::QuietLog() : m_previous(qInstallMessageHandler(dropDebug))
{
    outer = m_previous;
}

QuietLog::~QuietLog()
{
    qInstallMessageHandler(m_previous);
}

LogToNull::LogToNull()
    : m_savedStderr(::dup(STDERR_FILENO)), m_previous(qInstallMessageHandler(nullptr))
{
    // Text buffered so far must leave before the descriptor changes, or it would go to /dev/null.
    std::fflush(stderr);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    ::close(null);
}

LogToNull::~LogToNull()
{
    std::fflush(stderr);
    ::dup2(m_savedStderr, STDERR_FILENO);
    ::close(m_savedStderr);
    qInstallMessageHandler(m_previous);
}
