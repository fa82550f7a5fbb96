// Thresholding: binarisation_t with its tile operations, and
// simple_binarise_image.

#include <lattix/binarisation.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include <lattix/histogram.h>

#include "algorithms/grey8.h"
#include "algorithms/sample_dispatch.h"
#include "algorithms/saturating_cast.h"

namespace {

// Thresholds are factors of this level, truncated: a factor of 0.5 gives 255 * 0.5 = 127.5, so a
// threshold of 127.
constexpr int max_level = 255; // 2^8 - 1: every binarised raster has 8-bit samples

bool same_size(const raster_descriptor_t& a, const raster_descriptor_t& b)
{
    return a.size.x == b.size.x && a.size.y == b.size.y;
}

// Each tile operation returns -1 here before touching memory unless both tiles match in size, have
// pixel memory and are one-channel 8-bit.
bool valid_tiles(const raster_descriptor_t& source, const raster_descriptor_t& destination)
{
    return same_size(source, destination) && source.data && destination.data && is_grey8(source) &&
           is_grey8(destination);
}

// One row: 255 where the source byte is at least t (0 < t <= 255), else 0.
void threshold_packed_row(const unsigned char* s, unsigned char* d, int width, unsigned char t)
{
    for (int x = 0; x < width; ++x)
        d[x] = s[x] >= t ? 255 : 0;
}

// Takes t as an int so that values outside 1..255 need no special case: t <= 0 makes every pixel
// 255 and t above 255 makes every pixel 0. Both pointers advance by their own pixel steps in
// bytes.
void threshold_strided_row(const unsigned char* s, std::ptrdiff_t s_step, unsigned char* d, std::ptrdiff_t d_step,
                           int width, int t)
{
    for (int x = 0; x < width; ++x, s += s_step, d += d_step)
        *d = *s >= t ? 255 : 0;
}

// Largest byte of the tile, or 0 for a tile without pixels. It steps by the pixel pitch in bytes
// (the pitch in bits / 8), so only the first byte of each pixel is read.
unsigned char tile_maximum(const raster_descriptor_t& tile)
{
    const std::ptrdiff_t step = tile.pixel_pitch / 8;
    unsigned char m = 0;
    for (int y = 0; y < tile.size.y; ++y) {
        const unsigned char* p = get_sl_pointer(tile, y);
        if (step == 1) {
            for (int x = 0; x < tile.size.x; ++x)
                m = std::max(m, p[x]);
        } else {
            for (int x = 0; x < tile.size.x; ++x, p += step)
                m = std::max(m, *p);
        }
    }
    return m;
}

} // namespace

// --- binarisation_t -----------------------------------------------------

binarisation_t::binarisation_t(const raster_descriptor_t& source, bool in_place)
    : mode(0), tile_size{128, 128}, factor(0.5), impl(new impl_binarisation_t(*this, source, in_place))
{
}

binarisation_t::binarisation_t(const binarisation_t& other)
    : operation_t(), mode(other.mode), tile_size(other.tile_size), factor(other.factor),
      impl(new impl_binarisation_t(*other.impl))
{
    // The impl copy keeps the other wrapper's owner. It must point at this one, because run reads
    // mode, tile size and factor through owner.
    impl->owner = this;
}

binarisation_t::~binarisation_t()
{
    delete impl;
}

int binarisation_t::run()
{
    return impl->run();
}

bool binarisation_t::cancel()
{
    return impl->cancel();
}

const image_t* binarisation_t::get_result_image() const
{
    return impl->get_result_image();
}

void* binarisation_t::operator new(std::size_t size)
{
    return ::operator new(size);
}

void binarisation_t::operator delete(void* p)
{
    ::operator delete(p);
}

// --- impl_binarisation_t ------------------------------------------------

impl_binarisation_t::impl_binarisation_t(binarisation_t& owner, const raster_descriptor_t& source, bool in_place)
    : owner(&owner), source_raster(&source), result_image(nullptr), in_place(in_place), working_factor(owner.factor)
{
}

// The result image is copied so that each impl deletes only its own. source_raster is shared as a
// pointer, so the source descriptor must outlive every copy.
impl_binarisation_t::impl_binarisation_t(const impl_binarisation_t& other)
    : operation_t(), owner(other.owner), source_raster(other.source_raster),
      result_image(other.result_image ? new image_t(*other.result_image) : nullptr), in_place(other.in_place),
      working_factor(other.working_factor)
{
}

