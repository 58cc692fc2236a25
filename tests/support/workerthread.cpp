#include "workerthread.h"

#include "serialworker.h"

WorkerThread::WorkerThread() : m_worker(new SerialWorker)
{
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::started, m_worker, &SerialWorker::start);
    connect(this, &WorkerThread::openBMC, m_worker, &SerialWorker::openBMCSerial,
            Qt::QueuedConnection);
    connect(this, &WorkerThread::openCPLD, m_worker, &SerialWorker::openCPLDSerial,
            Qt::QueuedConnection);
    connect(this, &WorkerThread::startTest, m_worker, &SerialWorker::onStartTest,
            Qt::QueuedConnection);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

WorkerThread::~WorkerThread()
{
    // The worker dies in its thread; it must find no connection to this object left to undo.
    disconnect(this, nullptr, m_worker, nullptr);
    m_thread.quit();
    m_thread.wait();
}
