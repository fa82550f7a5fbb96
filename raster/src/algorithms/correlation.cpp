// Correlation coefficient of the first bytes of two rasters.
#include <lattix/filters.h>

#include <cmath>
#include <cstddef>

namespace {

// Calls f(a_byte, b_byte) for every pixel of two rasters of one size, each
// stepped by its own pitches.
template <typename F>
void for_each_pair(const raster_descriptor_t& a, const raster_descriptor_t& b, F&& f)
{
    // The pitches are in bits, so dividing by 8 gives byte steps. This lets either raster be a
    // view into interleaved pixels.
    const std::ptrdiff_t step_a = a.pixel_pitch / 8;
    const std::ptrdiff_t step_b = b.pixel_pitch / 8;
    for (int y = 0; y < a.size.y; ++y) {
        const unsigned char* pa = get_sl_pointer(a, y);
        const unsigned char* pb = get_sl_pointer(b, y);
        for (int x = 0; x < a.size.x; ++x, pa += step_a, pb += step_b)
            f(*pa, *pb);
    }
}

} // namespace

// Pearson coefficient of the first bytes, computed in two passes: the means first, then sums of
// centred products. -2 lies outside -1..1 and marks unusable input: missing memory, a size
// mismatch or more than one channel.
double get_correlation_coefficient(const raster_descriptor_t& a, const raster_descriptor_t& b)
{
    if (!a.data || !b.data || a.size.x != b.size.x || a.size.y != b.size.y || a.channels != 1 || b.channels != 1)
        return -2.0;

    double sum_a = 0.0;
    double sum_b = 0.0;
    for_each_pair(a, b, [&](unsigned char va, unsigned char vb) {
        sum_a += va;
        sum_b += vb;
    });
    const double per_pixel = 1.0 / (static_cast<double>(a.size.x) * a.size.y);
    const double mean_a = sum_a * per_pixel;
    const double mean_b = sum_b * per_pixel;

    double saa = 0.0;
    double sbb = 0.0;
    double sab = 0.0;
    for_each_pair(a, b, [&](unsigned char va, unsigned char vb) {
        const double da = va - mean_a;
        const double db = vb - mean_b;
        saa += da * da;
        sbb += db * db;
        sab += da * db;
    });
    // If all the bytes of either raster are equal, its centred sum is 0 and the result is 0 / 0,
    // which is NaN.
    return sab / std::sqrt(saa * sbb);
}
