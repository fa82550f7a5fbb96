// The container: adopts the host's window, lays out the view pane, the two
// scroll bars and the corner square, keeps the scroll state, the overlay
// copy and the event callback, and routes the host's input.
#pragma once

#include <lattix/display.h>
#include <lattix/window_host.h>

#include "display/frame.h"
#include "display/image_client.h"
#include "display/view_geometry.h"
#include "display/viewpane.h"

namespace display {

// The corner square between the bars: RGB(0, 0, 100).
constexpr std::uint32_t corner_colour = colorref_to_pixel(0x640000);

class canvas_t final : public window_client_t, public viewer_owner_t, public pane_owner_t {
public:
    canvas_t(const raster_display_t& display, const raster_descriptor_t& d);
    ~canvas_t();

    // Becomes the host's client (detaching first when attached), files the
    // window text, starts the outline timer, takes the descriptor again,
    // lays out and asks for a repaint.
    void attach(window_host_t* host);
    // Stops timer and capture, hands the window back, removes the text.
    void detach();

    void layout();
    void update_scroll_bars();
    void refresh();
    void set_overlay(const raster_overlay_t& overlay);
    raster_display_t::event_callback_t& callback() { return callback_; }
    viewpane_t& pane() { return pane_; }
    const host_rect_t& pane_rect() const { return pane_rect_; }
    void data_changed();

    // window_client_t
    void paint() override;
    screen_frame_t frame() const override;
    void size() override;
    void mouse_move(libutil::vector2t_t<int> at, key_state_t keys) override;
    void left_down(libutil::vector2t_t<int> at, key_state_t keys) override;
    void left_up(libutil::vector2t_t<int> at, key_state_t keys) override;
    void right_down(libutil::vector2t_t<int> at, key_state_t keys) override;
    void wheel(int rotation, key_state_t keys) override;
    void key_down(unsigned key, key_state_t keys) override;
    void character(unsigned code) override;
    void scroll(scroll_bar_id_t bar, scroll_request_t request, int position) override;
    void timer(unsigned id) override;
    void capture_lost() override;
    void host_destroyed() override;

    // viewer_owner_t
    void set_extent(point_t extent, const point_t* scroll) override;
    void set_tool_mode(int mode) override;

    // pane_owner_t; repaint also serves viewer_owner_t.
    window_host_t* host() const override { return host_; }
    image_client_t& viewer() override { return viewer_; }
    const view_geometry_t& geometry() const override { return geometry_; }
    const raster_overlay_t& overlay() const override { return overlay_; }
    frame_t screen() override { return screen_.view(); }
    void notify(const raster_display_event_t& e) override;
    void set_offset(point_t offset) override;
    void set_cursor(cursor_role_t role) override;
    void repaint() override;

    // Whether a client point reaches the pane: inside it, or the pane holds
    // the capture.
    bool reaches_pane(point_t at) const;

private:
    const raster_display_t& display_;
    window_host_t* host_ = nullptr;
    view_geometry_t geometry_;
    image_client_t viewer_;
    raster_overlay_t overlay_;
    raster_display_t::event_callback_t callback_;
    owned_frame_t screen_;
    viewpane_t pane_;
    host_rect_t pane_rect_{0, 0, 0, 0};
    host_rect_t hbar_rect_{0, 0, 0, 0};
    host_rect_t vbar_rect_{0, 0, 0, 0};
    host_rect_t corner_rect_{0, 0, 0, 0};
};

} // namespace display
