/*
 * Cuts a raw scan into n one-channel images, as new pooled copies (SplitRawImage) or as views into
 * the raw memory (SplitRawViews). Both start from PlanSplit, which refuses unusable input and
 * fixes the segment width, the channel layout and the plane of each channel. The copy runs
 * CopyRows on row stripes. CopyRows uses the typed kernel SplitRows when the raw image is packed
 * and every row is aligned, and copy_pixel_data per channel otherwise. A failed stripe only sets
 * an atomic flag, which throws once all stripes have ended.
 */
#include "rectify/split_raw.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <qxapi/IImageManager.h>

#include "base/block_pool.h"
#include "base/api_error.h"
#include "base/channel_threads.h"
#include "base/config_store.h"
#include "raster_core/packed_layout.h"

namespace qxapi {

namespace {

// Each refusal throws with InvalidParameter and a message that names the entry point.
[[noreturn]] void Refuse(const std::string& text)
{
    throw IImageManager::Exception("SplitRawImage: " + text, InvalidParameter);
}

// Rows a stripe thread of the split takes at least.
constexpr int StripeRows = 64;

// Rows [first, first + rows) of every channel: channel k of segment s is
// plane planes[k] of the raw pixels s * width .. s * width + width - 1,
// samples of type T copied as they are. Raw and channel rows are packed
// and aligned for T.
template <typename T>
void SplitRows(const raster_descriptor_t& raw, const std::vector<raster_descriptor_t>& targets,
               const std::vector<int>& planes, int first, int rows)
{
    const int n = static_cast<int>(targets.size());
    const int width = targets.front().size.x;
    const int stride = raw.channels;
    for (int y = first; y < first + rows; ++y) {
        const T* line = reinterpret_cast<const T*>(get_sl_pointer(raw, y));
        for (int k = 0; k < n; k += 3) {
            // Segment k / 3 starts at raw column (k / 3) * width, counted here in samples: width
            // 1000 with 3 planes puts segment 2 at sample 6000.
            const T* __restrict in = line + static_cast<std::ptrdiff_t>(k / 3) * width * stride;
            T* __restrict o0 = reinterpret_cast<T*>(get_sl_pointer(targets[static_cast<std::size_t>(k)], y));
            T* __restrict o1 = reinterpret_cast<T*>(get_sl_pointer(targets[static_cast<std::size_t>(k + 1)], y));
            T* __restrict o2 = reinterpret_cast<T*>(get_sl_pointer(targets[static_cast<std::size_t>(k + 2)], y));
            const int p0 = planes[static_cast<std::size_t>(k)];
            const int p1 = planes[static_cast<std::size_t>(k + 1)];
            const int p2 = planes[static_cast<std::size_t>(k + 2)];
            // This is interleaved RGB in forward order. It makes the same copy as the general
            // loop, with fixed offsets instead of loaded plane indices.
            if (stride == 3 && p0 == 0 && p1 == 1 && p2 == 2) {
                for (int x = 0; x < width; ++x) {
                    o0[x] = in[3 * x];
                    o1[x] = in[3 * x + 1];
                    o2[x] = in[3 * x + 2];
                }
            } else {
                for (int x = 0; x < width; ++x) {
                    // Plane p of pixel x sits at x * stride + p. PlanSplit keeps every plane below
                    // raw.channels, so p stays inside the pixel.
                    o0[x] = in[x * stride + p0];
                    o1[x] = in[x * stride + p1];
                    o2[x] = in[x * stride + p2];
                }
            }
        }
    }
}

// Rows are aligned when the base address and the line pitch (in bits, hence / 8) are both
// multiples of the sample size. A 16-bit image with a 1001-byte pitch fails and takes the section
// copy.
bool AlignedRowsFor(const raster_descriptor_t& d, std::size_t bytes)
{
    return reinterpret_cast<std::uintptr_t>(d.data) % bytes == 0 && (d.line_pitch / 8) % static_cast<std::int64_t>(bytes) == 0;
}

// Copies rows [first, first + rows) of every channel, by the kernel for
// packed rows or copy_pixel_data section by section; false when a copy
// failed.
bool CopyRows(const raster_descriptor_t& raw, const std::vector<raster_descriptor_t>& targets,
              const std::vector<int>& planes, int first, int rows)
{
    // PlanSplit admits only 8, 16, 32 and 64 bits, so bytes is 1, 2, 4 or 8, and the default case
    // is the 8-byte one.
    const std::size_t bytes = static_cast<std::size_t>(raw.bits_per_sample / 8);
    if (is_packed(raw) && AlignedRowsFor(raw, bytes) &&
        std::all_of(targets.begin(), targets.end(), [&](const raster_descriptor_t& t) { return AlignedRowsFor(t, bytes); })) {
        switch (bytes) {
        case 1: SplitRows<std::uint8_t>(raw, targets, planes, first, rows); return true;
        case 2: SplitRows<std::uint16_t>(raw, targets, planes, first, rows); return true;
        case 4: SplitRows<std::uint32_t>(raw, targets, planes, first, rows); return true;
        default: SplitRows<std::uint64_t>(raw, targets, planes, first, rows); return true;
        }
    }
    const int width = targets.front().size.x;
    for (std::size_t k = 0; k < targets.size(); ++k) {
        raster_descriptor_t target = targets[k].get_section_descriptor({0, first}, {width, rows});
        const raster_descriptor_t source =
            raw.get_section_descriptor({static_cast<int>(k / 3) * width, first}, {width, rows})
                .get_channel_descriptor(static_cast<unsigned>(planes[k]));
        if (copy_pixel_data(target, source) != 0)
            return false;
    }
    return true;
}

} // namespace

// The configuration is read at each call. "RGB" is forward, "auto" is forward only on a raw image
// of org_rgb, and any other string reverses the planes.
bool ForwardPlaneOrder(const raster_descriptor_t& raw)
{
    const std::string sequence = GetConfigString(config_keys::InputSequence, "RGB");
    return sequence == "RGB" || (sequence == "auto" && raw.channel_org == org_rgb);
}

namespace {

// The checked segment width, channel layout and plane of every channel.
struct SplitPlan {
    int width;
    raster_descriptor_t layout;
    std::vector<int> planes;
};

SplitPlan PlanSplit(const raster_descriptor_t& raw, int n)
{
    if (n < 3 || n % 3 != 0)
        Refuse("raw_input_channels must be a positive multiple of 3, not " + std::to_string(n));
    const int segments = n / 3;
    if (raw.size.x < segments)
        Refuse("raw image narrower than its " + std::to_string(segments) + " segments");
    if (raw.size.y < 1 || raw.channels < 1 || raw.data == nullptr || raw.use_source)
        Refuse("raw image without pixels");
    const int bits = raw.bits_per_sample;
    if (bits != 8 && bits != 16 && bits != 32 && bits != 64)
        Refuse("unsupported sample width " + std::to_string(bits));

    // Integer division leaves the remainder unused: W 3002 with n 9 gives 3 segments of 1000
    // columns, and columns 3000 and 3001 are never read.
    const int width = raw.size.x / segments;
    const auto layout =
        make_packed_descriptor({width, raw.size.y}, 1, bits, raw.sample_encoding, raw.channel_org, raw.resolution);
    if (!layout)
        Refuse("raw image too wide");
    const bool forward = ForwardPlaneOrder(raw);
    SplitPlan plan{width, *layout, {}};
    for (int k = 0; k < n; ++k) {
        // Forward order takes plane k mod 3, reversed order takes 2 - k mod 3. Channel 3 takes
        // plane 0 forward and plane 2 reversed; channel 4 takes plane 1 either way.
        const int plane = forward ? k % 3 : 2 - k % 3;
        // A plane the raw image lacks falls back to plane 0, so a one-plane raw image gives every
        // channel plane 0.
        plan.planes.push_back(plane >= raw.channels ? 0 : plane);
    }
    return plan;
}

} // namespace

ChannelImages SplitRawViews(const std::shared_ptr<image_t>& raw, int n)
{
    const raster_descriptor_t& d = raw->get_descriptor();
    const SplitPlan plan = PlanSplit(d, n);
    ChannelImages channels;
    for (int k = 0; k < n; ++k) {
        const raster_descriptor_t view =
            d.get_section_descriptor({k / 3 * plan.width, 0}, {plan.width, d.size.y})
                .get_channel_descriptor(static_cast<unsigned>(plan.planes[static_cast<std::size_t>(k)]));
        // The deleter holds a copy of the raw pointer, so the raw image lives until the last view
        // is released. The deleter deletes only the view object.
        channels.emplace_back(new image_t(view), [raw](image_t* image) { delete image; });
    }
    return channels;
}

ChannelImages SplitRawImage(const raster_descriptor_t& raw, int n)
{
    const SplitPlan plan = PlanSplit(raw, n);
    const std::vector<int>& planes = plan.planes;
    ChannelImages channels;
    channels.reserve(static_cast<std::size_t>(n));
    std::vector<raster_descriptor_t> targets;
    for (int k = 0; k < n; ++k) {
        channels.push_back(MakePooledImage(plan.layout));
        targets.push_back(channels.back()->get_descriptor());
    }
    std::atomic<bool> failed{false};
    const auto rows = [&](int first, int count) {
        if (!CopyRows(raw, targets, planes, first, count))
            failed.store(true);
    };
    // Each stripe has at least StripeRows rows. A single stripe runs on the calling thread and
    // starts no thread.
    const int stripes = StripeCount(raw.size.y, StripeRows);
    if (stripes == 1)
        rows(0, raw.size.y);
    else
        RunStripeThreads(raw.size.y, stripes, rows);
    // When this throws, the channels vector is destroyed during unwinding, which releases the
    // images already made.
    if (failed.load())
        Refuse("pixel copy failed");
    return channels;
}

} // namespace qxapi
