/*
 * Samples byte counters on a timer until they stop changing or the time limit is reached, then
 * stops the timer and emits finished(). The links are read on each sample, so they have to outlive
 * the wait.
 */
#include "shutdownlinger.h"

#include "ptylink.h"

#include <QTimer>

namespace {

constexpr int kSampleMs = 20;
// Shorter than the panel's 500 ms poll, so a panel that keeps polling does not hold the
// simulator up.
constexpr int kStillMs = 300;
constexpr int kMaxWaitMs = 3000;

} // namespace

ShutdownLinger::ShutdownLinger(const QList<const PtyLink *> &links, QObject *parent)
    : QObject(parent), m_links(links), m_timer(new QTimer(this))
{
    m_timer->setInterval(kSampleMs);
    connect(m_timer, &QTimer::timeout, this, &ShutdownLinger::sample);
}

void ShutdownLinger::start()
{
    m_last = snapshot();
    m_sinceStart.start();
    m_sinceChange.start();
    m_timer->start();
}

bool ShutdownLinger::isRunning() const
{
    return m_timer->isActive();
}

QVector<qint64> ShutdownLinger::snapshot() const
{
    QVector<qint64> values;
    // Each link adds its values in a fixed order, so two snapshots compare position by position.
    for (const PtyLink *link : m_links)
        values << link->bytesReceived() << link->pendingBytes() << link->unreadBytes();
    return values;
}

void ShutdownLinger::sample()
{
    const QVector<qint64> now = snapshot();
    if (now != m_last) {
        m_last = now;
        m_sinceChange.start();
    }
    // If bytes last moved at 500 ms, this ends at about 800 ms; constant traffic ends it at about
    // 3000 ms.
    if (m_sinceChange.elapsed() >= kStillMs || m_sinceStart.elapsed() >= kMaxWaitMs) {
        m_timer->stop();
        emit finished();
    }
}
