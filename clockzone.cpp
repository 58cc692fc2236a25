/*
 * Formats a UTC offset and zone name as one log line; the QDateTime overload feeds the other.
 */
#include "clockzone.h"

#include "logtexts.h"

#include <QTimeZone>
#include <cstdlib>

QString clockZoneLine(int offsetFromUtcSeconds, const QByteArray &zoneName)
{
    // The sign is written separately, as -1800 s would otherwise lose it: "-00:30".
    const int minutes = std::abs(offsetFromUtcSeconds) / 60;
    return QString(logtext::clockZone) + (offsetFromUtcSeconds < 0 ? '-' : '+') +
           QString::asprintf("%02d:%02d ", minutes / 60, minutes % 60) +
           (zoneName.isEmpty() ? QStringLiteral("unknown") : QString::fromUtf8(zoneName));
}

QString clockZoneLine(const QDateTime &at)
{
    return clockZoneLine(at.toLocalTime().offsetFromUtc(), QTimeZone::systemTimeZoneId());
}
