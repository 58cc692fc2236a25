#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

// When the next poll may be typed into the BMC console, and which one a prompt answers. A
// shell runs the lines typed into it one after the other, so every poll typed while another
// is unanswered waits behind it: at most one is typed ahead, and only as late as keeps its
// wait short. A console that shows no prompt for 10 s gets Ctrl-C, which drops what waits in
// its input and stops what hangs.
class PollPacer
{
public:
    enum class Step { Wait, Poll, InterruptAndPoll };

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

    PollPacer();

    // A new console: nothing typed is awaited.
    void reset();
    // A new regulation: the console's silence counts from now.
    void holdOff();
    // What to type at this tick of the poll timer; what it returns counts as typed.
    Step tick();
    Answer prompt();
    qint64 msSincePrompt() const;

private:
    struct Typed
    {
        qint64 at = 0;
        bool isPoll = false;
    };

    void type(bool isPoll);

    QElapsedTimer m_clock;
    Typed m_typed[2];
    int m_unanswered = 0;
    qint64 m_lastPrompt = 0;
    qint64 m_lastInterrupt = 0;
    // How long the console took for its last reply.
    qint64 m_replyMs = 0;
};
