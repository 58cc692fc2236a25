#pragma once

#include <cstdint>

// What of a shell's console output can be a dump of `ipmitool raw`. Terminal control
// sequences (a colour, a window title, readline's bracketed-paste switch) are not text; once
// they are gone, only lines of hex digits and white space carry digits, so an echoed command
// line, a kernel message or an error text adds none.
namespace ConsoleText {

// The hex digits of the reply text, as values 0 to 15, in order. Writes at most capacity of
// them to digits and returns how many there are in all.
int replyDigits(const char *text, int size, uint8_t *digits, int capacity);

} // namespace ConsoleText
