// The window a display lives in, seen from both sides.
//
// The host (a toolkit window in the desktop program, an in-memory window in
// the tests) implements window_host_t; the display implements
// window_client_t and hands it to the host on attach (null on detach). All
// calls run on the host's thread. Coordinates are client pixels of the
// host's window, origin at the top left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <lattix/value_types.h>

// A rectangle by its top left corner and size.
struct host_rect_t {
    int x;
    int y;
    int width;
    int height;
};

enum class scroll_bar_id_t { horizontal, vertical };

// A scroll bar as the display decides it; the host only shows it.
struct scroll_bar_state_t {
    bool enabled;
    int range_min;
    int range_max;
    int page;
    int position;
    host_rect_t placement;
};

// What a scroll event asks for.
enum class scroll_request_t { thumb_track, thumb_position, line, page };

// Cursors by role (their resource numbers).
enum cursor_role_t : int {
    cursor_menu = 103,
    cursor_pan = 130,
    cursor_pan_drag = 131,
    cursor_select = 132,
    cursor_zoom = 133,
    cursor_line = 136,
};

// One entry of a popup menu: a command (id and text, possibly greyed), a
// separator, or a submenu with its entries.
struct menu_item_t {
    enum kind_t { command, separator, submenu };
    kind_t kind;
    unsigned id;
    const char* text;
    bool greyed;
    const menu_item_t* items;
    std::size_t item_count;
};

// Result of placing text on the clipboard.
struct clipboard_outcome_t {
    enum result_t { ok, could_not_open, could_not_place };
    result_t result;
    int system_code; // with could_not_place
};

// Modifier keys at the moment of an input.
struct key_state_t {
    bool control;
    bool shift;
};

// Key codes: Win32 virtual-key codes for letters ('A'..'Z'), digits
// ('0'..'9') and Space (0x20); every other key arrives as a code from
// key_other on, which matches no command.
constexpr unsigned key_space = 0x20;
constexpr unsigned key_other = 0x100;

// The screen frame: the client area's current pixels, 32-bit 0x00RRGGBB
// (bytes B, G, R, X), `stride` pixels from one row to the next.
struct screen_frame_t {
    const std::uint32_t* pixels;
    int width;
    int height;
    int stride;
};

class window_client_t;

class window_host_t {
public:
    virtual ~window_host_t() = default;

    // The display that receives this window's input; null detaches.
    virtual void set_client(window_client_t* client) = 0;

    virtual libutil::vector2t_t<int> client_size() const = 0;
    virtual int vertical_bar_width() const = 0;
    virtual int horizontal_bar_height() const = 0;
    virtual void set_scroll_bar(scroll_bar_id_t bar, const scroll_bar_state_t& state) = 0;

    // Repaint request: at its next paint the host runs the client's paint
    // sequence, then shows the whole screen frame.
    virtual void invalidate() = 0;
    // Pixels of the screen frame changed outside a paint: the host shows
    // this rectangle of it as it is, without running the paint sequence.
    virtual void show(const host_rect_t& r) = 0;

    virtual void start_timer(unsigned id, unsigned period_ms) = 0;
    virtual void stop_timer(unsigned id) = 0;
    virtual void capture_mouse() = 0;
    virtual void release_mouse() = 0;
    virtual void set_cursor(cursor_role_t role) = 0;

    // A modal popup menu at a client point; the chosen command id or 0.
    virtual unsigned popup_menu(const menu_item_t* items, std::size_t count,
                                libutil::vector2t_t<int> at) = 0;

    // Places 8-bit text on the clipboard.
    virtual clipboard_outcome_t set_clipboard_text(std::string_view text) = 0;

    virtual std::wstring window_text() const = 0;
};

class window_client_t {
public:
    // Runs the paint sequence into the screen frame.
    virtual void paint() = 0;
    // The screen frame; no side effects.
    virtual screen_frame_t frame() const = 0;
    // The client size changed.
    virtual void size() = 0;

    virtual void mouse_move(libutil::vector2t_t<int> at, key_state_t keys) = 0;
    virtual void left_down(libutil::vector2t_t<int> at, key_state_t keys) = 0;
    virtual void left_up(libutil::vector2t_t<int> at, key_state_t keys) = 0;
    virtual void right_down(libutil::vector2t_t<int> at, key_state_t keys) = 0;
    // The raw rotation, 120 per notch.
    virtual void wheel(int rotation, key_state_t keys) = 0;
    virtual void key_down(unsigned key, key_state_t keys) = 0;
    virtual void character(unsigned code) = 0;
    virtual void scroll(scroll_bar_id_t bar, scroll_request_t request, int position) = 0;
    virtual void timer(unsigned id) = 0;
    // The mouse capture was taken away: a drag ends without action.
    virtual void capture_lost() = 0;
    // The window is going: the display detaches.
    virtual void host_destroyed() = 0;

protected:
    ~window_client_t() = default;
};
