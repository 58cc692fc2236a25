#include "safetylimits.h"

#include <cstdio>

// Writes the package's limits.ini: every limit of the heater checks with its default, from the
// one table the panel reads them by.
int main()
{
    const QByteArray text = defaultLimitsText().toUtf8();
    return std::fwrite(text.constData(), 1, size_t(text.size()), stdout) == size_t(text.size()) ? 0
                                                                                                : 1;
}
