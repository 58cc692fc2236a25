#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;
class QTimer;

// One serial line of the simulator: a pseudo-terminal whose far end (the
// slave) is what the panel program opens, plus a stable symlink to it. The
// simulator keeps the slave open itself so the line does not hang up while the
// program closes and reopens it.
class PtyLink : public QObject
{
    Q_OBJECT

public:
    explicit PtyLink(const QString &name, QObject *parent = nullptr);
    ~PtyLink() override;

    // Creates the pty and the symlink `name` in linkDirectory.
    bool open(const QString &linkDirectory, QString *error);
    // Removes the symlink (if it still points to this pty) and closes the pty. Output still
    // pending then is dropped and counted.
    void close();

    QString name() const { return m_name; }
    QString devicePath() const { return m_devicePath; }
    QString linkPath() const { return m_linkPath; }

    // Writes one byte at a time, 1 ms apart, so the reader sees many short reads.
    void setSplitWrites(bool split) { m_split = split; }

    void send(const QByteArray &bytes);

    qint64 bytesDropped() const { return m_bytesDropped; }
    qint64 bytesReceived() const { return m_bytesReceived; }
    // Output not yet handed to the pty.
    int pendingBytes() const { return m_pending.size(); }
    // Output in the pty that the program on the far end has not read yet. Closing the master
    // throws it away, since that hangs the line up.
    int unreadBytes() const;

signals:
    void received(const QByteArray &bytes);

private:
    void readAvailable();
    void writePending();
    bool makeLink(const QString &linkDirectory, QString *error);

    QString m_name;
    QString m_devicePath;
    QString m_linkPath;
    int m_master = -1;
    int m_slave = -1;
    bool m_split = false;
    QByteArray m_pending;
    qint64 m_bytesDropped = 0;
    qint64 m_bytesReceived = 0;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QTimer *m_splitTimer;
};
