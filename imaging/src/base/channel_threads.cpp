#include "base/channel_threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

namespace qxapi {

namespace {

// Bodies 0 .. count - 1 of one pooled call, claimed one at a time.
struct PoolJob {
    const std::function<void(int)>* body;
    int count;
    std::atomic<int> next{0};
    std::vector<std::exception_ptr> failures;
    int inside = 0; // workers that took the job (under the pool's mutex)

    void RunClaimed()
    {
        for (int k = next.fetch_add(1); k < count; k = next.fetch_add(1)) {
            try {
                (*body)(k);
            } catch (...) {
                failures[static_cast<std::size_t>(k)] = std::current_exception();
            }
        }
    }
};

// Set once the pool is destroyed: later calls run without it.
std::atomic<bool> pool_gone{false};

class StripePool {
public:
    StripePool() = default;
    StripePool(const StripePool&) = delete;
    StripePool& operator=(const StripePool&) = delete;

    ~StripePool()
    {
        pool_gone = true;
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : workers_) {
            if (t.get_id() == std::this_thread::get_id())
                t.detach();
            else
                t.join();
        }
    }

    // Runs body(k) for k < count on the caller and the workers (the caller
    // alone on one core); false, with nothing run, when the workers are
    // taken or none could be started.
    bool Run(int count, const std::function<void(int)>& body)
    {
        cpu_set_t cores;
        CPU_ZERO(&cores);
        if (sched_getaffinity(0, sizeof cores, &cores) != 0)
            return false;
        const int wanted = std::clamp(CPU_COUNT(&cores), 1, MaxStripeThreads) - 1;
        PoolJob job{&body, count, {0}, std::vector<std::exception_ptr>(static_cast<std::size_t>(count))};
        if (wanted == 0) {
            job.RunClaimed();
        } else {
            if (!Post(job, cores, wanted))
                return false;
            wake_.notify_all();
            job.RunClaimed();
            std::unique_lock lock(mutex_);
            job_ = nullptr; // every body is claimed: no worker takes it now
            finished_.wait(lock, [&job] { return job.inside == 0; });
            busy_ = false;
        }
        for (const std::exception_ptr& failure : job.failures)
            if (failure)
                std::rethrow_exception(failure);
        return true;
    }

private:
    // Hands the job to the workers; false when they are taken or none
    // could be started.
    bool Post(PoolJob& job, const cpu_set_t& cores, int wanted)
    {
        const std::lock_guard lock(mutex_);
        if (busy_ || stop_)
            return false;
        Prepare(cores, wanted);
        if (workers_.empty())
            return false;
        busy_ = true;
        job_ = &job;
        ++generation_;
        return true;
    }

    // Puts the workers on the caller's cores and starts the missing ones
    // (under the mutex); a thread that cannot be started leaves fewer.
    void Prepare(const cpu_set_t& cores, int wanted)
    {
        if (!CPU_EQUAL(&cores, &cores_)) {
            for (std::thread& t : workers_)
                pthread_setaffinity_np(t.native_handle(), sizeof cores, &cores);
            cores_ = cores;
        }
        try {
            while (static_cast<int>(workers_.size()) < wanted) {
                workers_.emplace_back([this, seen = generation_] { Work(seen); });
                pthread_setaffinity_np(workers_.back().native_handle(), sizeof cores, &cores);
            }
        } catch (...) {
        }
    }

    // `seen`: the last job the worker is not to take.
    void Work(std::uint64_t seen)
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || (job_ && generation_ != seen); });
            if (stop_)
                return;
            seen = generation_;
            PoolJob* job = job_;
            ++job->inside;
            lock.unlock();
            job->RunClaimed();
            lock.lock();
            if (--job->inside == 0)
                finished_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::vector<std::thread> workers_;
    cpu_set_t cores_{};
    PoolJob* job_ = nullptr;
    std::uint64_t generation_ = 0;
    bool busy_ = false;
    bool stop_ = false;
};

StripePool& ThePool()
{
    static StripePool pool;
    return pool;
}

} // namespace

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

void RunPooledStripes(int height, int stripes, const std::function<void(int first, int rows)>& body)
{
    if (height <= 0)
        return;
    stripes = stripes < 1 ? 1 : stripes;
    const int skipped = height < stripes ? stripes - 1 : 0;
    const std::function<void(int)> stripe = [&](int k) {
        const RowStripe rows = StripeOf(height, stripes, k + skipped);
        body(rows.first, rows.rows);
    };
    if (stripes - skipped == 1) {
        stripe(0);
        return;
    }
    if (pool_gone || !ThePool().Run(stripes - skipped, stripe))
        RunChannelThreads(stripes - skipped, stripe);
}

} // namespace qxapi
