#pragma once

class ResultTable;

// Reference rows that take the parse steps apart: what their pieces cost, and what the
// cheaper forms proposed for the misses would cost. Each piece is written here as the
// worker writes it, since the worker's own pieces are private.
namespace DecomposeBench {
void cpldPieces(ResultTable &table, bool quick);
void bmcPieces(ResultTable &table, bool quick);
} // namespace DecomposeBench
