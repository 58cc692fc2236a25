#pragma once

#include <QString>

// The file that holds the lift position. It is motor.ini beside the executable, as a source
// build has it. An installed panel's motor.ini is a link into a state folder that every
// operator can write; the file it names is the one read and saved, so that the lock and the
// temporary file of a save are made in that folder. The link is followed one level only:
// anyone who may write the state folder could put a link there, and a save through it would
// overwrite a file of the link maker's choosing with the rights of whoever runs the panel.
class PositionFile
{
public:
    // name: motor.ini beside the executable.
    static PositionFile resolve(const QString &name);

    // The file to read and save; for a refused one, the name it was resolved from.
    QString path() const { return m_path; }
    bool isRefused() const { return !m_refusal.isEmpty(); }
    // Why the file is neither read nor saved, as a log line.
    QString refusal() const { return m_refusal; }

    // False while another process holds the file's lock: a save now would wait for it. A lock
    // left by a process that has died is removed on the way, as a save would remove it.
    static bool lockIsFree(const QString &path);
    // Who holds the file's lock and for how long, as a log line: a save that has waited long
    // for it names what stands in its way.
    static QString lockHolder(const QString &path);

private:
    QString m_path;
    QString m_refusal;
};
