// 3 x 3 Sobel edge magnitudes of the first bytes, in place.
//
// The working copy keeps only what the kernel reads: the first bytes of three
// rows. Row y + 1 is copied before row y is written, and rows y - 1 and y
// were copied before they were written, so every pixel sees original values.
#include <lattix/filters.h>

#include <cstddef>
#include <cstdlib>
#include <vector>

#include "raster_core/clamp.h"
#include "raster_core/row_samples.h"

namespace {

enum class sobel_output { magnitude, horizontal, vertical };

// Columns 1 to width - 2 of one output row from the rows above (u), at (m)
// and below (d) the pixel.
template <sobel_output Output>
void sobel_row(const unsigned char* __restrict u, const unsigned char* __restrict m,
               const unsigned char* __restrict d, unsigned char* __restrict out, int width)
{
    for (int x = 1; x + 1 < width; ++x) {
        const int gy = (u[x - 1] + 2 * u[x] + u[x + 1]) - (d[x - 1] + 2 * d[x] + d[x + 1]);
        const int gx = (u[x - 1] + 2 * m[x - 1] + d[x - 1]) - (u[x + 1] + 2 * m[x + 1] + d[x + 1]);
        int v;
        if constexpr (Output == sobel_output::magnitude)
            v = (std::abs(gx) | std::abs(gy)) / 4;
        else if constexpr (Output == sobel_output::horizontal)
            v = std::abs(gy) / 4;
        else
            v = std::abs(gx) / 4;
        out[x] = clamp_to_byte(v);
    }
}

template <sobel_output Output>
void sobel_image(const raster_descriptor_t& raster)
{
    const int width = raster.size.x;
    const int height = raster.size.y;
    if (!raster.data || width < 3 || height < 3)
        return;
    const std::ptrdiff_t step = raster.pixel_pitch / 8;
    const auto w = static_cast<std::size_t>(width);

    std::vector<unsigned char> ring(3 * w);
    std::vector<unsigned char> out(w);
    const auto row_copy = [&](int y) { return ring.data() + static_cast<std::size_t>(y % 3) * w; };

    load_row(get_sl_pointer(raster, 0), step, row_copy(0), width);
    load_row(get_sl_pointer(raster, 1), step, row_copy(1), width);
    for (int y = 1; y + 1 < height; ++y) {
        load_row(get_sl_pointer(raster, y + 1), step, row_copy(y + 1), width);
        sobel_row<Output>(row_copy(y - 1), row_copy(y), row_copy(y + 1), out.data(), width);
        store_row(out.data() + 1, get_sl_pointer(raster, y) + step, step, width - 2);
    }
}

} // namespace

void sobel(const raster_descriptor_t& raster)
{
    sobel_image<sobel_output::magnitude>(raster);
}

void sobel_h(const raster_descriptor_t& raster)
{
    sobel_image<sobel_output::horizontal>(raster);
}

void sobel_v(const raster_descriptor_t& raster)
{
    sobel_image<sobel_output::vertical>(raster);
}
