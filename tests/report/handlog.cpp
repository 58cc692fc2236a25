#include "handlog.h"

#include <QDateTime>

QByteArray handLog(const QStringList &lines, bool stamped)
{
    const QDateTime start(QDate(2026, 12, 20), QTime(9, 0));
    double seconds = 0;
    QByteArray out;
    for (QString line : lines) {
        if (line.startsWith('@')) {
            const int blank = line.indexOf(' ');
            seconds = line.mid(1, blank - 1).toDouble();
            line = line.mid(blank + 1);
        }
        line.replace("hex", QString(70, 'a'));
        if (stamped)
            out += start.addMSecs(qRound64(seconds * 1000))
                       .toString("yyyy-MM-dd hh:mm:ss.zzz ")
                       .toUtf8();
        out += line.toUtf8() + '\n';
    }
    return out;
}

QString tempsLine(const QString &control, const QString &rest)
{
    QStringList values;
    for (int i = 0; i < 24; ++i)
        values << (i < 6 ? control : rest);
    return "temps " + values.join(' ');
}
