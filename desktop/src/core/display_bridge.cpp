#include "core/display_bridge.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "core/colorimetry.h"
#include "core/display_images.h"
#include "core/image_region.h"

namespace vistaro {

namespace {

// The means of L* (unsigned, x 2.55), a* and b* (signed, x 1.27) of an 8-bit
// L*a*b* image over a rectangle that lies on it, its corners in order.
std::vector<float> AverageLab8(const raster_descriptor_t& image, const libutil::rectt_t<int>& r)
{
    std::array<double, 3> sums{};
    for (int y = r.y0; y <= r.y1; ++y) {
        const unsigned char* pixel =
            get_sl_pointer(image, y) + static_cast<std::ptrdiff_t>(r.x0) * image.pixel_pitch / 8;
        for (int x = r.x0; x <= r.x1; ++x, pixel += image.pixel_pitch / 8) {
            sums[0] += pixel[0];
            sums[1] += static_cast<std::int8_t>(pixel[image.channel_pitch / 8]);
            sums[2] += static_cast<std::int8_t>(pixel[2 * image.channel_pitch / 8]);
        }
    }
    const double count = static_cast<double>(r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1);
    return {static_cast<float>(sums[0] / count / 2.55), static_cast<float>(sums[1] / count / 1.27),
            static_cast<float>(sums[2] / count / 1.27)};
}

// The means of L* (unsigned), a* and b* (signed) of a 32-bit integer
// L*a*b* image over a rectangle that lies on it, each sample read as the
// 16-bit one the display reads (so on the 16-bit scale); nothing where the
// display reads none (unsigned samples, or one outside 16 bits).
std::optional<std::array<float, 3>> AverageLab32(const raster_descriptor_t& image, const libutil::rectt_t<int>& r)
{
    if (image.sample_encoding != encoding_signed)
        return std::nullopt;
    std::array<double, 3> sums{};
    for (int y = r.y0; y <= r.y1; ++y) {
        const unsigned char* pixel =
            get_sl_pointer(image, y) + static_cast<std::ptrdiff_t>(r.x0) * image.pixel_pitch / 8;
        for (int x = r.x0; x <= r.x1; ++x, pixel += image.pixel_pitch / 8)
            for (int c = 0; c < 3; ++c) {
                std::int32_t sample;
                std::memcpy(&sample, pixel + c * image.channel_pitch / 8, sizeof sample);
                const std::optional<std::uint16_t> read = WidenedLabSample(sample);
                if (!read)
                    return std::nullopt;
                sums[c] += c == 0 ? *read : static_cast<std::int16_t>(*read);
            }
    }
    const double count = static_cast<double>(r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1);
    return std::array<float, 3>{static_cast<float>(sums[0] / count), static_cast<float>(sums[1] / count),
                                static_cast<float>(sums[2] / count)};
}

} // namespace

void ForwardDisplayEvent(const raster_descriptor_t& image, raster_display_t& display,
                         const raster_display_event_t& event, IColorimetry* colorimetry,
                         const RegionAverage& average)
{
    if (event.type != event_mouse_move && event.type != event_click)
        return;
    if (!colorimetry || !colorimetry->IsTrackingEnabled())
        return;
    // The tool measures L*a*b* and 36-band images only; over any other
    // image no value is shown.
    const bool lab = image.channel_org == org_lab;
    if (!lab && image.channels != 36) {
        colorimetry->ClearValues();
        return;
    }
    int picker[2] = {0, 0};
    colorimetry->GetPickerSize(picker);
    const int s = picker[0] < 2 ? 1 : picker[0];
    libutil::rectt_t<int> region;
    if (event.type == event_mouse_move) {
        const int x = static_cast<int>(event.image_pos.x);
        const int y = static_cast<int>(event.image_pos.y);
        const int h = s / 2;
        region = {x - h, y - h, x - h + s, y - h + s};
        display.set_selection(region);
    } else
        region = display.get_selection();
    const int mode = event.type == event_click ? 1 : 0;

    // Only pixels of the image are measured: a square wholly beside it
    // measures nothing, one partly over its edge its inside part.
    const std::optional<libutil::rectt_t<int>> inside = ClipToImage(region, image.size.x, image.size.y);
    const bool lab8 = lab && image.bits_per_sample == 8;
    const bool labIntegers32 = lab && image.bits_per_sample == 32 && image.sample_encoding != encoding_float;
    if (!inside || ((lab8 || labIntegers32) && !image.data)) {
        colorimetry->ClearValues();
        return;
    }
    if (lab8) {
        colorimetry->SetLab(AverageLab8(image, *inside), mode);
        return;
    }
    std::optional<std::array<float, 3>> lab32;
    if (labIntegers32)
        lab32 = AverageLab32(image, *inside);
    const float* means = labIntegers32 ? (lab32 ? lab32->data() : nullptr)
                                       : average(inside->x0, inside->y0, inside->x1, inside->y1);
    if (!means) {
        colorimetry->ClearValues();
        return;
    }
    if (lab) {
        if (image.bits_per_sample == 32 && !labIntegers32)
            colorimetry->SetLab({means[0], means[1], means[2]}, mode);
        else
            colorimetry->SetLab({means[0] * (1.0f / 65536.0f) * 100.0f, means[1] * (1.0f / 256.0f),
                                 means[2] * (1.0f / 256.0f)},
                                mode);
        return;
    }
    // Spectra on the 0..255 scale: 16-bit unsigned spectra hold 256 times
    // it (as Convert sample type makes them), every other type the scale.
    std::vector<float> spectrum(means, means + 36);
    if (image.bits_per_sample == 16 && image.sample_encoding == encoding_unsigned)
        for (float& band : spectrum)
            band *= 1.0f / 256.0f;
    colorimetry->SetSpectrum(spectrum, 255.0f, mode);
}

void ForwardPointerWithoutImage(IColorimetry* colorimetry)
{
    if (colorimetry && colorimetry->IsTrackingEnabled())
        colorimetry->ClearValues();
}

} // namespace vistaro
