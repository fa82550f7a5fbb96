// The view pane: the base frame the image is rendered into, the paint
// sequence, and the mouse tools of the process-wide tool mode.
//
// The base frame holds render, overlay, labels and information box; the
// screen frame (the canvas's) receives the base frame with the rubber band
// and the selection outline composed over it, so nothing is ever erased.
// A paint renders straight into the screen frame where it has room; the
// base frame then takes back only the tiles something is drawn over.
#pragma once

#include <vector>

#include <lattix/display.h>
#include <lattix/window_host.h>

#include "display/frame.h"
#include "display/image_client.h"

namespace display {

// What the view pane asks of the canvas that owns it: the pane knows the
// canvas through this alone.
class pane_owner_t {
public:
    // The host while attached, else null.
    virtual window_host_t* host() const = 0;
    virtual image_client_t& viewer() = 0;
    virtual const view_geometry_t& geometry() const = 0;
    virtual const raster_overlay_t& overlay() const = 0;
    // The screen frame: the whole client area.
    virtual frame_t screen() = 0;
    // Hands the event to the display's callback, when one is set; what the
    // callback throws passes through.
    virtual void notify(const raster_display_event_t& e) = 0;
    virtual void set_offset(point_t offset) = 0;
    virtual void set_cursor(cursor_role_t role) = 0;
    virtual void repaint() = 0;

protected:
    ~pane_owner_t() = default;
};

class viewpane_t {
public:
    explicit viewpane_t(pane_owner_t& owner) : owner_(owner) {}

    // Rebuilds the base frame (zeroed) for a pane of this size: its width
    // is rounded up to a multiple of 4.
    void resize(point_t size);
    // data_changed: a new base frame of the same size, when there is one.
    void rebuild();
    bool has_frame() const { return base_.width() > 0; }
    const back_frame_t& base() const { return base_; }

    // The paint sequence into the screen frame's pane area.
    void paint();
    void timer();

    void mouse_move(point_t at, bool from_paint);
    void left_down(point_t at);
    void left_up(point_t at);
    void right_down(point_t at);
    void capture_lost();

    // A tool mode took effect: press point, band end and last pointer point
    // become (-1, -1).
    void reset_points();
    bool dragging() const { return dragging_; }
    // Ends a drag without action: dragging cleared, capture released, band
    // end reset. No host call when detached.
    void end_drag();
    int outline_phase() const { return outline_phase_; }

private:
    // Base frame, band and outline into this area of the screen frame.
    void compose(const host_rect_t& area);
    void show(const host_rect_t& area);
    rect_t outline_rect() const;
    void raise(const raster_display_event_t& e);

    pane_owner_t& owner_;
    back_frame_t base_;
    point_t pane_{0, 0};
    bool dragging_ = false;
    bool menu_open_ = false;
    point_t press_{0, 0};
    point_t band_end_{no_band, -1};
    point_t last_{0, 0};
    int outline_phase_ = 0;
    dpoint_t pointer_image_{0.0, 0.0};
    bool painting_ = false;
    std::vector<unsigned char> band_mask_;

public:
    static constexpr int no_band = -1000000;
};

} // namespace display
