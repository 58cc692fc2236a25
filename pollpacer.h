#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

// When the next poll may be typed into the BMC console, and which typed line a prompt
// answers. A shell runs the lines typed into it one after the other, so every poll typed
// while another is unanswered waits behind it: at most one is typed ahead, and only as late as
// keeps its wait short. A console that shows no prompt for 10 s gets Ctrl-C, which drops what
// waits in its input and stops what hangs.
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

    PollPacer();

    // A new console: nothing typed is awaited.
    void reset();
    // A new regulation: the console's silence counts from now.
    void holdOff();
    // A line other than a poll was typed into a new console ("stty -echo"): its prompt
    // answers it.
    void lineTyped();
    // What to type at this tick of the poll timer; what it returns counts as typed.
    Step tick();
    // A prompt, after a reply that holds a whole reading or not.
    Answer prompt(bool fullReading);
    // A prompt in console text thrown away: it answered a line, but when is not known.
    void promptUnread(bool fullReading);
    qint64 msSincePrompt() const;

private:
    enum class Line { Poll, Setup, Interrupt };
    struct Typed
    {
        qint64 at = 0;
        Line line = Line::Poll;
        bool isPoll() const { return line == Line::Poll; }
    };

    void type(Line line);
    int polls() const;
    // The line the prompt answers leaves the queue; a whole reading answers a poll only.
    bool takeAnswered(bool fullReading, Typed *answered);

    QElapsedTimer m_clock;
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
