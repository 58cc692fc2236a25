#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The panel's log as the record-keeping command keeps it: every message through Qt's message
// pattern (QT_MESSAGE_PATTERN) and appended to a file, a line each, as Qt's own handler
// writes them to standard error. Messages may come from the port thread.
class KeptLog
{
public:
    explicit KeptLog(const QString &path);
    ~KeptLog();
    KeptLog(const KeptLog &) = delete;
    KeptLog &operator=(const KeptLog &) = delete;

    bool isOpen() const;
    // Messages, without the pattern's additions, that start with prefix.
    int countStartingWith(const QString &prefix) const;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &msg);

    QtMessageHandler m_previous;
};
