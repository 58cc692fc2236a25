#pragma once

class ResultTable;

// Figures over real pseudo-terminals with the worker in its own port thread.
namespace LinkBench {
// From the prompt that ends a reply to the last byte of the control frame it causes; with
// liftSteps, every reading also steps the lift (and saves the position) first.
void readingToControlFrame(ResultTable &table, bool quick, bool liftSteps);
// The poll period as the console sees it.
void pollPeriod(ResultTable &table, bool quick);
} // namespace LinkBench
