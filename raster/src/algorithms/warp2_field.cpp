/*
 * Keeps a dense grid of per-node 2D offsets and factors behind the warp2_field_t handle, which
 * owns one impl_warp2_field_t and forwards its calls to it. Nodes are stored row-major. The
 * accessors check bounds and hand back a thread-local zero on a miss, and the add_* methods
 * reshape the node offsets in place. interpolate reads the grid bilinearly over a pixel area.
 * get_data and set_data turn the grid into a little-endian record and back: magic, width, height,
 * then all offset pairs, then all factors.
 */
#include <lattix/warp2.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "algorithms/warp2_field_impl.h"

namespace {

// get_data writes this word first, and set_data returns -1 when the first word is anything else.
constexpr std::uint32_t field_magic = 0x3DA07F69u;
constexpr std::uint64_t header_bytes = 12;
// The offsets block takes 16 of these bytes per node and the factors block 8, so a grid of n nodes
// needs 12 + 24n bytes in all.
constexpr std::uint64_t node_bytes = 24; // offset x, y and factor

// The out-of-range value of the node accessors: one per thread, reset at
// every out-of-range access.
thread_local libutil::vector2t_t<double> spare_offset{0.0, 0.0};
thread_local double spare_factor = 0.0;

// Negative dimensions are rejected before they reach the vector constructors. The product is taken
// in size_t, so a grid of 70000 x 70000 does not wrap as it would in int.
std::size_t node_count(const libutil::vector2t_t<int>& grid)
{
    if (grid.x < 0 || grid.y < 0)
        throw std::bad_array_new_length();
    return static_cast<std::size_t>(grid.x) * static_cast<std::size_t>(grid.y);
}

// Little-endian stores and loads through memcpy (the doubles are unaligned).
template <typename T>
T to_little(T v)
{
    // Swapping bytes is its own inverse, so put and get both use this function and a big-endian
    // host reads back what it wrote.
    if constexpr (std::endian::native == std::endian::big) {
        if constexpr (sizeof(T) == 4)
            return std::bit_cast<T>(__builtin_bswap32(std::bit_cast<std::uint32_t>(v)));
        else
            return std::bit_cast<T>(__builtin_bswap64(std::bit_cast<std::uint64_t>(v)));
    }
    return v;
}

// Returns the pointer just past the stored value so calls can chain; the caller must already have
// sized the buffer.
template <typename T>
unsigned char* put(unsigned char* p, T v)
{
    v = to_little(v);
    std::memcpy(p, &v, sizeof v);
    return p + sizeof v;
}

template <typename T>
const unsigned char* get(const unsigned char* p, T& v)
{
    std::memcpy(&v, p, sizeof v);
    v = to_little(v);
    return p + sizeof v;
}

// Only the last-row and last-column branches of interpolate apply this to the nodes; the interior
// blend uses the full values.
libutil::vector2t_t<double> truncated(const libutil::vector2t_t<double>& v)
{
    return {std::trunc(v.x), std::trunc(v.y)};
}

} // namespace

// Both vectors get gw * gh entries. A zero dimension gives empty vectors, which interpolate then
// refuses.
impl_warp2_field_t::impl_warp2_field_t(const libutil::vector2t_t<int>& grid)
    : size(grid), offsets(node_count(grid), libutil::vector2t_t<double>{0.0, 0.0}), factors(offsets.size(), 0.0)
{
}

// serial_buffer is not copied; the copy starts with a default buffer until its own get_data.
impl_warp2_field_t::impl_warp2_field_t(const impl_warp2_field_t& other)
    : size(other.size), offsets(other.offsets), factors(other.factors)
{
}

impl_warp2_field_t& impl_warp2_field_t::operator=(const impl_warp2_field_t& other)
{
    // Only size, offsets and factors are taken; this object's serial_buffer stays as it is.
    if (this != &other) {
        offsets = other.offsets;
        factors = other.factors;
        size = other.size;
    }
    return *this;
}

