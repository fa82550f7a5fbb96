/*
 * RectifyBands picks the sample type and runs a BandRing on it. Run starts one thread per channel,
 * each running ChannelBody. ChannelBody resamples its channel band by band into the band's ring
 * slot, then interleaves its share of every band that all channels have finished. Per-band
 * counters (resampled_, interleaved_) record finished channels; progress_ counts every event and
 * is what threads sleep on, and failed_ stops all threads after one failure.
 */
#include "rectify/rectify_bands.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include <xmmintrin.h>

#include <qxapi/qxapi_exception.h>

#include "base/channel_threads.h"
#include "base/sample_types.h"
#include "rectify/warp_channel.h"

namespace qxapi {

namespace {

// Each band is 32 rows; the last band holds the remainder.
constexpr int BandRows = 32;
// Six bands can be in flight, so a thread may be at most six bands ahead of the slowest.
constexpr int RingSlots = 6;

// out[p * N + c] = planes[c][p] for the pixels p of [begin, end).
template <typename T, int N>
void InterleaveFixed(T* out, const T* const* planes, std::size_t begin, std::size_t end)
{
    for (std::size_t p = begin; p < end; ++p)
        for (int c = 0; c < N; ++c)
            out[p * N + c] = planes[c][p];
}

// InterleaveFixed for float pixels of a multiple of 4 channels at a 16-byte
// aligned address, with streaming stores: the result is written once and
// not read back soon, so its lines need not be fetched first.
template <int N>
void InterleaveFloatStreaming(float* out, const float* const* planes, std::size_t begin, std::size_t end)
{
    static_assert(N % 4 == 0);
    for (std::size_t p = begin; p < end; ++p)
        for (int c = 0; c < N; c += 4)
            _mm_stream_ps(out + p * N + c,
                          _mm_setr_ps(planes[c][p], planes[c + 1][p], planes[c + 2][p], planes[c + 3][p]));
    // Streaming stores are weakly ordered. The fence makes them precede later stores, such as the
    // counter increment that tells peers the share is written.
    _mm_sfence();
}

template <typename T>
void Interleave(T* out, const T* const* planes, int n, std::size_t begin, std::size_t end)
{
    if constexpr (std::is_same_v<T, float>) {
        // Each 12-float pixel is 48 bytes, so once out is 16-byte aligned every 4-float store is
        // aligned too.
        if (n == 12 && reinterpret_cast<std::uintptr_t>(out) % 16 == 0) {
            InterleaveFloatStreaming<12>(out, planes, begin, end);
            return;
        }
    }
    // Fixed channel counts give inner loops of constant length; other counts take the general
    // loop.
    switch (n) {
    case 3: InterleaveFixed<T, 3>(out, planes, begin, end); return;
    case 6: InterleaveFixed<T, 6>(out, planes, begin, end); return;
    case 12: InterleaveFixed<T, 12>(out, planes, begin, end); return;
    default:
        for (std::size_t p = begin; p < end; ++p)
            for (int c = 0; c < n; ++c)
                out[p * static_cast<std::size_t>(n) + static_cast<std::size_t>(c)] = planes[c][p];
    }
}

// Thrown inside a channel thread when a peer failed, to end it quietly.
struct PeerFailed {};

template <typename T>
class BandRing {
public:
    // bands_ rounds up, so a height of 100 gives 4 bands. The ring holds RingSlots * n_ planes of
    // 32 rows each.
    BandRing(const raster_descriptor_t& result, const ChannelImages& channels, const std::vector<WarpTable>& tables)
        : result_(result),
          channels_(channels),
          tables_(tables),
          n_(static_cast<int>(channels.size())),
          width_(result.size.x),
          height_(result.size.y),
          bands_((height_ + BandRows - 1) / BandRows),
          plane_size_(static_cast<std::size_t>(BandRows) * static_cast<std::size_t>(width_)),
          slots_(new T[static_cast<std::size_t>(RingSlots) * static_cast<std::size_t>(n_) * plane_size_]),
          resampled_(new std::atomic<int>[static_cast<std::size_t>(bands_)]),
          interleaved_(new std::atomic<int>[static_cast<std::size_t>(bands_)])
    {
        // The atomic arrays are set to 0 explicitly before any thread reads them.
        for (int b = 0; b < bands_; ++b) {
            resampled_[static_cast<std::size_t>(b)].store(0);
            interleaved_[static_cast<std::size_t>(b)].store(0);
        }
    }

    void Run()
    {
        RunChannelThreads(
            n_,
            [this](int k) {
                // PeerFailed only ends this thread. Any other exception marks the failure and
                // wakes the peers before it propagates.
                try {
                    ChannelBody(k);
                } catch (const PeerFailed&) {
                } catch (...) {
                    Fail();
                    throw;
                }
            },
            [this](int) { Fail(); });
    }

private:
    T* Plane(int band, int channel) const
    {
        // Bands six apart share a slot: band 7 uses slot 1, like band 1.
        const std::size_t slot = static_cast<std::size_t>(band % RingSlots);
        return slots_.get() + (slot * static_cast<std::size_t>(n_) + static_cast<std::size_t>(channel)) * plane_size_;
    }
    // For a height of 100, band 3 has min(32, 4) = 4 rows.
    int Rows(int band) const { return std::min(BandRows, height_ - band * BandRows); }
    // A band counter reaches n_ once every channel thread has signalled that band.
    bool Resampled(int band) const { return resampled_[static_cast<std::size_t>(band)].load() == n_; }
    bool Interleaved(int band) const { return interleaved_[static_cast<std::size_t>(band)].load() == n_; }

