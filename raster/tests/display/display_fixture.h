// A display shown in an in-memory host, with the events it raised.
#pragma once

#include <vector>

#include <lattix/display.h>

#include "test_support/memory_host.h"

namespace display_test {

constexpr key_state_t no_keys{false, false};
constexpr key_state_t control{true, false};
constexpr key_state_t shift{false, true};
constexpr key_state_t control_shift{true, true};

struct shown_display {
    test_support::memory_host host;
    raster_display_t display;
    std::vector<raster_display_event_t> events;

    explicit shown_display(const raster_descriptor_t& d, int width = 200, int height = 150, int bar_width = 17,
                           int bar_height = 17)
        : host(width, height, bar_width, bar_height), display(d, 0)
    {
        display.attach_to_window(&host);
        display.event_handler() = [this](const raster_display_t&, const raster_display_event_t& e) {
            events.push_back(e);
        };
        host.pump();
    }

    double zoom()
    {
        double z = 0;
        display.get_zoom(z);
        return z;
    }

    // Selects a tool as a user does (S, H, Z, M).
    void tool(char key) { host.key(static_cast<unsigned>(key)); }
};

} // namespace display_test
