// A straight line of 255 in the first bytes, by Bresenham's error walk.
#include <lattix/filters.h>

#include <algorithm>
#include <cstdlib>

namespace {

int sign(int v)
{
    return (v > 0) - (v < 0);
}

} // namespace

void draw_line(const raster_descriptor_t& raster, const libutil::vector2t_t<int>& from,
               const libutil::vector2t_t<int>& to)
{
    const int width = raster.size.x;
    const int height = raster.size.y;
    if (!raster.data || width <= 0 || height <= 0)
        return;
    const int x0 = std::clamp(from.x, 0, width - 1);
    const int y0 = std::clamp(from.y, 0, height - 1);
    const int x1 = std::clamp(to.x, 0, width - 1);
    const int y1 = std::clamp(to.y, 0, height - 1);

    const int dx = x1 - x0;
    const int dy = y1 - y0;
    const int sx = sign(dx);
    const int sy = sign(dy);
    // The major axis takes a straight step every time, the minor one only
    // when the error runs out; ties go to y.
    const bool x_major = std::abs(dx) > std::abs(dy);
    const int straight_x = x_major ? sx : 0;
    const int straight_y = x_major ? 0 : sy;
    const int major = x_major ? std::abs(dx) : std::abs(dy);
    const int minor = x_major ? std::abs(dy) : std::abs(dx);

    const std::ptrdiff_t step = raster.pixel_pitch / 8;
    const auto plot = [&](int x, int y) { get_sl_pointer(raster, y)[x * step] = 255; };

    int x = x0;
    int y = y0;
    int e = major / 2;
    plot(x, y);
    for (int i = 0; i < major; ++i) {
        e -= minor;
        if (e < 0) {
            e += major;
            x += sx;
            y += sy;
        } else {
            x += straight_x;
            y += straight_y;
        }
        plot(x, y);
    }
}
