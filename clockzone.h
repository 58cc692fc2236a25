#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The "clock zone: " line, which tells in what zone the log's wall times were taken: the
// offset from UTC as ±HH:MM and the zone's IANA name, "unknown" when the system names none.
QString clockZoneLine(int offsetFromUtcSeconds, const QByteArray &zoneName);
// The line for the system's zone at the moment at.
QString clockZoneLine(const QDateTime &at);
