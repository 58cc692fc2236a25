#pragma once

#include <QtGlobal>

// When the next poll may be typed into the BMC console, and which typed line a prompt
// answers. A shell runs the lines typed into it one after the other, so every poll typed
// while another is unanswered waits behind it: at most one is typed ahead, and only as late as
// keeps its wait short. A console that shows no prompt for 10 s gets Ctrl-C, which drops what
// waits in its input and stops what hangs. Every call is given the present time, nowMs, in
// milliseconds of one monotonic clock.
class PollPacer
{
public:
    enum class Step { Wait, Poll, InterruptAndPoll, ResyncAndPoll };

    // What a prompt answered.
    struct Answer
    {
        // It answered a poll, which was typed ageMs ago and took the console replyMs.
        bool ofPoll = false;
        qint64 ageMs = 0;
        qint64 replyMs = 0;
        // The poll waited so long behind another that its reading is stale.
        bool stale = false;
    };

    static constexpr qint64 interruptAfterMs = 10000;

    // A new console: nothing typed is awaited.
    void reset(qint64 nowMs);
    // A new regulation: the console's silence counts from now.
    void holdOff(qint64 nowMs);
    // A line other than a poll was typed into a new console ("stty -echo"): its prompt
    // answers it.
    void lineTyped(qint64 nowMs);
    // What to type at this tick of the poll timer; what it returns counts as typed.
    Step tick(qint64 nowMs);
    // A prompt, after a reply that holds a whole reading or not.
    Answer prompt(bool fullReading, qint64 nowMs);
    // A prompt in console text thrown away: it answered a line, but when is not known.
    void promptUnread(bool fullReading);
    qint64 msSincePrompt(qint64 nowMs) const;

private:
    enum class Line { Poll, Setup, Interrupt };
    struct Typed
    {
        qint64 at = 0;
        Line line = Line::Poll;
        bool isPoll() const { return line == Line::Poll; }
    };

    void type(Line line, qint64 nowMs);
    int polls() const;
    // The line the prompt answers leaves the queue; a whole reading answers a poll only.
    bool takeAnswered(bool fullReading, Typed *answered);

    // A line besides the polls ("stty -echo", Ctrl-C) and two polls at most.
    Typed m_typed[3];
    int m_unanswered = 0;
    qint64 m_lastPrompt = 0;
    qint64 m_lastInterrupt = 0;
    // How long the console took for its last reply; 0 while not known.
    qint64 m_replyMs = 0;
    // The prompts showed an answer lost: the next tick types Ctrl-C.
    bool m_resync = false;
};
