#pragma once

#include <QtGlobal>

// While it lives, the Qt log goes to a handler that drops every line, so a figure measures
// the code and not the log sink. Warnings and worse still reach standard error.
class QuietLog
{
public:
    QuietLog();
    ~QuietLog();
    QuietLog(const QuietLog &) = delete;
    QuietLog &operator=(const QuietLog &) = delete;

private:
    QtMessageHandler m_previous;
};

// While it lives, the default handler writes the log to /dev/null: the cost of logging on,
// without a terminal's speed in the figure.
class LogToNull
{
public:
    LogToNull();
    ~LogToNull();
    LogToNull(const LogToNull &) = delete;
    LogToNull &operator=(const LogToNull &) = delete;

private:
    int m_savedStderr;
    QtMessageHandler m_previous;
};
