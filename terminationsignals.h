#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (a shutdown, Ctrl-C, the terminal the panel was started from
// closing) become a Qt signal in the GUI thread, so that the program ends as a window close
// ends it: the board left safe, the lift position saved, exit code 0. The handler only writes
// the signal's number into a socket pair; the event loop reads it. SIGPIPE is ignored.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // False if the socket pair or a handler could not be set up; the defaults then stay.
    bool install();

    static const char *name(int signalNumber);

signals:
    void received(int signalNumber);

private:
    void readSignals();

    QSocketNotifier *m_notifier = nullptr;
};
