#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QVector>

class PtyLink;
class QTimer;

// Waits, once the board and the console have stopped answering, until both links have been
// still for a moment: the panel then has read everything that was sent (closing a pty master
// throws away what its far end has not read yet), and the control and lift frames it sent in
// answer have been applied, so the summary and the panel agree. A link that nobody reads
// counts as still; the wait is bounded.
class ShutdownLinger : public QObject
{
    Q_OBJECT

public:
    explicit ShutdownLinger(const QList<const PtyLink *> &links, QObject *parent = nullptr);

    void start();
    bool isRunning() const;

signals:
    void finished();

private:
    QVector<qint64> snapshot() const;
    void sample();

    QList<const PtyLink *> m_links;
    QVector<qint64> m_last;
    QElapsedTimer m_sinceStart;
    QElapsedTimer m_sinceChange;
    QTimer *m_timer;
};
