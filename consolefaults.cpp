/*
 * Keeps the state of three console faults: note sets the flags isRaised reads, and other kinds
 * read as false.
 */
#include "consolefaults.h"

bool ConsoleFaults::isRaised(FixtureFault::Kind kind) const
{
    switch (kind) {
    case FixtureFault::ConsoleSlow:
        return slow;
    case FixtureFault::ConsoleLogin:
        return login;
    case FixtureFault::NoRootPrompt:
        return noRootPrompt;
    default:
        return false;
    }
}

void ConsoleFaults::note(FixtureFault::Kind kind, bool raised, double seconds)
{
    switch (kind) {
    case FixtureFault::ConsoleSlow:
        slow = raised;
        // Stored on clearing too, so it can change while slow is false.
        slowSeconds = seconds;
        break;
    case FixtureFault::ConsoleLogin:
        login = raised;
        break;
    case FixtureFault::NoRootPrompt:
        // noRootPromptLine is not updated here.
        noRootPrompt = raised;
        break;
    default:
        break;
    }
}
