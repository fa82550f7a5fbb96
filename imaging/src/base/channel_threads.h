// One thread per channel (or per plane), joined before the caller goes on.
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

} // namespace qxapi
