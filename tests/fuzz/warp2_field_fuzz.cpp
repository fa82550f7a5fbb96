// A serialised dense warp field: set_data, then an engine prepared for a
// small grey image and engage; results are codes only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <lattix/warp2.h>

#include "raster_core/packed_layout.h"

namespace {

constexpr int Width = 40;
constexpr int Height = 30;

raster_descriptor_t Grey(std::vector<unsigned char>& pixels)
{
    raster_descriptor_t d = make_packed_descriptor({Width, Height}, 1, 8, encoding_unsigned, org_grey, {0, 0}).value();
    d.data = pixels.data();
    return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    data_buffer_t buffer;
    buffer.attach(const_cast<std::uint8_t*>(data), size);
    warp2_field_t field;
    if (field.set_data(buffer) != 0)
        return 0;
    warp2_t engine(field, libutil::vector2t_t<int>{Width, Height}, libutil::vector2t_t<int>{Width, Height}, false);
    std::vector<unsigned char> source(Width * Height), destination(Width * Height);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<unsigned char>(i * 7);
    engine.engage(Grey(source), Grey(destination));
    return 0;
}
