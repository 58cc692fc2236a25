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
// How far a reply's time may stray from the console's last one and still be taken as such.
// Kept short: a console that stalls a little longer than the re-send answers the newer poll
// soon after the older one, and must not be taken for one that lost an answer.
constexpr qint64 replyToleranceMs = 300;

} // namespace

void PollPacer::reset(qint64 nowMs)
{
    m_unanswered = 0;
    m_replyMs = 0;
    m_resync = false;
    holdOff(nowMs);
}

void PollPacer::holdOff(qint64 nowMs)
{
    m_lastPrompt = nowMs;
    m_lastInterrupt = nowMs;
}

void PollPacer::lineTyped(qint64 nowMs)
{
    type(Line::Setup, nowMs);
}

PollPacer::Step PollPacer::tick(qint64 nowMs)
{
    const bool silent =
        nowMs - std::max(m_lastPrompt, m_lastInterrupt) >= interruptAfterMs - tickSlackMs;
    if (silent || m_resync) {
        // Ctrl-C makes the terminal drop its input: what was typed before is answered by
        // nothing but the prompt that Ctrl-C itself brings.
        m_unanswered = 0;
        type(Line::Interrupt, nowMs);
        type(Line::Poll, nowMs);
        if (silent)
            m_lastInterrupt = nowMs;
        const Step step = silent ? Step::InterruptAndPoll : Step::ResyncAndPoll;
        m_resync = false;
        return step;
    }
    const int unansweredPolls = polls();
    // Until Ctrl-C's prompt comes, the poll typed with it is all the console gets.
    if (unansweredPolls >= 2 || (unansweredPolls == 1 && m_typed[0].line == Line::Interrupt))
        return Step::Wait;
    if (unansweredPolls == 1) {
        const Typed &poll = *std::find_if(m_typed, m_typed + m_unanswered,
                                          [](const Typed &typed) { return typed.isPoll(); });
        const qint64 running = std::max(poll.at, m_lastPrompt);
        const qint64 wait = std::max(resendAfterMs, m_replyMs - resendAheadMs);
        if (nowMs - running < wait - tickSlackMs)
            return Step::Wait;
    }
    type(Line::Poll, nowMs);
    return Step::Poll;
}

void PollPacer::type(Line line, qint64 nowMs)
{
    m_typed[m_unanswered++] = {nowMs, line};
}

int PollPacer::polls() const
{
    return int(std::count_if(m_typed, m_typed + m_unanswered,
                             [](const Typed &typed) { return typed.isPoll(); }));
}

bool PollPacer::takeAnswered(bool fullReading, Typed *answered)
{
    // The prompt of a line before the poll was not seen: it came before the panel read the
    // console, or the line was lost.
    if (fullReading && polls() > 0)
        while (!m_typed[0].isPoll())
            std::copy(m_typed + 1, m_typed + m_unanswered--, m_typed);
    if (m_unanswered == 0)
        return false;
    *answered = m_typed[0];
    std::copy(m_typed + 1, m_typed + m_unanswered--, m_typed);
    return true;
}

PollPacer::Answer PollPacer::prompt(bool fullReading, qint64 nowMs)
{
    Answer answer;
    Typed typed;
    if (takeAnswered(fullReading, &typed) && typed.isPoll()) {
        answer.ofPoll = true;
        answer.ageMs = nowMs - typed.at;
        answer.replyMs = nowMs - std::max(typed.at, m_lastPrompt);
        // A console whose answer to the older poll was lost answers the newer one in its
        // usual time, while the older would have taken far longer. Guessing either way could
        // leave one more poll in the console than counted: Ctrl-C sets both straight.
        const qint64 tolerance = std::max(replyToleranceMs, m_replyMs / 2);
        if (fullReading && m_replyMs > 0 && m_unanswered > 0 && m_typed[0].isPoll() &&
            answer.replyMs > m_replyMs + tolerance) {
            const qint64 newerReplyMs = nowMs - std::max(m_typed[0].at, m_lastPrompt);
            if (newerReplyMs < m_replyMs + tolerance) {
                m_resync = true;
                answer.ageMs = nowMs - m_typed[0].at;
                answer.replyMs = newerReplyMs;
            }
        }
        answer.stale = answer.ageMs - answer.replyMs > staleWaitMs;
        // After Ctrl-C the console's time is learnt afresh: it may have changed.
        m_replyMs = m_resync ? 0 : answer.replyMs;
    }
    m_lastPrompt = nowMs;
    return answer;
}

void PollPacer::promptUnread(bool fullReading)
{
    Typed typed;
    takeAnswered(fullReading, &typed);
}

qint64 PollPacer::msSincePrompt(qint64 nowMs) const
{
    return nowMs - m_lastPrompt;
}
