/*
 * Builds log bytes from short hand-written lines, keeping two running values: seconds since the
 * log's start and the wall clock's offset. The wall stamp uses both, the boot stamp only the
 * seconds.
 */
#include "handlog.h"

#include <QDateTime>
#include <cmath>

QByteArray handLog(const QStringList &lines, Stamps stamps, double bootStart)
{
    const QDateTime start(QDate(2026, 12, 20), QTime(9, 0));
    double seconds = 0;
    double wallOffset = 0;
    QByteArray out;
    for (QString line : lines) {
        if (line.startsWith('~')) {
            // Offsets add up, so "~60" followed by "~-60" restores the original clock.
            wallOffset += line.mid(1).toDouble();
            continue;
        }
        if (line.startsWith('@')) {
            const int blank = line.indexOf(' ');
            seconds = line.mid(1, blank - 1).toDouble();
            line = line.mid(blank + 1);
        }
        line.replace("hex", QString(70, 'a'));
        if (stamps != Stamps::None)
            out += start.addMSecs(qRound64((seconds + wallOffset) * 1000))
                       .toString("yyyy-MM-dd hh:mm:ss.zzz ")
                       .toUtf8();
        if (stamps == Stamps::WallAndBoot) {
            // As Qt writes it: milliseconds on 32 bits, then "%6d.%03d".
            const quint32 ms = quint32(qRound64((bootStart + seconds) * 1000) & 0xFFFFFFFF);
            // With bootStart 1000 and "@2.5", ms is 1002500 and prints as "  1002.500 ".
            out += QString::asprintf("%6u.%03u ", ms / 1000, ms % 1000).toLatin1();
        }
        // Replaced after the UTF-8 conversion, which would otherwise turn the character U+00FF
        // into two valid bytes.
        out += line.toUtf8().replace("<ff>", "\xff") + '\n';
    }
    return out;
}

QByteArray handLog(const QStringList &lines, bool stamped)
{
    return handLog(lines, stamped ? Stamps::Wall : Stamps::None);
}

QString tempsLine(const QString &control, const QString &rest)
{
    QStringList values;
    for (int i = 0; i < 24; ++i)
        values << (i < 6 ? control : rest);
    return "temps " + values.join(' ');
}
