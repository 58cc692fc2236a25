/*
 * Times the silence since feedback last came and holds an outage on until feedback() ends it.
 */
#include "feedbackoutage.h"

void FeedbackOutage::startCounting()
{
    if (!m_on)
        m_silence.start();
}

std::optional<double> FeedbackOutage::feedback()
{
    std::optional<double> ended;
    // Read before the restart below, which would set the length back to zero.
    if (m_on)
        ended = seconds();
    m_on = false;
    m_silence.start();
    return ended;
}

bool FeedbackOutage::begin()
{
    if (m_on)
        return false;
    m_on = true;
    return true;
}

bool FeedbackOutage::beginIfDue()
{
    // begin() stands last because it changes m_on: at 9999 ms it is not called, at 10000 it is.
    return m_silence.isValid() && m_silence.elapsed() >= limitMs && begin();
}

double FeedbackOutage::seconds() const
{
    return m_silence.isValid() ? m_silence.elapsed() / 1000.0 : 0.0;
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