    void Signal(std::atomic<int>& counter)
    {
        // The band counter moves before progress_, so a thread woken by progress_ sees the new
        // count.
        counter.fetch_add(1);
        progress_.fetch_add(1);
        progress_.notify_all();
    }

    void Fail()
    {
        failed_.store(true);
        // Bumping progress_ lets threads blocked in wait(seen) return and see failed_.
        progress_.fetch_add(1);
        progress_.notify_all();
    }

    // Sleeps until some counter moved; ends the thread when a peer failed.
    void WaitForProgress(unsigned seen)
    {
        // Callers load seen before their checks, so a change made between the check and this wait
        // makes the wait return at once.
        progress_.wait(seen);
        if (failed_.load())
            throw PeerFailed{};
    }

    void ResampleBand(int k, int band, const SampleGrid<const T>& source, const std::vector<ColumnPlan>& plan)
    {
        const int rows = Rows(band);
        SampleGrid<T> plane;
        plane.origin = Plane(band, k);
        plane.pixelStep = 1;
        plane.lineStep = width_;
        plane.width = width_;
        plane.height = rows;
        // Cleared so that samples WarpRows leaves unwritten become 0.
        std::fill(plane.origin, plane.origin + static_cast<std::size_t>(rows) * width_, T{});
        WarpRows<T>(source, plan, 1.0, plane, band * BandRows, band * BandRows + rows);
        Signal(resampled_[static_cast<std::size_t>(band)]);
    }

    // Share k of the band's pixels, all channels of each.
    void InterleaveShare(int k, int band)
    {
        const std::size_t pixels = static_cast<std::size_t>(Rows(band)) * static_cast<std::size_t>(width_);
        // Shares split the band's pixels without gaps or overlap: 100 pixels among 3 threads give
        // [0, 33), [33, 66) and [66, 100).
        const std::size_t begin = pixels * static_cast<std::size_t>(k) / static_cast<std::size_t>(n_);
        const std::size_t end = pixels * static_cast<std::size_t>(k + 1) / static_cast<std::size_t>(n_);
        // Sized for MaxRectifiedChannels, so n_ must not exceed 16, which RectificationProblem
        // ensures.
        const T* planes[MaxRectifiedChannels];
        for (int c = 0; c < n_; ++c)
            planes[c] = Plane(band, c);
        // The band's first pixel in the result is row band * 32 of a packed image with width * n_
        // samples per row.
        T* out = reinterpret_cast<T*>(result_.data) +
                 static_cast<std::size_t>(band) * plane_size_ * static_cast<std::size_t>(n_);
        Interleave(out, planes, n_, begin, end);
        Signal(interleaved_[static_cast<std::size_t>(band)]);
    }

    // Resamples every band of channel k and interleaves share k of every
    // band as soon as all channels of it are there. The slot of band b is
    // reused only once band b - RingSlots is interleaved completely.
    void ChannelBody(int k)
    {
        const SampleGrid<const T> source = GridOf<const T>(channels_[static_cast<std::size_t>(k)]->get_descriptor());
        const std::vector<ColumnPlan> plan = PlanColumns<T>(source, tables_[static_cast<std::size_t>(k)], width_);
        // next_share is the oldest band whose share k this thread has not yet interleaved; shares
        // are done in band order.
        int next_share = 0;
        for (int band = 0; band < bands_; ++band) {
            for (;;) {
                const unsigned seen = progress_.load();
                if (failed_.load())
                    throw PeerFailed{};
                // Slot reuse needs the slot's previous band interleaved by all threads. That band
                // includes this thread's own share, hence the branch below.
                if (band < RingSlots || Interleaved(band - RingSlots))
                    break;
                // Doing this thread's own pending shares while it waits is required: without them
                // Interleaved(band - RingSlots) could wait on this thread forever.
                if (next_share < band && Resampled(next_share)) {
                    InterleaveShare(k, next_share++);
                    continue;
                }
                WaitForProgress(seen);
            }
            ResampleBand(k, band, source, plan);
            // Interleaves every consecutive band that is now complete, including the one just
            // resampled when this thread was the last channel.
            while (next_share <= band && Resampled(next_share))
                InterleaveShare(k, next_share++);
        }
        // After its last band, a thread stays until all its shares are done, waiting for slower
        // channels to finish each band.
        while (next_share < bands_) {
            const unsigned seen = progress_.load();
            if (failed_.load())
                throw PeerFailed{};
            if (Resampled(next_share))
                InterleaveShare(k, next_share++);
            else
                WaitForProgress(seen);
        }
    }

    // These references point at the caller's objects, which must outlive Run.
    const raster_descriptor_t& result_;
    const ChannelImages& channels_;
    const std::vector<WarpTable>& tables_;
    const int n_;
    const int width_;
    const int height_;
    const int bands_;
    const std::size_t plane_size_;
    std::unique_ptr<T[]> slots_;
    std::unique_ptr<std::atomic<int>[]> resampled_;
    std::unique_ptr<std::atomic<int>[]> interleaved_;
    // Only changes in this value matter to waiters, so wrapping around is harmless.
    std::atomic<unsigned> progress_{0};
    std::atomic<bool> failed_{false};
};

} // namespace

void RectifyBands(const raster_descriptor_t& result, const ChannelImages& channels,
                  const std::vector<WarpTable>& tables)
{
    // Only float and 8-bit unsigned results are handled; any other type throws before threads
    // start or anything is written.
    DispatchSampleType<float, std::uint8_t>(
        result, [&]<typename T>(SampleType<T>) { BandRing<T>(result, channels, tables).Run(); },
        [] { QXAPI_THROW("RectifyBands: sample format not supported"); });
}

} // namespace qxapi
