// A serialised grid warp: set_data, then prepare for a small image sized
// from the grid and the input's tail, and every resampler over it (whole
// grey and colour images, band lines, ring lines, through a copy too);
// results are codes only.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <lattix/warp.h>

#include "warp_tail.h"

namespace {

constexpr int MaxWidth = 192;
constexpr int MaxHeight = 144;

std::vector<unsigned char> Pattern(std::size_t bytes)
{
    std::vector<unsigned char> v(bytes);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<unsigned char>(i * 7 + (i >> 8));
    return v;
}

void Resample(warp_desc_t& warp, const fuzz::GridTail& tail)
{
    const int lw = warp.image.line_width;
    const int lc = warp.image.line_count;
    const auto pixels = static_cast<std::size_t>(lw) * static_cast<std::size_t>(lc);

    const std::vector<unsigned char> grey = Pattern(pixels);
    std::vector<unsigned char> out(pixels);
    warp.warp_g(grey.data(), out.data());
    const std::vector<unsigned char> colour = Pattern(pixels * 3);
    std::vector<unsigned char> colour_out(pixels * 3);
    warp.warp_colour(colour.data(), colour_out.data());

    // A band starts at image row band_start and reaches below the image by
    // the largest downward displacement, as its caller provides.
    const int below = std::max(warp.max_dy, 0) + 4;
    const auto band_start = static_cast<unsigned>(tail[fuzz::grid_tail::band_start] % lc);
    const auto line = static_cast<unsigned>(tail[fuzz::grid_tail::band_line] % lc);
    const auto width = static_cast<unsigned>(1 + tail[fuzz::grid_tail::band_width] % (lw + 8));
    const auto band_rows = static_cast<std::size_t>(lc - static_cast<int>(band_start) + below);
    const std::vector<unsigned char> band = Pattern(band_rows * static_cast<std::size_t>(lw) * 3);
    std::vector<unsigned char> band_out((line + 1) * static_cast<std::size_t>(width) * 3);
    warp.warp_a_line_g(band.data(), band_out.data(), line, 0, band_start, 0, width);
    warp.warp_a_line_g3(band.data() + 1, band_out.data() + 1, line, 0, band_start, 0, width);

    const int ring_size = 1 + tail[fuzz::grid_tail::ring_size] % 8;
    const std::vector<unsigned char> ring = Pattern(static_cast<std::size_t>(ring_size) * lw);
    std::vector<unsigned char> ring_out(static_cast<std::size_t>(lw));
    warp.warp_g_single_line(ring.data(), ring_size, tail[fuzz::grid_tail::ring_line] % lc,
                            tail.Signed(fuzz::grid_tail::ring_column), ring_out.data());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    data_buffer_t buffer;
    buffer.attach(const_cast<std::uint8_t*>(data), size);
    warp_field_t grid(3, 3);
    if (grid.set_data(buffer) != 0)
        return 0;
    const auto [gw, gh] = grid.get_size();
    const std::size_t field_bytes = (static_cast<std::size_t>(gw) * static_cast<std::size_t>(gh) + 1) * 16;
    const auto tail = fuzz::GridTail::Read(data + field_bytes, size - field_bytes);

    const int cw = 1 + tail[fuzz::grid_tail::cell_w] % 8;
    const int ch = 1 + tail[fuzz::grid_tail::cell_h] % 8;
    const std::int64_t lw = std::int64_t{std::max(gw - 2, 0)} * cw + tail.Signed(fuzz::grid_tail::width_step);
    const std::int64_t lc = std::int64_t{std::max(gh - 2, 0)} * ch + tail.Signed(fuzz::grid_tail::height_step);
    if (lw < 1 || lc < 1 || lw > MaxWidth || lc > MaxHeight)
        return 0;

    warp_desc_t warp(grid, image_desc_t(static_cast<int>(lw), static_cast<int>(lc), 1));
    if (warp.prepare() != 0)
        return 0;
    Resample(warp, tail);
    // The copies own their supports: resample through one after the
    // original is released.
    const warp_desc_t copy(warp);
    warp_desc_t assigned(warp_field_t(3, 3), image_desc_t(1, 1, 1));
    assigned = copy;
    warp.cleanup();
    Resample(assigned, tail);
    return 0;
}