impl_binarisation_t::~impl_binarisation_t()
{
    delete result_image;
}

// Mode 0 thresholds the whole raster as one tile with the owner's factor. Mode 1 scales the factor
// by each tile's maximum. Mode 2 returns -1. Any other mode runs no tile operation, so it only
// clears the result (or leaves the source untouched in place).
int impl_binarisation_t::run()
{
    const raster_descriptor_t& source = *source_raster;
    const int mode = owner->mode;
    const double factor = owner->factor;
    if (!is_grey8(source) || !source.data || mode == 2 || !std::isfinite(factor))
        return -1;
    const libutil::vector2t_t<int> tile = mode == 0 ? source.size : owner->tile_size;
    if (mode != 0 && (tile.x < 1 || tile.y < 1))
        return -1;
    const int width = source.size.x, height = source.size.y;
    // -2 for an empty raster or one smaller than a single tile. Without this check nx or ny would
    // be 0 and nothing would be written.
    if (width <= 0 || height <= 0 || width < tile.x || height < tile.y)
        return -2;
    const int nx = width / tile.x, ny = height / tile.y;

    // In place, thresholds are written over the source's own pixels.
    raster_descriptor_t output = source;
    if (!in_place) {
        // A rerun frees the earlier result, so a pointer from an earlier get_result_image no
        // longer holds.
        delete result_image;
        result_image = nullptr;
        raster_descriptor_t packed = source;
        packed.data = nullptr;
        result_image = new image_t(packed);
        // From here on, writes go into the result image's memory with its own line pitch, not into
        // the source.
        output = result_image->get_descriptor();
        // Modes without a tile operation leave it so.
        std::memset(output.data, 0, static_cast<std::size_t>(output.line_pitch / 8) * static_cast<std::size_t>(height));
    }

    // Mode 1 overwrites working_factor tile by tile, so after run it holds the last tile's value.
    if (mode == 0)
        working_factor = factor;

    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            // The last column and row take the remainder, so the tiles cover
            // the raster exactly.
            const libutil::vector2t_t<int> origin{i * tile.x, j * tile.y};
            // For example, a width of 300 with tiles 128 wide gives nx = 2. The second column is
            // 128 + 300 % 128 = 172 wide and starts at 128, ending at 300.
            const libutil::vector2t_t<int> size{tile.x + (i == nx - 1 ? width % tile.x : 0),
                                                tile.y + (j == ny - 1 ? height % tile.y : 0)};
            const raster_descriptor_t from = source.get_section_descriptor(origin, size);
            const raster_descriptor_t to = output.get_section_descriptor(origin, size);
            if (mode == 0)
                binarise_tile_simple(from, to);
            else if (mode == 1)
                binarise_tile_minmax(from, to);
        }
    }
    return 0;
}

bool impl_binarisation_t::cancel()
{
    return false;
}

const image_t* impl_binarisation_t::get_result_image() const
{
    return result_image;
}

int impl_binarisation_t::binarise_tile_simple(const raster_descriptor_t& source,
                                              const raster_descriptor_t& destination)
{
    if (!valid_tiles(source, destination) || !std::isfinite(working_factor))
        return -1;
    // The product is truncated and saturated to int. A factor of 0.5 gives 127, so bytes 127..255
    // become 255 and bytes 0..126 become 0.
    const int t = truncate_saturated<int>(max_level * working_factor);
    const std::ptrdiff_t s_step = source.pixel_pitch / 8, d_step = destination.pixel_pitch / 8;
    for (int y = 0; y < source.size.y; ++y) {
        const unsigned char* s = get_sl_pointer(source, y);
        unsigned char* d = get_sl_pointer(destination, y);
        // The packed loop needs one-byte pixel steps on both sides and a threshold that fits a
        // byte. Every other case goes through the strided loop.
        if (s_step == 1 && d_step == 1 && t > 0 && t <= max_level)
            threshold_packed_row(s, d, source.size.x, static_cast<unsigned char>(t));
        else
            threshold_strided_row(s, s_step, d, d_step, source.size.x, t);
    }
    return 0;
}