bool impl_warp2_field_t::interpolate(const libutil::vector2t_t<int>& area, const libutil::vector2t_t<int>& position,
                                     libutil::vector2t_t<double>& offset) const
{
    const int gw = size.x;
    const int gh = size.y;
    // Example: with gw 11, an area 11 or fewer pixels wide fails here and offset keeps its old
    // value.
    if (offsets.empty() || area.x <= gw || area.y <= gh)
        return false;

    const double px = std::clamp<double>(position.x, 0.0, area.x);
    const double py = std::clamp<double>(position.y, 0.0, area.y);
    // sx is the pixel distance between node columns: an area 101 wide with gw 11 gives sx 10.
    const double sx = static_cast<double>(area.x - 1) / (gw - 1);
    const double sy = static_cast<double>(area.y - 1) / (gh - 1);
    // With the area wider than gw the far edge still falls in the last node
    // column; the min only guards the rounding of px / sx.
    const int i = std::min(static_cast<int>(px * (1.0 / sx)), gw - 1);
    const int j = std::min(static_cast<int>(py * (1.0 / sy)), gh - 1);
    const double fx = std::fmod(px, sx) * (1.0 / sx);
    const double fy = std::fmod(py, sy) * (1.0 / sy);

    auto node = [&](int c, int r) { return offsets[static_cast<std::size_t>(r) * gw + c]; };
    // The bottom-right cell has no neighbour on either side, so the node's value is returned as it
    // is.
    if (i == gw - 1 && j == gh - 1) {
        offset = node(i, j);
    } else if (i == gw - 1) {
        const auto a = truncated(node(i, j + 1));
        const auto b = truncated(node(i, j));
        offset = {a.x * fy + b.x * (1.0 - fy), a.y * fy + b.y * (1.0 - fy)};
    } else if (j == gh - 1) {
        const auto a = truncated(node(i + 1, j));
        const auto b = truncated(node(i, j));
        offset = {a.x * fx + b.x * (1.0 - fx), a.y * fx + b.y * (1.0 - fx)};
    } else {
        const auto n00 = node(i, j);
        const auto n10 = node(i + 1, j);
        const auto n01 = node(i, j + 1);
        const auto n11 = node(i + 1, j + 1);
        offset.x = ((1.0 - fx) * n00.x) * (1.0 - fy) + (fx * n10.x) * (1.0 - fy) + ((1.0 - fx) * n01.x) * fy +
                   (fx * n11.x) * fy;
        offset.y = ((1.0 - fx) * n00.y) * (1.0 - fy) + (fx * n10.y) * (1.0 - fy) + ((1.0 - fx) * n01.y) * fy +
                   (fx * n11.y) * fy;
    }
    return true;
}

warp2_field_t::warp2_field_t(const libutil::vector2t_t<int>& size) : impl_(new impl_warp2_field_t(size)) {}

// Only the last argument is read. The field starts with zero offsets and factors, exactly as with
// the size-only constructor.
warp2_field_t::warp2_field_t(const libutil::vector2t_t<double>*, const libutil::vector2t_t<double>*, unsigned,
                             const libutil::vector2t_t<int>&, const libutil::vector2t_t<int>& size)
    : impl_(new impl_warp2_field_t(size))
{
}

warp2_field_t::warp2_field_t(const warp2_field_t& other) : impl_(new impl_warp2_field_t(*other.impl_)) {}

// Assigns through the impl's operator=, so impl_ keeps its pointer and self-assignment changes
// nothing.
warp2_field_t& warp2_field_t::operator=(const warp2_field_t& other)
{
    *impl_ = *other.impl_;
    return *this;
}

warp2_field_t::~warp2_field_t()
{
    delete impl_;
}

const libutil::vector2t_t<int>& warp2_field_t::get_size() const
{
    return impl_->size;
}

// Node (column, row) is at row * gw + column. A miss returns the thread-local spare, zeroed first,
// so writes through it never reach the grid and are lost at the thread's next miss.
libutil::vector2t_t<double>& warp2_field_t::get_offset_at(unsigned column, unsigned row)
{
    if (column >= static_cast<unsigned>(impl_->size.x) || row >= static_cast<unsigned>(impl_->size.y)) {
        spare_offset = {0.0, 0.0};
        return spare_offset;
    }
    return impl_->offsets[static_cast<std::size_t>(row) * impl_->size.x + column];
}

const libutil::vector2t_t<double>& warp2_field_t::get_offset_at(unsigned column, unsigned row) const
{
    // The non-const overload writes only to the thread-local spare, never to the field, so casting
    // away const here leaves the grid untouched.
    return const_cast<warp2_field_t*>(this)->get_offset_at(column, row);
}

double& warp2_field_t::get_factor_at(unsigned column, unsigned row)
{
    if (column >= static_cast<unsigned>(impl_->size.x) || row >= static_cast<unsigned>(impl_->size.y)) {
        spare_factor = 0.0;
        return spare_factor;
    }
    return impl_->factors[static_cast<std::size_t>(row) * impl_->size.x + column];
}

const double& warp2_field_t::get_factor_at(unsigned column, unsigned row) const
{
    return const_cast<warp2_field_t*>(this)->get_factor_at(column, row);
}

unsigned warp2_field_t::get_interpolated_values_at(const libutil::vector2t_t<int>& area,
                                                   const libutil::vector2t_t<int>& position,
                                                   libutil::vector2t_t<double>& offset, double&) const
{
    // Returns 0 when interpolate wrote offset, and UINT_MAX otherwise with offset unchanged; the
    // double argument is never read or written.
    return impl_->interpolate(area, position, offset) ? 0u : static_cast<unsigned>(-1);
}

int warp2_field_t::add_offset(const libutil::vector2t_t<double>& d)
{
    for (auto& o : impl_->offsets) {
        o.x += d.x;
        o.y += d.y;
    }
    return 0;
}

