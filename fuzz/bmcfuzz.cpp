// The BMC reply collector: the input's bytes arrive from the console in reads of one size.
#include "fuzzharness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzRun run(data, size);
    run.feedBmc(run.body(), run.bodySize());
    return 0;
}
