// A serialised dense warp field: set_data, its interpolation, then an
// engine of the constructor form and geometry the input's tail chooses,
// prepared (and again with mirrors), and every engage path over small
// rasters: grey, a channel of 3-byte pixels, row ranges with and without a
// line buffer, a ring of rows with a weight table, the engine's own
// descriptors and a copy. Results are codes only.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <lattix/warp2.h>

#include "algorithms/warp_lut.h"
#include "raster_core/packed_layout.h"
#include "warp_tail.h"

namespace {

using size2 = libutil::vector2t_t<int>;
namespace Tail = fuzz::dense_tail;

constexpr int MaxWidth = 192;
constexpr int MaxHeight = 144;

// Packed 8-bit rasters with their own memory, patterned.
struct Raster {
    std::vector<unsigned char> pixels;
    raster_descriptor_t d;

    Raster(size2 size, int channels, int rows)
    {
        d = make_packed_descriptor(size, channels, 8, encoding_unsigned, channels == 1 ? org_grey : org_rgb, {0, 0})
                .value();
        pixels.resize(static_cast<std::size_t>(d.line_pitch / 8) * static_cast<std::size_t>(rows));
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<unsigned char>(i * 7 + (i >> 8));
        d.data = pixels.data();
    }
    Raster(size2 size, int channels) : Raster(size, channels, size.y) {}
};

double Scale(std::uint8_t b)
{
    switch (b) {
    case 255:
        return std::numeric_limits<double>::quiet_NaN();
    case 254:
        return std::numeric_limits<double>::infinity();
    case 253:
        return -1.0;
    default:
        return b / 32.0;
    }
}

void Engage(warp2_t& engine, size2 src_size, size2 dst_size, const fuzz::DenseTail& tail)
{
    Raster src(src_size, 1);
    Raster dst(dst_size, 1);
    engine.engage(src.d, dst.d);

    const unsigned channel = tail[Tail::channel] % 3;
    Raster src_rgb(src_size, 3);
    Raster dst_rgb(dst_size, 3);
    engine.engage(src_rgb.d.get_channel_descriptor(channel), dst_rgb.d.get_channel_descriptor(channel));

    const int first = tail.Signed(Tail::first_row);
    const int last = first + tail[Tail::row_count];
    std::vector<unsigned char> line(static_cast<std::size_t>(dst_size.x));
    engine.engage(src.d, dst.d, first, last, line.data());
    engine.engage(src_rgb.d.get_channel_descriptor(channel), dst_rgb.d.get_channel_descriptor(channel), first, last,
                  nullptr);

    // A ring of 2^k source rows.
    const unsigned mask = (1u << (tail[Tail::ring_bits] % 8)) - 1;
    Raster ring(src_size, 1, static_cast<int>(mask) + 1);
    warp2_t::set_warp_lut(tail[Tail::lut] % 7);
    engine.engage_modulo(ring.d, dst.d, first, last, mask, line.data());
    Raster ring_rgb(src_size, 3, static_cast<int>(mask) + 1);
    engine.engage_modulo(ring_rgb.d.get_channel_descriptor(channel), dst_rgb.d.get_channel_descriptor(channel),
                         first, last, mask, nullptr);
    reset_warp_lut();

    int low = 0;
    int high = 0;
    engine.get_src_input_range(static_cast<unsigned>(tail[Tail::first_row]), low, high);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    data_buffer_t buffer;
    buffer.attach(const_cast<std::uint8_t*>(data), size);
    warp2_field_t field;
    if (field.set_data(buffer) != 0)
        return 0;
    const size2 grid = field.get_size();
    const std::size_t field_bytes = 12 + static_cast<std::size_t>(grid.x) * static_cast<std::size_t>(grid.y) * 24;
    const auto tail = fuzz::DenseTail::Read(data + field_bytes, size - field_bytes);

    const size2 dst{grid.x + tail.Signed(Tail::dst_w_step), grid.y + tail.Signed(Tail::dst_h_step)};
    const size2 src{dst.x + tail.Signed(Tail::src_w_step) / 8, dst.y + tail.Signed(Tail::src_h_step) / 8};
    if (dst.x < 1 || dst.y < 1 || src.x < 1 || src.y < 1 || dst.x > MaxWidth || dst.y > MaxHeight ||
        src.x > MaxWidth + 16 || src.y > MaxHeight + 16)
        return 0;
    const unsigned flags = tail[Tail::flags];
    const bool scaled = flags & 1;
    const size2 area{grid.x + tail.Signed(Tail::area_w_step), grid.y + tail.Signed(Tail::area_h_step)};
    const size2 offset{tail.Signed(Tail::offset_x), tail.Signed(Tail::offset_y)};

    // The field's own interpolation, also for fields the engine refuses.
    libutil::vector2t_t<double> at{0.0, 0.0};
    double factor = 0.0;
    field.get_interpolated_values_at(area, offset, at, factor);

    switch (tail[Tail::form] % 3) {
    case 0: {
        warp2_t engine(field, src, dst, scaled);
        Engage(engine, src, dst, tail);
        break;
    }
    case 1: {
        // The engine keeps these descriptors for engage().
        Raster own_src(src, 1);
        Raster own_dst(dst, 1);
        warp2_t engine(field, own_src.d, own_dst.d, false);
        engine.engage();
        Engage(engine, src, dst, tail);
        break;
    }
    default: {
        auto engine = std::make_unique<warp2_t>(field, area, offset, src, dst, scaled, flags & 2, false,
                                                libutil::vector2t_t<double>{Scale(tail[Tail::scale_x]),
                                                                            Scale(tail[Tail::scale_y])});
        if (flags & 12)
            engine->set_mirror(flags & 4, flags & 8);
        if (!(flags & 2) || (flags & 12))
            engine->prepare();
        // A copy resamples on its own after the original is gone.
        warp2_t copy(*engine);
        engine.reset();
        Engage(copy, src, dst, tail);
        break;
    }
    }
    return 0;
}
