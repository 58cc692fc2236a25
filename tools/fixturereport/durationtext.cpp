/*
 * Turns durations and log moments into display text. From a minute up, a duration is rounded to
 * whole seconds before it is split, so the parts carry correctly: 3599.6 s gives "1 h 00 min 00
 * s", never 60 seconds.
 */
#include "durationtext.h"

#include "logline.h"

#include <cmath>

QString durationText(double seconds)
{
    if (std::abs(seconds) < 60)
        return QString::number(seconds, 'f', 1) + " s";
    const qint64 whole = qRound64(std::abs(seconds));
    const qint64 h = whole / 3600, m = whole / 60 % 60, s = whole % 60;
    const QString sign = seconds < 0 ? QStringLiteral("-") : QString();
    if (h > 0)
        return sign + QString("%1 h %2 min %3 s")
                          .arg(h)
                          .arg(m, 2, 10, QChar('0'))
                          .arg(s, 2, 10, QChar('0'));
    return sign + QString("%1 min %2 s").arg(m).arg(s, 2, 10, QChar('0'));
}

QString momentText(qint64 wallMs)
{
    return stampToDateTime(wallMs).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}