// Returns 1 both when the grid is too small and after scaling; grids with one row or column are
// left unchanged.
int warp2_field_t::add_scaling_factor(const libutil::vector2t_t<int>& a, const libutil::vector2t_t<int>& b)
{
    const int gw = impl_->size.x;
    const int gh = impl_->size.y;
    if (gw <= 1 || gh <= 1)
        return 1;
    // Example: a.x 110, b.x 100 and gw 11 give kx 1. Column c gains c pixels, column 0 stays put
    // and the last column gains a.x - b.x = 10.
    const double kx = static_cast<double>(a.x - b.x) / (gw - 1);
    const double ky = static_cast<double>(a.y - b.y) / (gh - 1);
    for (int r = 0; r < gh; ++r)
        for (int c = 0; c < gw; ++c) {
            auto& o = impl_->offsets[static_cast<std::size_t>(r) * gw + c];
            o.x += kx * c;
            o.y += ky * r;
        }
    return 1;
}

// Each offset is replaced, not added to, by the displacement of that node when its position is
// rotated about centre by degrees; always returns 0.
int warp2_field_t::add_rotation(const libutil::vector2t_t<int>& area, const libutil::vector2t_t<int>& centre,
                                double degrees)
{
    const int gw = impl_->size.x;
    const int gh = impl_->size.y;
    const double phi = (degrees * M_PI) * (1.0 / 180.0);
    const double cos_phi = std::cos(phi);
    const double sin_phi = std::sin(phi);
    // Node spacing here is area / (gw - 1). A single-column or single-row grid puts every node at
    // 0 on that axis.
    const double spacing_x = gw > 1 ? static_cast<double>(area.x) / (gw - 1) : 0.0;
    const double spacing_y = gh > 1 ? static_cast<double>(area.y) / (gh - 1) : 0.0;
    for (int r = 0; r < gh; ++r)
        for (int c = 0; c < gw; ++c) {
            // Example: at 90 degrees a node with u 10, v 0 rotates to (0, 10), so its stored
            // offset is (-10, 10).
            const double u = c * spacing_x - centre.x;
            const double v = r * spacing_y - centre.y;
            impl_->offsets[static_cast<std::size_t>(r) * gw + c] = {cos_phi * u - sin_phi * v - u,
                                                                   sin_phi * u + cos_phi * v - v};
        }
    return 0;
}

// The record is built in the impl's serial_buffer and a reference to it is returned; the next
// get_data on the same field overwrites those bytes.
const data_buffer_t& warp2_field_t::get_data() const
{
    const std::uint64_t n = impl_->offsets.size();
    data_buffer_t& buffer = impl_->serial_buffer;
    // Example: a 3 x 2 grid needs 12 + 6 * 24 = 156 bytes.
    buffer.resize(header_bytes + n * node_bytes);
    unsigned char* p = buffer.get_data();
    p = put(p, field_magic);
    p = put(p, static_cast<std::int32_t>(impl_->size.x));
    p = put(p, static_cast<std::int32_t>(impl_->size.y));
    for (const auto& o : impl_->offsets) {
        p = put(p, o.x);
        p = put(p, o.y);
    }
    for (double f : impl_->factors)
        p = put(p, f);
    return buffer;
}

int warp2_field_t::set_data(const data_buffer_t& buffer)
{
    const unsigned char* p = buffer.get_data();
    const std::uint64_t bytes = buffer.get_size();
    // A buffer holding only the header is rejected along with null data, since any valid grid
    // needs at least 24 more bytes.
    if (!p || bytes <= header_bytes)
        return -1;
    std::uint32_t magic = 0;
    std::int32_t gw = 0;
    std::int32_t gh = 0;
    p = get(p, magic);
    p = get(p, gw);
    p = get(p, gh);
    // Zero or negative dimensions stop here, so the vectors below never see them.
    if (magic != field_magic || gw < 1 || gh < 1)
        return -1;
    const std::uint64_t n = static_cast<std::uint64_t>(gw) * static_cast<std::uint64_t>(gh);
    // Dividing the available bytes instead of multiplying n by 24 keeps huge dimensions from
    // overflowing. Bytes beyond the nodes are ignored.
    if (n > (bytes - header_bytes) / node_bytes)
        return -1;

    // Values are read into fresh vectors and swapped in only after every read, so an allocation
    // failure leaves the field as it was.
    std::vector<libutil::vector2t_t<double>> offsets(n);
    std::vector<double> factors(n);
    for (auto& o : offsets) {
        p = get(p, o.x);
        p = get(p, o.y);
    }
    for (double& f : factors)
        p = get(p, f);
    impl_->offsets.swap(offsets);
    impl_->factors.swap(factors);
    impl_->size = {gw, gh};
    return 0;
}

// Both operators forward to the global ones.
void* warp2_field_t::operator new(std::size_t size)
{
    return ::operator new(size);
}

void warp2_field_t::operator delete(void* p)
{
    ::operator delete(p);
}
