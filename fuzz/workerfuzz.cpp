// Both links of one worker, interleaved. After the control byte the input is a list of
// records: a tag byte (bit 7: 0 for the CPLD link, 1 for the BMC link; bits 0-6: length) and
// that many bytes for the link.
#include "fuzzharness.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzRun run(data, size);
    const uint8_t *at = run.body();
    const uint8_t *end = at + run.bodySize();
    while (at < end) {
        const uint8_t tag = *at++;
        const size_t n = std::min<size_t>(tag & 0x7F, size_t(end - at));
        if (tag & 0x80)
            run.feedBmc(at, n);
        else
            run.feedCpld(at, n);
        at += n;
    }
    return 0;
}
