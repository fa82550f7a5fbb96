#include "processing/downmix.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace qxapi {

void DownmixToRGB(const raster_descriptor_t& source, const raster_descriptor_t& destination,
                  const std::vector<std::vector<double>>& weights)
{
    constexpr int kIn = kDownmixInputChannels;
    std::array<std::array<double, kIn>, 3> w{};
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < kIn; ++k)
            w[c][k] = weights[c][k];

    const std::ptrdiff_t inPixel = source.pixel_pitch / 8;
    const std::ptrdiff_t inChannel = source.channel_pitch / 8;
    const std::ptrdiff_t outPixel = destination.pixel_pitch / 8;
    const std::ptrdiff_t outChannel = destination.channel_pitch / 8;
    for (int y = 0; y < source.size.y; ++y) {
        const unsigned char* in = get_sl_pointer(source, y);
        unsigned char* out = get_sl_pointer(destination, y);
        for (int x = 0; x < source.size.x; ++x, in += inPixel, out += outPixel) {
            std::array<double, kIn> v;
            for (int k = 0; k < kIn; ++k) {
                float sample;
                std::memcpy(&sample, in + k * inChannel, sizeof sample);
                v[k] = sample;
            }
            for (int c = 0; c < 3; ++c) {
                double sum = 0.0;
                for (int k = 0; k < kIn; ++k)
                    sum += v[k] * w[c][k];
                const float result = static_cast<float>(sum);
                std::memcpy(out + c * outChannel, &result, sizeof result);
            }
        }
    }
}

} // namespace qxapi
