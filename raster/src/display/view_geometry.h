// The canvas's view geometry: the view pane's size, the extent (the zoomed
// image size, the scrollable area) and the scroll offset, all in view
// pixels. The viewer reads it; the canvas owns it.
#pragma once

#include <optional>

#include <lattix/value_types.h>

namespace display {

using point_t = libutil::vector2t_t<int>;

struct view_geometry_t {
    point_t view{0, 0};
    point_t extent{0, 0};
    point_t offset{0, 0};

    // A new extent that keeps the image point at the view's centre in place
    // (or takes `scroll` as the offset), then limits the offset: when view +
    // offset reaches the extent, extent - view - 1 (0 when the extent is not
    // larger than the view).
    void set_extent(point_t new_extent, std::optional<point_t> scroll = std::nullopt);

    // The offset a scroll bar would accept: 0 when the extent is not larger
    // than the view, else limited to 0..extent - view + 1.
    void limit_offset();
};

// Whether the bar of one direction scrolls: the extent is larger than the
// view.
inline bool scrolls(int extent, int view) { return extent > view; }

// a / b, or 0 when b is 0: the scale between image and extent when either
// has no size.
inline double ratio(double a, double b) { return b != 0.0 ? a / b : 0.0; }

} // namespace display
