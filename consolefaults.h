#pragma once

#include "fixturefault.h"

#include <QString>

// The console's faults that are raised, and the figures last sent for them, so that a fault
// goes to the window when it begins, ends or changes its figures, not on every prompt.
struct ConsoleFaults
{
    static constexpr FixtureFault::Kind kinds[] = {
        FixtureFault::ConsoleSlow, FixtureFault::ConsoleLogin, FixtureFault::NoRootPrompt};

    bool slow = false;
    double slowSeconds = 0;
    bool login = false;
    bool noRootPrompt = false;
    QString noRootPromptLine;

    bool isRaised(FixtureFault::Kind kind) const;
    // A fault of kind was raised or cleared; the kinds of the other links leave this as it is.
    void note(FixtureFault::Kind kind, bool raised, double seconds);
};
