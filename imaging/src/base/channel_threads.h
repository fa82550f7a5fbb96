// Threads of the kernels: one per channel (or plane), or one per row
// stripe, all joined before the caller goes on. Kernels start no threads
// themselves.
#pragma once

#include <functional>

namespace qxapi {

// Runs body(k) for k = 0 .. count - 1, each on a thread of its own, and
// returns once every started thread has ended. The first exception of a
// body, or of starting a thread, is rethrown then; the process is never
// ended by one. When a thread cannot be started, `unstarted` (when given)
// is first called with the number of bodies that will not run, so that
// started bodies waiting for their peers can go on.
void RunChannelThreads(int count, const std::function<void(int)>& body,
                       const std::function<void(int)>& unstarted = {});

// Rows [first, first + rows) of stripe k when `height` rows are cut into
// `stripes` stripes: each has height / stripes rows (rounded down), the last
// one the remaining rows as well.
struct RowStripe {
    int first;
    int rows;
};
RowStripe StripeOf(int height, int stripes, int k);

// Stripe threads of one step, at most.
inline constexpr int MaxStripeThreads = 8;

// Stripes for `height` rows when each should hold at least `minRows`: 1 to
// MaxStripeThreads.
int StripeCount(int height, int minRows);

// Runs body(first row, row count) for every stripe of StripeOf that has
// rows, each on a thread of its own (RunChannelThreads), so every row of
// `height` is handed out exactly once. Fewer than one stripe counts as one.
void RunStripeThreads(int height, int stripes, const std::function<void(int first, int rows)>& body);

// The stripes of RunStripeThreads, run by the calling thread together with
// the process's parked stripe workers (started on first use, one fewer than
// the caller's usable cores, at most MaxStripeThreads - 1, on the caller's
// cores, joined when the library is unloaded or the process exits). Stripes
// run in any order, several possibly on one thread; the call returns once
// all have ended, then rethrows the first exception of a body. On one
// usable core the calling thread runs them all. When the workers are taken
// (another caller, a stripe body calling it again) or cannot be started,
// RunStripeThreads runs them.
void RunPooledStripes(int height, int stripes, const std::function<void(int first, int rows)>& body);

} // namespace qxapi
