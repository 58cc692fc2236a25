#pragma once

#include <QObject>
#include <QThread>

class SerialWorker;

// A SerialWorker in a port thread of its own, set up the way the window sets up its worker:
// no parent, moved into the thread, started by the thread's started signal, reached only by
// queued requests, deleted in its own thread when the thread ends.
class WorkerThread : public QObject
{
    Q_OBJECT
public:
    WorkerThread();
    ~WorkerThread() override;

signals:
    // The window's three requests, queued to the worker in the order they are made.
    void openBMC(const QString &portname);
    void openCPLD(const QString &portname);
    void startTest(int index);

private:
    QThread m_thread;
    SerialWorker *m_worker;
};
