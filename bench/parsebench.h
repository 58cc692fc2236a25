#pragma once

class ResultTable;

// Throughput of the two parse steps the readyRead handlers run, fed without a port.
namespace ParseBench {
void cpld(ResultTable &table, bool quick);
void bmc(ResultTable &table, bool quick);
} // namespace ParseBench
