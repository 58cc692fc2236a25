#include "consoletext.h"

namespace {

constexpr char esc = '\x1B';
constexpr char bel = '\x07';

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int hexValue(char c)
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
bool opensControlString(char c)
{
    return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_';
}

// The end of the control sequence that starts with the ESC at text[at]: the index of its last
// byte plus one. A sequence broken off by a byte that cannot belong to it ends before that
// byte, which then counts as text.
int sequenceEnd(const char *text, int size, int at)
{
    int i = at + 1;
    if (i == size)
        return i;
    const char kind = text[i];
    if (kind == '[') {
        // Parameter and intermediate bytes, then one final byte.
        for (++i; i < size && text[i] >= 0x20 && text[i] <= 0x3F; ++i) {
        }
        return i < size && text[i] >= 0x40 && text[i] <= 0x7E ? i + 1 : i;
    }
    if (opensControlString(kind)) {
        // Up to BEL or ESC \, or to the end of the text: the prompt can cut a window title.
        for (++i; i < size; ++i) {
            if (text[i] == bel)
                return i + 1;
            if (text[i] == esc)
                return i + 1 < size && text[i + 1] == '\\' ? i + 2 : i;
        }
        return size;
    }
    // ESC, intermediate bytes, one final byte: the two-byte ESC x and the likes of ESC ( B.
    for (; i < size && text[i] >= 0x20 && text[i] <= 0x2F; ++i) {
    }
    return i < size && text[i] >= 0x30 && text[i] <= 0x7E ? i + 1 : i;
}

} // namespace

namespace ConsoleText {

int replyDigits(const char *text, int size, uint8_t *digits, int capacity)
{
    // The digits of the line in hand are written behind those of the lines taken so far and
    // given up again if the line turns out to hold anything else.
    int taken = 0;
    int line = 0;
    bool lineIsHex = true;
    const auto endLine = [&] {
        if (lineIsHex)
            taken += line;
        line = 0;
        lineIsHex = true;
    };
    for (int i = 0; i < size; ++i) {
        const char c = text[i];
        if (c == esc) {
            i = sequenceEnd(text, size, i) - 1;
            continue;
        }
        if (c == '\n') {
            endLine();
            continue;
        }
        if (!lineIsHex || isWhiteSpace(c))
            continue;
        const int value = hexValue(c);
        if (value < 0) {
            lineIsHex = false;
            continue;
        }
        if (taken + line < capacity)
            digits[taken + line] = uint8_t(value);
        ++line;
    }
    endLine();
    return taken;
}

} // namespace ConsoleText
