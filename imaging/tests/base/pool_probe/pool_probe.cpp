// A library of its own holding the stripe workers, loaded and unloaded by
// the pooled-stripe tests.
#include <atomic>

#include "base/channel_threads.h"

extern "C" __attribute__((visibility("default"))) int pool_probe_rows(int height)
{
    std::atomic<int> rows{0};
    qxapi::RunPooledStripes(height, qxapi::MaxStripeThreads, [&rows](int, int count) { rows += count; });
    return rows.load();
}
