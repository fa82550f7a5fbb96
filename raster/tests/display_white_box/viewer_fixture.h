// A viewer over a test raster with a stand-in for the canvas: the view
// geometry follows the viewer's extent requests as the canvas's does.
#pragma once

#include <vector>

#include "display/image_client.h"

namespace display_test {

using display::point_t;

struct owner_stub : display::viewer_owner_t {
    display::view_geometry_t geometry;
    int repaints = 0;
    std::vector<int> tool_modes;

    void set_extent(point_t extent, const point_t* scroll) override
    {
        geometry.set_extent(extent, scroll ? std::optional<point_t>(*scroll) : std::nullopt);
        geometry.limit_offset();
    }
    void repaint() override { ++repaints; }
    void set_tool_mode(int mode) override { tool_modes.push_back(mode); }
};

struct viewer_fixture {
    owner_stub owner;
    display::image_client_t viewer;

    viewer_fixture(const raster_descriptor_t& d, point_t view) : viewer(owner, owner.geometry, d)
    {
        owner.geometry.view = view;
        viewer.set_descriptor(d);
    }
};

constexpr key_state_t no_keys{false, false};
constexpr key_state_t control{true, false};
constexpr key_state_t shift{false, true};
constexpr key_state_t control_shift{true, true};

} // namespace display_test
