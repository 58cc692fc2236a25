#pragma once

class ResultTable;

namespace SlowConsoleBench {
// A console that runs one command at a time and needs 700 ms for each poll: how old each
// reading is when its control frame goes out, and whether that age grows over the run.
void readingAge(ResultTable &table, bool quick);
// The same for consoles of 3 s and 8 s a command, and how many polls wait in their input.
void readingAgeOfSlowerConsoles(ResultTable &table, bool quick);
} // namespace SlowConsoleBench
