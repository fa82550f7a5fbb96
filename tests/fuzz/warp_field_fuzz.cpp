// A serialised grid warp: set_data, then prepare for a small grey image and
// one resampler over it; results are codes only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <lattix/warp.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    data_buffer_t buffer;
    buffer.attach(const_cast<std::uint8_t*>(data), size);
    warp_field_t grid(3, 3);
    if (grid.set_data(buffer) != 0)
        return 0;
    warp_desc_t warp(grid, image_desc_t(40, 30, 1));
    if (warp.prepare() != 0)
        return 0;
    std::vector<unsigned char> source(40 * 30), destination(40 * 30);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<unsigned char>(i * 7);
    warp.warp_g(source.data(), destination.data());
    return 0;
}
