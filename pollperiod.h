#pragma once

// How often the BMC is polled in regulation, in milliseconds. The heater law steps once a
// reading, so its time step is this period too. A build may set FIXTUREPANEL_POLL_PERIOD_MS to
// run the law at another period.
#ifndef FIXTUREPANEL_POLL_PERIOD_MS
#define FIXTUREPANEL_POLL_PERIOD_MS 500
#endif
inline constexpr int pollPeriodMs = FIXTUREPANEL_POLL_PERIOD_MS;
