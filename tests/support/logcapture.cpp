/*
 * Routes Qt's messages through a static handler to the capture that is current, which stores the
 * bare text and may append a formatted line to a file. The mutex covers the current pointer, the
 * lines and the file, since messages can come from several threads.
 */
#include "logcapture.h"

#include <QFile>
#include <mutex>

namespace {
std::mutex captureMutex;
LogCapture *current = nullptr;
} // namespace

LogCapture::LogCapture()
{
    {
        // Set before the handler is installed, because the handler drops messages while current is
        // null.
        std::lock_guard<std::mutex> lock(captureMutex);
        current = this;
    }
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::LogCapture(const QString &keptLogPath) : LogCapture()
{
    std::lock_guard<std::mutex> lock(captureMutex);
    // If the file cannot be opened the pointer stays null: capturing goes on and keepsLog()
    // returns false.
    m_keptLog = std::fopen(QFile::encodeName(keptLogPath).constData(), "ab");
}

LogCapture::~LogCapture()
{
    // New messages go to the previous handler from here on; one already in handler() either
    // finishes under the lock before the file closes or finds current null.
    qInstallMessageHandler(m_previous);
    std::lock_guard<std::mutex> lock(captureMutex);
    current = nullptr;
    if (m_keptLog)
        std::fclose(m_keptLog);
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    {
        std::lock_guard<std::mutex> lock(captureMutex);
        if (!current)
            return;
        current->m_lines << msg;
        if (current->m_keptLog) {
            const QByteArray line = qFormatLogMessage(type, context, msg).toUtf8() + '\n';
            std::fwrite(line.constData(), 1, size_t(line.size()), current->m_keptLog);
            // Flushed per message, so the file can be read while the capture still lives.
            std::fflush(current->m_keptLog);
        }
    }
    // Qt Test's own output and real warnings still reach the terminal.
    if (type != QtDebugMsg || qEnvironmentVariableIsSet("FIXTUREPANEL_TEST_LOG"))
        std::fprintf(stderr, "%s\n", qPrintable(msg));
}

bool LogCapture::keepsLog() const
{
    std::lock_guard<std::mutex> lock(captureMutex);
    return m_keptLog != nullptr;
}

QStringList LogCapture::lines() const
{
    std::lock_guard<std::mutex> lock(captureMutex);
    return m_lines;
}

int LogCapture::count(const QString &line) const
{
    std::lock_guard<std::mutex> lock(captureMutex);
    return m_lines.count(line);
}

int LogCapture::countStartingWith(const QString &prefix) const
{
    // Takes no lock itself: startingWith() does, and a std::mutex must not be locked twice by one
    // thread.
    return startingWith(prefix).size();
}

QStringList LogCapture::startingWith(const QString &prefix) const
{
    std::lock_guard<std::mutex> lock(captureMutex);
    QStringList out;
    for (const QString &l : m_lines)
        if (l.startsWith(prefix))
            out << l;
    return out;
}

void LogCapture::clear()
{
    std::lock_guard<std::mutex> lock(captureMutex);
    m_lines.clear();
}
