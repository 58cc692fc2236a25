#pragma once

#include <QStringList>
#include <QtGlobal>
#include <cstdio>

// Collects the Qt debug log while it lives; log lines are part of the behaviour under test.
// Lines may come from the port thread, even while a capture goes away: one lock guards both
// which capture is current and its lines (a std::mutex, which ThreadSanitizer can follow).
class LogCapture
{
public:
    LogCapture();
    // Also appends every message to the file keptLogPath, formatted by Qt's message pattern
    // (QT_MESSAGE_PATTERN), as the record-keeping command keeps the panel's log.
    explicit LogCapture(const QString &keptLogPath);
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    bool keepsLog() const;
    QStringList lines() const;
    int count(const QString &line) const;
    int countStartingWith(const QString &prefix) const;
    QStringList startingWith(const QString &prefix) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &msg);

    QStringList m_lines;
    FILE *m_keptLog = nullptr;
    QtMessageHandler m_previous;
};
