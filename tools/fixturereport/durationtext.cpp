/*
 * Turns lengths of time, moments and UTC offsets into the text a reader sees. Durations are
 * rounded before they are split into hours, minutes and seconds, and comparedDuration() first asks
 * comparedDecimals() how many digits keep a figure on its own side of a limit.
 */
#include "durationtext.h"

#include "logline.h"

#include <cmath>

namespace {

double roundedTo(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

int sign(double value)
{
    // Differences within 1e-9 count as equal, so the noise of scaling and rounding does not pass
    // for a real one.
    return value > 1e-9 ? 1 : value < -1e-9 ? -1 : 0;
}

} // namespace

QString durationText(double seconds)
{
    return durationText(seconds, std::abs(seconds) < 60 ? 1 : 0);
}

QString durationText(double seconds, int decimals)
{
    // Rounded first, so that 59.96 s at one decimal is "1 min 00.0 s", not "60.0 s".
    const double rounded = roundedTo(std::abs(seconds), decimals);
    // No minus sign for what rounds to nothing: -0.04 at one decimal is "0.0 s".
    const QString sign = seconds < 0 && rounded > 0 ? QStringLiteral("-") : QString();
    if (rounded < 60)
        return sign + QString::number(rounded, 'f', decimals) + " s";
    // The small addition keeps a value just below a whole second from losing that second; the
    // fraction may then be slightly negative, hence the max() below.
    const qint64 whole = qint64(std::floor(rounded + 1e-9));
    const double fraction = rounded - whole;
    const qint64 h = whole / 3600, m = whole / 60 % 60;
    const double s = whole % 60 + std::max(0.0, fraction);
    const QString secondsPart =
        QString::number(s, 'f', decimals).rightJustified(decimals > 0 ? 3 + decimals : 2, '0');
    if (h > 0)
        return sign + QString("%1 h %2 min %3 s").arg(h).arg(m, 2, 10, QChar('0')).arg(secondsPart);
    return sign + QString("%1 min %2 s").arg(m).arg(secondsPart);
}

int comparedDecimals(double figure, double limit, int fewest, int most)
{
    int decimals = fewest;
    // At `most` the search ends even if the two still read alike: 10.0001 against 10 stays at
    // three decimals.
    while (decimals < most &&
           sign(roundedTo(figure, decimals) - roundedTo(limit, decimals)) != sign(figure - limit))
        ++decimals;
    return decimals;
}

QString comparedDuration(double figure, double limit)
{
    return durationText(figure, comparedDecimals(figure, limit, std::abs(figure) < 60 ? 1 : 0));
}

QString momentText(qint64 wallMs)
{
    return stampToDateTime(wallMs).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

QString offsetText(int offsetS)
{
    const int minutes = std::abs(offsetS) / 60;
    return QString::asprintf("%c%02d:%02d", offsetS < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

QString isoMomentText(qint64 wallMs, int offsetS)
{
    return isoMomentText(stampToDateTime(wallMs), offsetS);
}

QString isoMomentText(const QDateTime &local, int offsetS)
{
    return local.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz")) + offsetText(offsetS);
}
