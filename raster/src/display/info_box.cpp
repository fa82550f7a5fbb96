// The information box: the pointer's image position and the samples under
// it, in the top left corner of the view.
#include <cstdio>
#include <cstring>

#include "display/cairo_helpers.h"
#include "display/painting.h"
#include "display/samples.h"

namespace display {

namespace {

std::string format(const char* f, double a, double b, double c, double d, double e)
{
    char text[160];
    std::snprintf(text, sizeof text, f, a, b, c, d, e);
    return text;
}

std::string format_int(const char* f, double a, double b, int c, int d, int e)
{
    char text[160];
    std::snprintf(text, sizeof text, f, a, b, c, d, e);
    return text;
}

// How a multichannel box writes one sample, and what stands for a missing
// one: floats with three decimals, integers in the widths of the colour
// box (8 bits "%03i", 16 bits "%6.6i", 32 bits ten places).
struct sample_field {
    const char* format;
    const char* absent;
    bool integer;
};

sample_field multichannel_field(const raster_descriptor_t& d)
{
    if (d.sample_encoding == encoding_float)
        return {"%8.3f", "--------", false};
    switch (d.bits_per_sample) {
    case 8: return {"%03i", "---", true};
    case 16: return {"%6.6i", "------", true};
    default: return {"%10.0f", "----------", false};
    }
}

} // namespace

std::string info_text(const image_client_t& viewer, dpoint_t pointer)
{
    const raster_descriptor_t& d = viewer.descriptor();
    const int x = static_cast<int>(pointer.x);
    const int y = static_cast<int>(pointer.y);
    const bool inside = pointer.x >= 0 && pointer.y >= 0 && x < d.size.x && y < d.size.y && viewer.has_pixels();
    const bool is_float = d.sample_encoding == encoding_float;

    if (d.channel_org == org_multichannel) {
        const bool known = d.bits_per_sample == 8 || d.bits_per_sample == 16 || d.bits_per_sample == 32;
        if (!known && !is_float)
            return {};
        const sample_field field = multichannel_field(d);
        char head[64];
        std::snprintf(head, sizeof head, "%8.1f %8.1f | ", pointer.x, pointer.y);
        std::string text = head;
        int marked = viewer.current_channel();
        if (viewer.multichannel_mode() == mc_triple_rgb && d.channels >= 3)
            marked = 3 * (marked % (d.channels / 3));
        for (int c = 0; c < d.channels; ++c) {
            text += c == marked ? "\u2192" : " ";
            double v = 0;
            if (inside && read_sample_value(d, x, y, c, v)) {
                char value[32];
                if (field.integer)
                    std::snprintf(value, sizeof value, field.format, static_cast<int>(v));
                else
                    std::snprintf(value, sizeof value, field.format, v);
                text += value;
            } else {
                text += field.absent;
            }
        }
        return text;
    }

    int channel[3] = {0, -1, -1};
    if (d.channels != 1) {
        if (d.channel_org == org_rgb || d.channel_org == org_rgb_spectral)
            channel[0] = 0, channel[1] = 1, channel[2] = 2;
        else
            channel[0] = 2, channel[1] = 1, channel[2] = 0;
    }
    double v[3] = {-1, -1, -1};
    for (int k = 0; k < 3; ++k)
        if (!inside || !read_sample_value(d, x, y, channel[k], v[k]))
            v[k] = -1;
    if (is_float && d.bits_per_sample != 8 && d.bits_per_sample != 16)
        return format("%8.1f %8.1f | R/Y %8.3f G %8.3f B %8.3f", pointer.x, pointer.y, v[0], v[1], v[2]);
    if (d.bits_per_sample == 8 && !is_float)
        return format_int("%8.1f %8.1f | R/Y %03i G %03i B %03i", pointer.x, pointer.y, static_cast<int>(v[0]),
                          static_cast<int>(v[1]), static_cast<int>(v[2]));
    if (d.bits_per_sample == 16 && !is_float)
        return format_int("%8.1f %8.1f | R/Y %6.6i G %6.6i B %6.6i", pointer.x, pointer.y, static_cast<int>(v[0]),
                          static_cast<int>(v[1]), static_cast<int>(v[2]));
    if (d.bits_per_sample == 32 && !is_float)
        return format("%8.1f %8.1f | R/Y %10.0f G %10.0f B %10.0f", pointer.x, pointer.y, v[0], v[1], v[2]);
    return {};
}

host_rect_t info_box_rect(const std::string& text)
{
    const point_t extent = text_extent(text, info_font_pixels);
    return {10, 10, extent.x + 2, extent.y + 2};
}

host_rect_t paint_info_box(const frame_t& base, const std::string& text)
{
    const host_rect_t box = info_box_rect(text);
    const int x1 = box.x + box.width;
    const int y1 = box.y + box.height;
    {
        frame_painter p(base);
        p.colour(0xFFFFFF);
        p.fill(10, 10, x1, y1);
        p.colour(0x000000);
        p.text(text, 11, 11, info_font_pixels);
        p.rectangle(10, 10, x1, y1);
    }
    clear_unused_byte(base, box);
    return box;
}

} // namespace display
