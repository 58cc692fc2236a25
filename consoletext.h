#pragma once

#include <cstdint>

// What a shell's console output says, read as a terminal shows it: terminal control sequences
// (a colour, a window title, readline's bracketed-paste switch) are no text, and NUL and DEL
// are dropped. The bytes are taken once, as they come, so a read costs only its own bytes.
//
// A root prompt is "root@" and, on the same line, the next "#"; the text before it is one
// reply. Of a reply only lines of hex digits and white space carry digits, so an echoed command
// line, a kernel message or an error text adds none.
class ConsoleText
{
public:
    static constexpr int replyDigitCapacity = 96;

    // Takes size bytes. For each root prompt among them, in order, calls
    // onPrompt(end, digits, count): end is the index just past the prompt's "#", digits the
    // reply's hex digits as values 0 to 15 (at most replyDigitCapacity of them kept) and count
    // how many it had in all.
    template <typename OnPrompt> void scan(const char *bytes, int size, OnPrompt onPrompt)
    {
        for (int i = 0; i < size; ++i)
            if (take(uint8_t(bytes[i])))
                onPrompt(i + 1, m_digits, m_promptDigits);
    }

    // Takes bytes up to the first root prompt among them, passing each character the console
    // shows (the prompt's own included) to onText(c). Returns the index just past the prompt's
    // "#", or -1 when none ended among them.
    template <typename OnText> int scanText(const char *bytes, int size, OnText onText)
    {
        for (int i = 0; i < size; ++i) {
            m_shown = false;
            const bool prompt = take(uint8_t(bytes[i]));
            if (m_shown)
                onText(bytes[i]);
            if (prompt)
                return i + 1;
        }
        return -1;
    }

    // What follows starts a new reply: the digits so far are dropped, and a sequence or a prompt
    // cut off is forgotten. What the console shows (a login prompt) is kept.
    void startReply();
    // A console that has shown nothing yet.
    void reset();

    // How many hex digits the reply before the last prompt had.
    int promptDigits() const { return m_promptDigits; }
    // The text shown last ends in "login:" or "Password:".
    bool asksForLogin() const;

private:
    enum class State { Text, Escape, EscapeIntermediate, Csi, ControlString, ControlStringEscape };

    // True when c closes a root prompt.
    bool take(uint8_t c);
    bool takeText(uint8_t c);
    void endLine();

    State m_state = State::Text;
    // The byte just taken is shown text.
    bool m_shown = false;
    // Digits of the reply's complete hex lines, then those of the line in hand.
    uint8_t m_digits[replyDigitCapacity];
    int m_taken = 0;
    int m_line = 0;
    bool m_lineIsHex = true;
    // How much of "root@" the text has just shown; the line's digits in front of its "r", or
    // -1 if the line held other text before it.
    int m_headMatched = 0;
    int m_digitsBeforeHead = -1;
    bool m_inPrompt = false;
    int m_promptDigits = 0;
    // The last characters of the line, blanks left out, for the login prompt.
    char m_tail[10] = {};
    int m_tailSize = 0;
};
