/*
 * Installs a Qt message handler that appends each formatted message to a file and keeps the bare
 * text for counting. The handler is a static function without an object, so its state is global
 * under one mutex, and two KeptLog objects must not overlap.
 */
#include "keptlog.h"

#include <QFile>
#include <cstdio>
#include <mutex>

namespace {
std::mutex logMutex;
FILE *file = nullptr;
QStringList messages;
} // namespace

KeptLog::KeptLog(const QString &path)
{
    {
        std::lock_guard<std::mutex> lock(logMutex);
        file = std::fopen(QFile::encodeName(path).constData(), "ab");
        messages.clear();
    }
    m_previous = qInstallMessageHandler(&KeptLog::handler);
}

KeptLog::~KeptLog()
{
    // The previous handler returns before the file closes; a call still running then finds a null
    // file and drops its message.
    qInstallMessageHandler(m_previous);
    std::lock_guard<std::mutex> lock(logMutex);
    if (file)
        std::fclose(file);
    file = nullptr;
}

bool KeptLog::isOpen() const
{
    std::lock_guard<std::mutex> lock(logMutex);
    return file != nullptr;
}

int KeptLog::countStartingWith(const QString &prefix) const
{
    std::lock_guard<std::mutex> lock(logMutex);
    int n = 0;
    for (const QString &m : messages)
        n += m.startsWith(prefix);
    return n;
}

void KeptLog::handler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    const QByteArray line = qFormatLogMessage(type, context, msg).toUtf8() + '\n';
    {
        std::lock_guard<std::mutex> lock(logMutex);
        if (!file)
            return;
        std::fwrite(line.constData(), 1, size_t(line.size()), file);
        // Flushing each line lets a reader see it while the log is still open.
        std::fflush(file);
        messages << msg;
    }
    // Qt Test's own output and real warnings still reach the terminal.
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s", line.constData());
}
