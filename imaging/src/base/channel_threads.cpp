#include "base/channel_threads.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace qxapi {

void RunChannelThreads(int count, const std::function<void(int)>& body, const std::function<void(int)>& unstarted)
{
    if (count <= 0)
        return;
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(count));
    std::vector<std::thread> threads;
    std::exception_ptr start_failure;
    try {
        threads.reserve(static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k)
            threads.emplace_back([&body, &failures, k] {
                try {
                    body(k);
                } catch (...) {
                    failures[static_cast<std::size_t>(k)] = std::current_exception();
                }
            });
    } catch (...) {
        start_failure = std::current_exception();
        if (unstarted) {
            try {
                unstarted(count - static_cast<int>(threads.size()));
            } catch (...) {
            }
        }
    }
    for (std::thread& t : threads)
        t.join();
    if (start_failure)
        std::rethrow_exception(start_failure);
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

RowStripe StripeOf(int height, int stripes, int k)
{
    const int each = height / stripes;
    const int first = k * each;
    return {first, k == stripes - 1 ? height - first : each};
}

int StripeCount(int height, int minRows)
{
    return std::clamp(height / std::max(minRows, 1), 1, MaxStripeThreads);
}

void RunStripeThreads(int height, int stripes, const std::function<void(int first, int rows)>& body)
{
    if (height <= 0)
        return;
    stripes = stripes < 1 ? 1 : stripes;
    // With more stripes than rows only the last one has rows.
    const int skipped = height < stripes ? stripes - 1 : 0;
    RunChannelThreads(stripes - skipped, [&](int k) {
        const RowStripe stripe = StripeOf(height, stripes, k + skipped);
        body(stripe.first, stripe.rows);
    });
}

} // namespace qxapi