int impl_binarisation_t::binarise_tile_minmax(const raster_descriptor_t& source,
                                              const raster_descriptor_t& destination)
{
    if (!valid_tiles(source, destination))
        return -1;
    // The threshold then comes out near the tile maximum times the factor. For example, a maximum
    // of 200 and a factor of 0.5 give about 100, truncated. A tile of all zeros gives threshold 0,
    // so all its pixels become 255.
    working_factor = (tile_maximum(source) * owner->factor) / max_level;
    return binarise_tile_simple(source, destination);
}

// Sets the threshold midway between the local modes below and above the average grey level. For
// example, modes 40 and 200 give a factor of 120 / 255, a threshold near 120.
int impl_binarisation_t::binarise_tile_histogram(const raster_descriptor_t& source,
                                                 const raster_descriptor_t& destination)
{
    if (!valid_tiles(source, destination))
        return -1;
    const histogram_t histogram(source);
    const double average = histogram.get_average();
    if (!std::isfinite(average)) // a tile without pixels
        return -1;
    const int a_level = static_cast<int>(average);
    const double a = histogram.get_local_mode(0, a_level);
    const double b = histogram.get_local_mode(a_level, max_level);
    // A negative mode value ends the call with -1 before any pixel is written.
    if (a < 0.0 || b < 0.0)
        return -1;
    working_factor = (a + b) * 0.5 / max_level;
    return binarise_tile_simple(source, destination);
}

int impl_binarisation_t::binarise_bgtrack(const raster_descriptor_t&, const raster_descriptor_t&)
{
    return -1;
}

// --- simple_binarise_image ----------------------------------------------

namespace {

// 255 where the first sample of the source pixel is greater than t (a NaN
// sample is not at most t), else 0.
template <typename T>
void binarise_greater(const raster_descriptor_t& source, const raster_descriptor_t& result, T t)
{
    // Each sample is copied out with memcpy, so it may lie at any alignment. The result is indexed
    // one byte per pixel, as simple_binarise_image creates it.
    const std::ptrdiff_t step = source.pixel_pitch / 8;
    for (int y = 0; y < source.size.y; ++y) {
        const unsigned char* s = get_sl_pointer(source, y);
        unsigned char* d = get_sl_pointer(result, y);
        for (int x = 0; x < source.size.x; ++x, s += step) {
            T v;
            std::memcpy(&v, s, sizeof v);
            d[x] = !(v <= t) ? 255 : 0;
        }
    }
}

// Integer thresholds: truncated, saturated to 64 bits, then wrapped to T.
template <typename T>
void binarise_integer(const raster_descriptor_t& source, const raster_descriptor_t& result, double threshold)
{
    // A threshold of -1.5 truncates to -1. For an unsigned 8-bit T that wraps to 255, so no sample
    // becomes 255.
    binarise_greater(source, result, static_cast<T>(truncate_saturated<std::int64_t>(threshold)));
}

// Rounded to single precision; beyond the float range the rounding gives the
// largest float or infinity as IEEE rounding to nearest does.
float float_threshold(double threshold)
{
    constexpr double largest = std::numeric_limits<float>::max();
    const double halfway = largest + std::ldexp(1.0, 103); // half a unit of the last place of largest
    // Within the float range the plain conversion rounds to the nearest float.
    if (std::fabs(threshold) <= largest)
        return static_cast<float>(threshold);
    const float beyond = std::fabs(threshold) >= halfway ? std::numeric_limits<float>::infinity()
                                                         : std::numeric_limits<float>::max();
    return threshold < 0.0 ? -beyond : beyond;
}

void binarise_float(const raster_descriptor_t& source, const raster_descriptor_t& result, double threshold)
{
    binarise_greater(source, result, float_threshold(threshold));
}

} // namespace

// Returns a new one-channel image of the source size with bytes 0 or 255, which the caller owns,
// or null. Null comes for no pixel memory or a non-finite threshold, and the result also stays
// null unless the dispatch runs the lambda. The bool argument is not read.
image_t* simple_binarise_image(const raster_descriptor_t& source, double threshold, bool)
{
    if (!source.data || !std::isfinite(threshold))
        return nullptr;
    image_t* result = nullptr;
    dispatch_exact_sample_type(source, [&](auto type) {
        using T = typename decltype(type)::type;
        result = new image_t(raster_descriptor_t(source.size, 1));
        if constexpr (std::is_floating_point_v<T>)
            binarise_float(source, result->get_descriptor(), threshold);
        else
            binarise_integer<T>(source, result->get_descriptor(), threshold);
        return 0;
    });
    return result;
}
