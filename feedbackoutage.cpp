/*
 * Follows a silence from its start to the outage it may become. startCounting() or feedback() sets
 * the start, beginIfDue() is to be called repeatedly to test the limit, and feedback() ends the
 * outage and returns its length.
 */
#include "feedbackoutage.h"

void FeedbackOutage::startCounting(qint64 nowMs)
{
    // Moving the start during an outage would shorten the length reported at its end.
    if (m_on)
        return;
    m_silentSince = nowMs;
    m_counting = true;
}

std::optional<double> FeedbackOutage::feedback(qint64 nowMs)
{
    std::optional<double> ended;
    // Must be read before m_silentSince moves, or the length would be 0.
    if (m_on)
        ended = seconds(nowMs);
    m_on = false;
    m_silentSince = nowMs;
    m_counting = true;
    return ended;
}

bool FeedbackOutage::begin()
{
    if (m_on)
        return false;
    m_on = true;
    return true;
}

bool FeedbackOutage::beginIfDue(qint64 nowMs)
{
    // begin() stands last because it changes m_on: at 9999 ms it is not called, at 10000 it is.
    return m_counting && nowMs - m_silentSince >= limitMs && begin();
}

double FeedbackOutage::seconds(qint64 nowMs) const
{
    return m_counting ? (nowMs - m_silentSince) / 1000.0 : 0.0;
}

QString outageLine(const char *prefix)
{
    return QString(prefix) + QString::number(FeedbackOutage::limitMs / 1000) +
           QStringLiteral(" s: heaters off");
}

QString outageEndLine(const char *prefix, double seconds, const char *suffix)
{
    return QString(prefix) + QString::number(seconds, 'f', 1) + QStringLiteral(" s") + suffix;
}
