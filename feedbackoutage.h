#pragma once

#include <QString>
#include <optional>

// The silence of one source of feedback (the BMC's readings in regulation, the board's
// temperature frames in pre-heat): how long it has lasted and whether it has become an outage,
// in which the panel keeps the heaters off. Only feedback ends an outage. The present time,
// nowMs, is given in milliseconds of one monotonic clock.
class FeedbackOutage
{
public:
    // Silence this long is an outage.
    static constexpr qint64 limitMs = 10000;

    // Counting starts now (a start request, a link opened), unless an outage is on.
    void startCounting(qint64 nowMs);
    // Feedback has come; counting starts again. The length of the outage it ends, if one was on.
    std::optional<double> feedback(qint64 nowMs);
    // Makes the silence an outage; false if one was on already.
    bool begin();
    // Begins the outage if the silence has reached limitMs; true if this call began it.
    bool beginIfDue(qint64 nowMs);

    bool isOn() const { return m_on; }
    // The silence so far.
    double seconds(qint64 nowMs) const;

private:
    // When the silence began; not counting before the first start or feedback.
    qint64 m_silentSince = 0;
    bool m_counting = false;
    bool m_on = false;
};

// "no BMC reading for 10 s: heaters off", for the prefix of the source.
QString outageLine(const char *prefix);
// "BMC readings back after 23.5 s", for the prefix of the source and what follows the figure.
QString outageEndLine(const char *prefix, double seconds, const char *suffix = "");
