#include "test_support/raster_fixture.h"

#include <cstring>

namespace test_support {

test_raster::test_raster(int width, int height, int channels, int bits, layout l, std::uint32_t encoding,
                         int pad_bytes, unsigned char fill)
{
    const int bytes = bits / 8;
    desc.size = {width, height};
    desc.resolution = {1.0, 1.0};
    desc.channels = channels;
    desc.bits_per_sample = bits;
    desc.sample_encoding = encoding;
    desc.channel_org = channels == 1 ? org_grey : channels == 3 ? org_rgb : org_multichannel;

    std::size_t total = 0;
    switch (l) {
    case layout::interleaved:
        desc.channel_pitch = bits;
        desc.pixel_pitch = bits * channels;
        desc.line_pitch = desc.pixel_pitch * width;
        total = static_cast<std::size_t>(desc.line_pitch / 8) * height;
        break;
    case layout::planar:
        desc.pixel_pitch = bits;
        desc.line_pitch = bits * width;
        desc.channel_pitch = desc.line_pitch * height;
        total = static_cast<std::size_t>(desc.channel_pitch / 8) * channels;
        break;
    case layout::padded:
        desc.channel_pitch = bits;
        desc.pixel_pitch = 8 * (bytes * channels + pad_bytes);
        desc.line_pitch = desc.pixel_pitch * width + 8 * pad_bytes;
        total = static_cast<std::size_t>(desc.line_pitch / 8) * height;
        break;
    }
    memory.assign(total, fill);
    desc.data = memory.data();
    desc.data_size = static_cast<std::int32_t>(total);
}

unsigned char* test_raster::at(int x, int y, int c) const
{
    return desc.data + static_cast<std::ptrdiff_t>(y) * (desc.line_pitch / 8) +
           static_cast<std::ptrdiff_t>(x) * (desc.pixel_pitch / 8) + static_cast<std::ptrdiff_t>(c) * (desc.channel_pitch / 8);
}

std::uint64_t sample_code(int x, int y, int c)
{
    return static_cast<std::uint64_t>(c) * 100003u + static_cast<std::uint64_t>(y) * 1009u +
           static_cast<std::uint64_t>(x) + 1;
}

std::uint64_t sample_code(int x, int y, int c, int bits)
{
    const std::uint64_t mask = bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
    return sample_code(x, y, c) & mask;
}

void fill_coded(const test_raster& r)
{
    const std::size_t bytes = static_cast<std::size_t>(r.desc.bits_per_sample / 8);
    for (int y = 0; y < r.desc.size.y; ++y)
        for (int x = 0; x < r.desc.size.x; ++x)
            for (int c = 0; c < r.desc.channels; ++c) {
                const std::uint64_t v = sample_code(x, y, c);
                std::memcpy(r.at(x, y, c), &v, bytes); // little-endian: the low bytes
            }
}

std::uint64_t read_sample(const test_raster& r, int x, int y, int c)
{
    std::uint64_t v = 0;
    std::memcpy(&v, r.at(x, y, c), static_cast<std::size_t>(r.desc.bits_per_sample / 8));
    return v;
}

} // namespace test_support
