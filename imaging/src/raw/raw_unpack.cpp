#include <cstdint>

#include "base/packed_pixels.h"
#include "base/block_pool.h"
#include "raster_core/packed_layout.h"
#include "raw/raw_steps.h"

namespace qxapi {

namespace {

// One row: `half` = w_raw / 4 output pixels take their high parts from the
// first pixel of each pair, the rest from the second.
void UnpackRow(const std::uint8_t* in, std::uint16_t* out, int width, int half)
{
    int k = 0;
    for (; k < half; ++k)
        for (int c = 0; c < 3; ++c)
            out[3 * k + c] = static_cast<std::uint16_t>(in[6 * k + c] * 128 + (in[6 * k + c + 3] >> 1));
    for (; k < width; ++k)
        for (int c = 0; c < 3; ++c)
            out[3 * k + c] = static_cast<std::uint16_t>(in[6 * k + c + 3] * 128 + (in[6 * k + c] >> 1));
}

} // namespace

std::shared_ptr<image_t> UnpackPairedBytes(const raster_descriptor_t& raw)
{
    CheckPacked8BitRGB(raw, "UnpackPairedBytes");
    const int raw_width = raw.size.x;
    const int width = raw_width / 2;
    if (width < 1 || raw.size.y < 1)
        ThrowRawError("raw image: expected at least one row of two packed 8-bit RGB pixels", "UnpackPairedBytes");

    // Half as many pixels of twice the bytes: the raw's row length fits.
    const auto d =
        make_packed_descriptor({width, raw.size.y}, 3, 16, encoding_unsigned, raw.channel_org, raw.resolution);
    std::shared_ptr<image_t> unpacked = MakePooledImage(d.value());

    const raster_descriptor_t& out = unpacked->get_descriptor();
    const int half = raw_width / 4;
    for (int y = 0; y < raw.size.y; ++y)
        UnpackRow(RowPointer<const std::uint8_t>(raw, y), RowPointer<std::uint16_t>(out, y), width, half);
    return unpacked;
}

} // namespace qxapi
