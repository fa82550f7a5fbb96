#include "processing/clipboard_region.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>

namespace qxapi {

namespace {

template <typename T>
void WriteRows(const raster_descriptor_t& r, std::ostringstream& out)
{
    const std::ptrdiff_t pixel = r.pixel_pitch / 8;
    const std::ptrdiff_t channel = r.channel_pitch / 8;
    for (int y = 0; y < r.size.y; ++y) {
        const unsigned char* p = get_sl_pointer(r, y);
        const char* separator = "";
        for (int x = 0; x < r.size.x; ++x, p += pixel)
            for (int c = 0; c < r.channels; ++c) {
                T v;
                std::memcpy(&v, p + c * channel, sizeof v);
                out << separator;
                if constexpr (sizeof(T) == 1)
                    out << static_cast<unsigned>(v);
                else
                    out << v;
                separator = "\t";
            }
        out << '\n';
    }
}

} // namespace

bool RegionTextFormat(const raster_descriptor_t& d)
{
    switch (d.sample_encoding) {
    case encoding_unsigned:
        return d.bits_per_sample == 8 || d.bits_per_sample == 16;
    case encoding_float:
        return d.bits_per_sample == 32;
    default:
        return false;
    }
}

std::string RegionText(const raster_descriptor_t& region)
{
    std::ostringstream out;
    if (region.sample_encoding == encoding_float)
        WriteRows<float>(region, out);
    else if (region.bits_per_sample == 16)
        WriteRows<std::uint16_t>(region, out);
    else
        WriteRows<std::uint8_t>(region, out);
    return out.str();
}

} // namespace qxapi
