#pragma once

#include <QElapsedTimer>
#include <QObject>

class QTimer;

// Keeps the lift position in motor.ini. A completed step is saved once the step's control
// frame is out; while another panel holds the file's lock the save is tried again later, so the
// port thread never waits for the lock; only the close gives it a last short wait.
class PositionSaver : public QObject
{
    Q_OBJECT
public:
    explicit PositionSaver(QObject *parent);

    // The stored position, 0 without one; a refused file is logged.
    static int load();

    // A step has changed the position in memory.
    void stepTaken() { m_unsaved = true; }
    bool isUnsaved() const { return m_unsaved; }
    void save(int position);
    // The thread is ending: the lock gets a last short wait, and a save it still holds back is
    // reported, not dropped.
    void saveAtClose(int position);

signals:
    // A save held back by the lock is due again.
    void retryDue();

private:
    bool m_unsaved = false;
    bool m_deferred = false;
    QTimer *m_retry;
    // How long the deferred save has waited, and whether its failure has been logged.
    QElapsedTimer m_waiting;
    bool m_failureLogged = false;
};
