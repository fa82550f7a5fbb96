// The display window: an image shown inside a host's window with zoom,
// channel selection, display gamma, scroll bars, an information box, a
// rubber-band selection with an animated outline and overlay elements.
//
// A host builds a raster_display_t over a descriptor, attaches it to its
// window (window_host.h), assigns the event callback and may set the
// selection and the overlay at any time. The display copies the descriptor
// only: the host keeps the pixel memory alive and unchanged in layout until
// the display is detached (a detached display reads no pixels and makes no
// host call). After an in-place change of pixel values, data_changed.
//
// All calls run on the host's thread; the callback runs inside the
// display's input handling on that thread, and an exception it throws
// passes to the host's call after the display has ended its drag.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <lattix/export.h>
#include <lattix/raster_descriptor.h>
#include <lattix/value_types.h>
#include <lattix/window_host.h>

// A record the display stores and hands back unchanged; nothing interprets
// it.
struct raster_display_state_t {
    std::uint16_t field0 = 0;
    std::int32_t field1 = 1;
    double field2 = 1.0;
    double field3 = 1.0;
    std::uint64_t field4 = 0;
    std::uint64_t field5 = 0;
    double field6 = 255.0;
    std::int32_t field7 = -1;
    unsigned char field8 = 1;
};

enum raster_display_event_type_t : std::int32_t {
    event_mouse_move = 1, // the mouse moved over the view
    event_click = 2,      // the left button was released in select mode
    event_selection = 7,  // a rubber-band selection was completed
};

// An event of the display; members a type does not name stay 0.
struct raster_display_event_t {
    std::int32_t type;
    libutil::vector2t_t<int> view_pos;     // client position in the view (1, 2)
    libutil::vector2t_t<double> image_pos; // fractional image position (1, 2)
    std::int32_t reserved0;
    std::int32_t click_value;
    std::uint64_t reserved1;
    unsigned char click_flag; // 1 in click events
    std::int32_t reserved2;
    libutil::rectt_t<int> selection; // the new selection, inclusive (7)

    // Every member 0.
    LATTIX_API raster_display_event_t();
    raster_display_event_t(const raster_display_event_t&) = default;
    LATTIX_API raster_display_event_t& operator=(const raster_display_event_t& other);
};

enum raster_overlay_kind_t : std::int32_t {
    element_rectangle = 0,
    element_ellipse = 1,
    element_line = 2,
    element_text = 3,
};

// Rectangles, ellipses, lines and texts drawn over the image, in list
// order, in image pixel coordinates. Assigned, never copy-constructed.
class raster_overlay_t {
public:
    struct element_t {
        libutil::rectt_t<int> rect;     // rectangle or ellipse corners
        libutil::vector2t_t<int> start; // first end of a line; anchor of a text
        libutil::vector2t_t<int> end;   // other end of a line
        rgb8_t colour;                  // colour of a text
        std::int32_t kind;              // raster_overlay_kind_t; others are not drawn
        std::wstring text;
    };

    LATTIX_API raster_overlay_t();
    LATTIX_API ~raster_overlay_t();
    raster_overlay_t(const raster_overlay_t&) = delete;
    LATTIX_API raster_overlay_t& operator=(const raster_overlay_t& other);

    LATTIX_API void add_element(const element_t& e);
    // Element i; past the end one shared element with every member 0.
    LATTIX_API const element_t& get_element(unsigned i) const;
    LATTIX_API unsigned get_size() const;
    LATTIX_API int clear();

    LATTIX_API static void* operator new(std::size_t size);
    LATTIX_API static void operator delete(void* p);

private:
    std::vector<element_t>* elements_;
};

class raster_display_t {
public:
    using event_callback_t = std::function<void(const raster_display_t&, const raster_display_event_t&)>;

    // A detached display over a copy of the descriptor; `u` is stored and
    // not used. Zoom 1.0, gamma 1.0, channel 0, mask 7, single channel as
    // grey, triple mode, selection (0, 0, 0, 0).
    LATTIX_API raster_display_t(const raster_descriptor_t& d, unsigned u);
    // Detaches, then goes.
    LATTIX_API ~raster_display_t();
    raster_display_t(const raster_display_t&) = delete;
    raster_display_t& operator=(const raster_display_t&) = delete;

    // Shows the image in the host's window: lays out, sets the extent to the
    // image size and asks for a repaint. A display already attached
    // detaches first.
    LATTIX_API unsigned attach_to_window(window_host_t* host);
    // Stops painting, timers and capture at once and hands the window back;
    // nothing when not attached.
    LATTIX_API unsigned detach_from_window();

    // Draws a copy of the overlay from the next paint on.
    LATTIX_API unsigned set_overlay(const raster_overlay_t& overlay);
    // The selection in image pixels, exactly as stored.
    LATTIX_API libutil::rectt_t<int> get_selection() const;
    // Stores the selection as given and repaints later; raises no event.
    LATTIX_API void set_selection(const libutil::rectt_t<int>& r);
    // 0.01 to 32; a negative value fits the image to the view.
    LATTIX_API unsigned set_zoom(const double& z);
    LATTIX_API unsigned get_zoom(double& z);
    LATTIX_API const raster_display_state_t& get_state() const;
    LATTIX_API unsigned set_state(const raster_display_state_t& state);
    // The pixel values changed in place: render them anew.
    LATTIX_API unsigned data_changed();
    // The event callback slot; empty at construction.
    LATTIX_API event_callback_t& event_handler();

    struct impl_raster_display_t;

private:
    impl_raster_display_t* impl_;
};
