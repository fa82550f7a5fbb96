// The warp targets' input: a serialised field followed by a tail of one
// byte per parameter below, in this order. Bytes past the tail are ignored;
// missing ones read as 0. The seed generator writes tails through the same
// names.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

template <std::size_t N>
struct Tail {
    std::array<std::uint8_t, N> bytes{};

    static Tail Read(const std::uint8_t* data, std::size_t size)
    {
        Tail tail;
        std::copy_n(data, std::min(size, N), tail.bytes.begin());
        return tail;
    }

    std::uint8_t& operator[](std::size_t i) { return bytes[i]; }
    std::uint8_t operator[](std::size_t i) const { return bytes[i]; }
    // The byte as a signed step, -128..127.
    int Signed(std::size_t i) const { return static_cast<std::int8_t>(bytes[i]); }

    std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
};

// Grid warp: the image is (gw - 2) cells of 1 + cell_w % 8 pixels plus
// width_step pixels wide (likewise high); then a band of lines and a ring.
namespace grid_tail {
enum : std::size_t {
    cell_w,
    width_step,
    cell_h,
    height_step,
    band_start,
    band_line,
    band_width,
    ring_size,
    ring_line,
    ring_column,
    count
};
}
using GridTail = Tail<grid_tail::count>;

// Dense warp: the constructor form (0 sizes, 1 descriptors, 2 area, offset
// and scale), destination as gw + dst_w_step by gh + dst_h_step, source as
// destination + src_*_step / 8, the area form's parameters, mirrors, the
// channel of the 3-byte view, a row range, a ring and a weight table.
namespace dense_tail {
enum : std::size_t {
    form,
    dst_w_step,
    dst_h_step,
    src_w_step,
    src_h_step,
    flags, // bit 0 scaled, 1 prepare at construction, 2 mirror horizontal, 3 mirror vertical
    area_w_step,
    area_h_step,
    offset_x,
    offset_y,
    scale_x,
    scale_y,
    channel,
    first_row,
    row_count,
    ring_bits,
    lut,
    count
};
}
using DenseTail = Tail<dense_tail::count>;

} // namespace fuzz
