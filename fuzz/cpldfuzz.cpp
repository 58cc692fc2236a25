// The CPLD stream parser: the input's bytes arrive from the board in reads of one size.
#include "fuzzharness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzRun run(data, size);
    run.feedCpld(run.body(), run.bodySize());
    return 0;
}
