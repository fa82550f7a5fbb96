#include "core/display_bridge.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "core/colorimetry.h"

namespace vistaro {

namespace {

// The means of L* (unsigned, x 2.55), a* and b* (signed, x 1.27) of an 8-bit
// L*a*b* image over the clamped rectangle, decoded; false when it is empty.
bool AverageLab8(const raster_descriptor_t& image, libutil::rectt_t<int> r, std::vector<float>& lab)
{
    const int x0 = std::max(r.x0, 0);
    const int y0 = std::max(r.y0, 0);
    const int x1 = std::min(r.x1, image.size.x - 1);
    const int y1 = std::min(r.y1, image.size.y - 1);
    if (!image.data || x0 > x1 || y0 > y1)
        return false;
    std::array<double, 3> sums{};
    for (int y = y0; y <= y1; ++y) {
        const unsigned char* pixel = get_sl_pointer(image, y) + static_cast<std::ptrdiff_t>(x0) * image.pixel_pitch / 8;
        for (int x = x0; x <= x1; ++x, pixel += image.pixel_pitch / 8) {
            sums[0] += pixel[0];
            sums[1] += static_cast<std::int8_t>(pixel[image.channel_pitch / 8]);
            sums[2] += static_cast<std::int8_t>(pixel[2 * image.channel_pitch / 8]);
        }
    }
    const double count = static_cast<double>(x1 - x0 + 1) * (y1 - y0 + 1);
    lab = {static_cast<float>(sums[0] / count / 2.55), static_cast<float>(sums[1] / count / 1.27),
           static_cast<float>(sums[2] / count / 1.27)};
    return true;
}

} // namespace

void ForwardDisplayEvent(const raster_descriptor_t& image, raster_display_t& display,
                         const raster_display_event_t& event, IColorimetry* colorimetry,
                         const RegionAverage& average)
{
    if (event.type != event_mouse_move && event.type != event_click)
        return;
    const bool lab = image.channel_org == org_lab;
    if (!lab && image.channels != 36)
        return;
    if (!colorimetry || !colorimetry->IsTrackingEnabled())
        return;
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

    if (lab && image.bits_per_sample == 8) {
        std::vector<float> values;
        if (AverageLab8(image, region, values))
            colorimetry->SetLab(values, mode);
        return;
    }
    const float* means = average(region.x0, region.y0, region.x1, region.y1);
    if (!means)
        return;
    if (lab) {
        if (image.bits_per_sample == 32)
            colorimetry->SetLab({means[0], means[1], means[2]}, mode);
        else
            colorimetry->SetLab({means[0] * (1.0f / 65536.0f) * 100.0f, means[1] * (1.0f / 256.0f),
                                 means[2] * (1.0f / 256.0f)},
                                mode);
        return;
    }
    colorimetry->SetSpectrum(std::vector<float>(means, means + 36), 255.0f, mode);
}

} // namespace vistaro
