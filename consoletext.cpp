#include "consoletext.h"

#include <cstring>

namespace {

constexpr uint8_t esc = 0x1B;
constexpr uint8_t bel = 0x07;
// CAN and SUB abort a sequence on a terminal.
constexpr uint8_t can = 0x18;
constexpr uint8_t sub = 0x1A;
const char promptHead[] = "root@";
constexpr int promptHeadLength = sizeof(promptHead) - 1;
const char loginPrompt[] = "login:";
const char passwordPrompt[] = "Password:";

bool isWhiteSpace(uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int hexValue(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// ESC ] (operating system command), ESC P, ESC X, ESC ^ and ESC _ open a control string.
bool opensControlString(uint8_t c)
{
    return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_';
}

bool endsWith(const char *tail, int size, const char *word, int length)
{
    return size >= length && std::memcmp(tail + size - length, word, size_t(length)) == 0;
}

} // namespace

void ConsoleText::startReply()
{
    m_state = State::Text;
    m_taken = 0;
    m_line = 0;
    m_lineIsHex = true;
    m_headMatched = 0;
    m_digitsBeforeHead = -1;
    m_inPrompt = false;
}

void ConsoleText::reset()
{
    startReply();
    m_tailSize = 0;
}

bool ConsoleText::asksForLogin() const
{
    return endsWith(m_tail, m_tailSize, loginPrompt, sizeof(loginPrompt) - 1) ||
           endsWith(m_tail, m_tailSize, passwordPrompt, sizeof(passwordPrompt) - 1);
}

bool ConsoleText::take(uint8_t c)
{
    // A terminal ignores them wherever they come.
    if (c == 0x00 || c == 0x7F)
        return false;
    switch (m_state) {
    case State::Text:
        if (c == esc) {
            m_state = State::Escape;
            return false;
        }
        return takeText(c);
    case State::Escape:
        if (c == '[') {
            m_state = State::Csi;
            return false;
        }
        if (opensControlString(c)) {
            m_state = State::ControlString;
            return false;
        }
        if (c >= 0x20 && c <= 0x2F) {
            m_state = State::EscapeIntermediate;
            return false;
        }
        break;
    case State::EscapeIntermediate:
        if (c >= 0x20 && c <= 0x2F)
            return false;
        break;
    case State::Csi:
        // Parameter and intermediate bytes, then one final byte.
        if (c >= 0x20 && c <= 0x3F)
            return false;
        if (c >= 0x40 && c <= 0x7E) {
            m_state = State::Text;
            return false;
        }
        m_state = State::Text;
        return take(c);
    case State::ControlString:
        // Up to BEL or ESC \. A line feed ends it too: no title holds one, and a stray ESC ]
        // on the line must not hide every prompt after it.
        if (c == esc)
            m_state = State::ControlStringEscape;
        else if (c == bel || c == can || c == sub)
            m_state = State::Text;
        else if (c == '\n') {
            m_state = State::Text;
            m_shown = true;
            endLine();
        }
        return false;
    case State::ControlStringEscape:
        if (c == '\\') {
            m_state = State::Text;
            return false;
        }
        // The ESC ended the string and opens a sequence of its own.
        m_state = State::Escape;
        return take(c);
    }
    // ESC, intermediate bytes, one final byte: the two-byte ESC x and the likes of ESC ( B. A
    // byte that cannot end the sequence breaks it off and counts as text.
    m_state = State::Text;
    if (c >= 0x30 && c <= 0x7E)
        return false;
    return take(c);
}

bool ConsoleText::takeText(uint8_t c)
{
    m_shown = true;
    if (c == '\n') {
        endLine();
        return false;
    }
    if (!isWhiteSpace(c)) {
        if (m_tailSize == int(sizeof(m_tail))) {
            std::memmove(m_tail, m_tail + 1, sizeof(m_tail) - 1);
            --m_tailSize;
        }
        m_tail[m_tailSize++] = char(c);
    }

    if (m_inPrompt) {
        if (c == '#') {
            m_promptDigits = m_taken + (m_digitsBeforeHead > 0 ? m_digitsBeforeHead : 0);
            startReply();
            return true;
        }
    } else if (c == uint8_t(promptHead[m_headMatched])) {
        if (m_headMatched == 0)
            m_digitsBeforeHead = m_lineIsHex ? m_line : -1;
        m_inPrompt = ++m_headMatched == promptHeadLength;
    } else if (c == uint8_t(promptHead[0])) {
        m_headMatched = 1;
        m_digitsBeforeHead = m_lineIsHex ? m_line : -1;
    } else {
        m_headMatched = 0;
    }

    if (!m_lineIsHex || isWhiteSpace(c))
        return false;
    const int value = hexValue(c);
    if (value < 0) {
        m_lineIsHex = false;
        return false;
    }
    if (m_taken + m_line < replyDigitCapacity)
        m_digits[m_taken + m_line] = uint8_t(value);
    ++m_line;
    return false;
}

void ConsoleText::endLine()
{
    if (m_lineIsHex)
        m_taken += m_line;
    m_line = 0;
    m_lineIsHex = true;
    // "root@" and its "#" are on one line.
    m_headMatched = 0;
    m_inPrompt = false;
    m_tailSize = 0;
}
