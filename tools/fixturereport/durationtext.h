#pragma once

#include <QString>

// A length of time as the record writes it: "7.5 s", "3 min 05 s", "1 h 00 min 08 s".
QString durationText(double seconds);

// A moment of the log as the record names it: "2026-12-20 09:00:00.000"; wallMs as the log's
// lines have it (a local date and time without time zone).
QString momentText(qint64 wallMs);
