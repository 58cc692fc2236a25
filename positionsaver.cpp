/*
 * Writes the lift position to an ini file and puts a save off while another process holds the
 * file's lock. save() tests the lock first; if it is held, a single-shot timer emits retryDue, and
 * the receiver calls save() again with the position of that moment, so that steps held back
 * meanwhile end in one write. saveAtClose() cannot count on that timer and polls the lock instead.
 * The file is resolved anew for each load and save.
 */
#include "positionsaver.h"

#include "logtexts.h"
#include "positionfile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSettings>
#include <QThread>
#include <QTimer>

namespace {

constexpr int retryMs = 200;
// A save held back by another panel's lock that long is reported as failed.
constexpr qint64 giveUpMs = 10000;
// At close the last step's save waits that long for the lock, polling it.
constexpr int closeWaitMs = 1000;
constexpr int closePollMs = 20;

const char positionKey[] = "Motor/Position";

PositionFile positionFile()
{
    return PositionFile::resolve(QCoreApplication::applicationDirPath() + "/motor.ini");
}

} // namespace

PositionSaver::PositionSaver(QObject *parent) : QObject(parent), m_retry(new QTimer(this))
{
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &PositionSaver::retryDue);
}

int PositionSaver::load()
{
    const PositionFile file = positionFile();
    if (file.isRefused()) {
        qDebug().noquote() << file.refusal();
        return 0;
    }
    QSettings settings(file.path(), QSettings::IniFormat);
    return settings.value(positionKey, 0).toInt();
}

void PositionSaver::save(int position)
{
    const PositionFile file = positionFile();
    if (file.isRefused()) {
        // The position stays in memory; the next step tries again.
        m_unsaved = false;
        qDebug().noquote() << logtext::positionSaveFailed << file.path();
        qDebug().noquote() << file.refusal();
        return;
    }
    if (!PositionFile::lockIsFree(file.path())) {
        if (!m_deferred) {
            qDebug().noquote().nospace() << logtext::positionFileNote << "another save holds "
                                         << file.path() << ".lock - saving later";
            // Started at the first deferral only, so it measures the whole wait; at one retry each
            // 200 ms the failure is logged after about 50 of them.
            m_waiting.start();
        } else if (!m_failureLogged && m_waiting.hasExpired(giveUpMs)) {
            // Tried on all the same: the lock may yet come free.
            qDebug().noquote() << logtext::positionSaveFailed << file.path();
            qDebug().noquote() << PositionFile::lockHolder(file.path());
            m_failureLogged = true;
        }
        m_deferred = true;
        // Starting a running timer restarts it, so a new step's save replaces the pending retry.
        // m_unsaved stays set, which tells the worker's destructor to call saveAtClose().
        m_retry->start(retryMs);
        return;
    }
    m_unsaved = false;
    m_deferred = false;
    m_failureLogged = false;
    m_retry->stop();

    QSettings settings(file.path(), QSettings::IniFormat);
    settings.setValue(positionKey, position);
    // Writes now, so that status() tells of this write.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qDebug().noquote() << logtext::positionSaveFailed << settings.fileName();
}

void PositionSaver::saveAtClose(int position)
{
    const PositionFile file = positionFile();
    QElapsedTimer waited;
    waited.start();
    while (!file.isRefused() && !PositionFile::lockIsFree(file.path()) &&
           !waited.hasExpired(closeWaitMs))
        QThread::msleep(closePollMs);
    // The loop may also have ended by its time limit. With the lock still held, save() would only
    // start a timer that the ending thread no longer serves.
    if (file.isRefused() || PositionFile::lockIsFree(file.path())) {
        save(position);
        return;
    }
    qDebug().noquote() << logtext::positionSaveFailed << file.path();
    qDebug().noquote() << PositionFile::lockHolder(file.path());
}
