#pragma once

#include <QStringList>
#include <QtGlobal>

// Collects the Qt debug log while it lives; log lines are part of the behaviour under test.
// Lines may come from the port thread, even while a capture goes away: one lock guards both
// which capture is current and its lines (a std::mutex, which ThreadSanitizer can follow).
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    int count(const QString &line) const;
    int countStartingWith(const QString &prefix) const;
    QStringList startingWith(const QString &prefix) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &msg);

    QStringList m_lines;
    QtMessageHandler m_previous;
};
