// Rectangle averaging kernels and their dispatch.
#include "averaging/averaging.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/api_error.h"
#include "averaging/averaging_samples.h"
#include "base/sample_types.h"

namespace qxapi {

namespace {

// Per-channel reads of one kernel: Lab reads L unsigned, a and b signed.
template <typename T>
struct SameType {
    static double Load(const unsigned char* p, int) { return LoadSample<T>(p); }
};

struct LabSamples {
    // The same bits read differently: 0x8000 is 32768 as L but -32768 as a or b.
    static double Load(const unsigned char* p, int c)
    {
        return c == 0 ? LoadSample<std::uint16_t>(p) : LoadSample<std::int16_t>(p);
    }
};

// Adds the samples of channels 0..channels-1 of the rectangle to sums.
// Contiguous channels take a loop the compiler vectorises across channels.
template <typename T, typename Read>
void SumRect(const raster_descriptor_t& d, int left, int top, int right, int bottom, int channels, double* sums)
{
    // The pitches are in bits; dividing by 8 gives byte offsets for the unsigned char pointer.
    const std::ptrdiff_t pixel = d.pixel_pitch / 8;
    const std::ptrdiff_t channel = d.channel_pitch / 8;
    const int width = right - left + 1;
    // When the channel pitch equals the sample size, c * sizeof(T) equals c * channel. Both
    // branches add the same values.
    const bool contiguous = channel == static_cast<std::ptrdiff_t>(sizeof(T));

    for (int y = top; y <= bottom; ++y) {
        const unsigned char* p = get_sl_pointer(d, y) + left * pixel;
        if (contiguous) {
            for (int x = 0; x < width; ++x, p += pixel)
                for (int c = 0; c < channels; ++c)
                    sums[c] += Read::Load(p + c * sizeof(T), c);
        } else {
            for (int x = 0; x < width; ++x, p += pixel)
                for (int c = 0; c < channels; ++c)
                    sums[c] += Read::Load(p + c * channel, c);
        }
    }
}

template <typename T, typename Read>
std::vector<double> Means(const raster_descriptor_t& d, int left, int top, int right, int bottom, int channels)
{
    std::vector<double> sums(static_cast<std::size_t>(channels), 0.0);
    SumRect<T, Read>(d, left, top, right, bottom, channels, sums.data());
    // The product is formed in 64 bits: 50000 x 50000 pixels would overflow an int. The rectangle
    // is non-empty here, so count is at least 1.
    const double count = static_cast<double>(std::int64_t{bottom - top + 1} * (right - left + 1));
    for (double& s : sums)
        s /= count;
    return sums;
}

// Spectral and multichannel images: every channel; else 3 or 1 channels.
int AveragedChannels(const raster_descriptor_t& d)
{
    if (d.channels < 1)
        return 0;
    if (d.channel_org == org_spectral || d.channel_org == org_multichannel)
        return d.channels;
    // Other organisations need exactly 3 or 1 channels. A 4-channel one gives 0, which the kernel
    // reports as -1.
    if (d.channels == 3 || d.channels == 1)
        return d.channels;
    return 0;
}

using RectKernel = std::vector<double> (*)(const raster_descriptor_t&, int, int, int, int, int*);

template <typename T>
std::vector<double> AverageRectKernel(const raster_descriptor_t& d, int left, int top, int right, int bottom,
                                      int* status)
{
    const int channels = AveragedChannels(d);
    if (channels == 0) {
        *status = -1;
        return {};
    }
    return Means<T, SameType<T>>(d, left, top, right, bottom, channels);
}

std::vector<double> AverageLabRectKernel(const raster_descriptor_t& d, int left, int top, int right, int bottom,
                                         int* status)
{
    if (d.channels != 3) {
        *status = -1;
        return {};
    }
    return Means<std::int16_t, LabSamples>(d, left, top, right, bottom, 3);
}

// Null for a sample format without a kernel.
RectKernel ChooseRectKernel(const raster_descriptor_t& d)
{
    return DispatchLenientSampleType<float, std::int16_t, std::uint16_t, std::uint8_t>(
        d,
        [&]<typename T>(SampleType<T>) -> RectKernel {
            // Only 16-bit signed Lab takes the Lab kernel; Lab in other formats is averaged as
            // plain samples.
            if constexpr (std::is_same_v<T, std::int16_t>)
                if (d.channel_org == org_lab)
                    return &AverageLabRectKernel;
            return &AverageRectKernel<T>;
        },
        []() -> RectKernel { return nullptr; });
}

int ClampInto(int v, int last)
{
    return v < 0 ? 0 : v > last ? last : v;
}

} // namespace

std::vector<double> AverageRect(const raster_descriptor_t& d, int left, int top, int right, int bottom, int* status)
{
    *status = Ok;
    // Each coordinate clamps on its own. In a 100-pixel-wide image, left -5 and right 200 become 0
    // and 99. Left 150 and right 120 both become 99, averaging the last column.
    left = ClampInto(left, d.size.x - 1);
    right = ClampInto(right, d.size.x - 1);
    top = ClampInto(top, d.size.y - 1);
    bottom = ClampInto(bottom, d.size.y - 1);
    // For an empty dimension ClampInto returns -1 or 0, which this size test catches first.
    if (d.size.x < 1 || d.size.y < 1 || right < left || bottom < top) {
        *status = InvalidROI;
        return {};
    }
    // The region is checked before the format, so an empty region reports 11 even for a format
    // that is not averaged.
    const RectKernel kernel = ChooseRectKernel(d);
    if (!kernel || !d.data) {
        *status = -1;
        return {};
    }
    return kernel(d, left, top, right, bottom, status);
}

} // namespace qxapi
