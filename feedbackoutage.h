#pragma once

#include <QElapsedTimer>
#include <QString>
#include <optional>

// The silence of one source of feedback (the BMC's readings in regulation, the board's
// temperature frames in pre-heat): how long it has lasted and whether it has become an outage,
// in which the panel keeps the heaters off. Only feedback ends an outage.
class FeedbackOutage
{
public:
    // Silence this long is an outage.
    static constexpr qint64 limitMs = 10000;

    // Counting starts now (a start request, a link opened), unless an outage is on.
    void startCounting();
    // Feedback has come; counting starts again. The length of the outage it ends, if one was on.
    std::optional<double> feedback();
    // Makes the silence an outage; false if one was on already.
    bool begin();
    // Begins the outage if the silence has reached limitMs; true if this call began it.
    bool beginIfDue();

    bool isOn() const { return m_on; }
    // The silence so far.
    double seconds() const;

private:
    QElapsedTimer m_silence;
    bool m_on = false;
};

// "no BMC reading for 10 s: heaters off", for the prefix of the source.
QString outageLine(const char *prefix);
// "BMC readings back after 23.5 s", for the prefix of the source and what follows the figure.
QString outageEndLine(const char *prefix, double seconds, const char *suffix = "");
