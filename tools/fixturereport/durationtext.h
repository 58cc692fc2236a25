#pragma once

#include <QDateTime>
#include <QString>

// A length of time as the record writes it: "7.5 s", "3 min 05 s", "1 h 00 min 08 s".
QString durationText(double seconds);
// The same with `decimals` digits of the second: "4 min 59.5 s".
QString durationText(double seconds, int decimals);

// The fewest decimals, from `fewest` up to `most`, at which the figure rounded still compares
// with the limit rounded as the figure does with the limit: 10.04 against 10 needs two.
int comparedDecimals(double figure, double limit, int fewest, int most = 3);
// A duration held against a limit, with the precision the comparison needs: 299.5 s against
// 300 s is "4 min 59.5 s", never "5 min 00 s".
QString comparedDuration(double figure, double limit);

// A moment of the log as the record names it: "2026-12-20 09:00:00.000"; wallMs as the log's
// lines have it (a local date and time without time zone).
QString momentText(qint64 wallMs);
// The same as ISO 8601 with the offset from UTC of the clock it was read on:
// "2026-12-20T09:00:00.000+01:00".
QString isoMomentText(qint64 wallMs, int offsetS);
QString isoMomentText(const QDateTime &local, int offsetS);
// "+01:00", "-05:30".
QString offsetText(int offsetS);
