#include "pollpacer.h"

#include <algorithm>

namespace {

// A poll unanswered this long may be lost (a carriage return dropped on the line): one more
// is typed.
constexpr qint64 resendAfterMs = 2000;
// On a console slower than that, one more is typed only this long before the reply in hand
// is due, so that it waits little behind it.
constexpr qint64 resendAheadMs = 1500;
// A poll that waited longer behind another gives a reading older than the console's own time
// allows.
constexpr qint64 staleWaitMs = 2300;
// The poll timer's ticks come a little early or late.
constexpr qint64 tickSlackMs = 100;

} // namespace

PollPacer::PollPacer()
{
    m_clock.start();
}

void PollPacer::reset()
{
    m_unanswered = 0;
    m_replyMs = 0;
    holdOff();
}

void PollPacer::holdOff()
{
    m_lastPrompt = m_clock.elapsed();
    m_lastInterrupt = m_lastPrompt;
}

PollPacer::Step PollPacer::tick()
{
    const qint64 now = m_clock.elapsed();
    if (now - std::max(m_lastPrompt, m_lastInterrupt) >= interruptAfterMs - tickSlackMs) {
        // Ctrl-C makes the terminal drop its input: what was typed before is answered by
        // nothing but the prompt that Ctrl-C itself brings.
        m_unanswered = 0;
        m_lastInterrupt = now;
        type(false);
        type(true);
        return Step::InterruptAndPoll;
    }
    if (m_unanswered == 1) {
        const qint64 running = std::max(m_typed[0].at, m_lastPrompt);
        const qint64 wait = std::max(resendAfterMs, m_replyMs - resendAheadMs);
        if (now - running < wait - tickSlackMs)
            return Step::Wait;
    }
    if (m_unanswered == 2)
        return Step::Wait;
    type(true);
    return Step::Poll;
}

void PollPacer::type(bool isPoll)
{
    m_typed[m_unanswered++] = {m_clock.elapsed(), isPoll};
}

PollPacer::Answer PollPacer::prompt()
{
    const qint64 now = m_clock.elapsed();
    Answer answer;
    if (m_unanswered > 0) {
        const Typed typed = m_typed[0];
        m_typed[0] = m_typed[1];
        --m_unanswered;
        if (typed.isPoll) {
            answer.ofPoll = true;
            answer.ageMs = now - typed.at;
            answer.replyMs = now - std::max(typed.at, m_lastPrompt);
            answer.stale = answer.ageMs - answer.replyMs > staleWaitMs;
            m_replyMs = answer.replyMs;
        }
    }
    m_lastPrompt = now;
    return answer;
}

qint64 PollPacer::msSincePrompt() const
{
    return m_clock.elapsed() - m_lastPrompt;
}
