// An in-memory window for the display: it records every host call, delivers
// scripted input, runs the paint sequence when one is pending and keeps the
// pixels a person would see (the display's screen frame with the scroll
// bars drawn over it as plain rectangles).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <lattix/window_host.h>

namespace test_support {

class memory_host : public window_host_t {
public:
    memory_host(int width, int height, int bar_width = 17, int bar_height = 17);
    ~memory_host() override;

    // Host side, as the display calls it.
    void set_client(window_client_t* client) override;
    libutil::vector2t_t<int> client_size() const override { return {width_, height_}; }
    int vertical_bar_width() const override { return bar_width_; }
    int horizontal_bar_height() const override { return bar_height_; }
    void set_scroll_bar(scroll_bar_id_t bar, const scroll_bar_state_t& state) override;
    void invalidate() override;
    void show(const host_rect_t& r) override;
    void start_timer(unsigned id, unsigned period_ms) override;
    void stop_timer(unsigned id) override;
    void capture_mouse() override;
    void release_mouse() override;
    void set_cursor(cursor_role_t role) override;
    unsigned popup_menu(const menu_item_t* items, std::size_t count, libutil::vector2t_t<int> at) override;
    clipboard_outcome_t set_clipboard_text(std::string_view text) override;
    std::wstring window_text() const override { return text; }

    // Scripted input; each runs a pending paint afterwards.
    void move(int x, int y, key_state_t keys = {});
    void press(int x, int y, key_state_t keys = {});
    void release(int x, int y, key_state_t keys = {});
    void right_press(int x, int y, key_state_t keys = {});
    void wheel(int rotation, key_state_t keys = {});
    void key(unsigned code, key_state_t keys = {});
    void scroll(scroll_bar_id_t bar, scroll_request_t request, int position);
    void tick(unsigned id = 1);
    void lose_capture();
    void destroy();
    // Resizes the client area and tells the display.
    void resize(int width, int height);
    // Runs the paint sequence if one is pending.
    void pump();

    // What a person sees.
    std::uint32_t pixel(int x, int y) const { return screen_[static_cast<std::size_t>(y) * width_ + x]; }
    // Writes the screen as PNG; false when cairo could not write it.
    bool write_png(const std::filesystem::path& path) const;

    // Recorded calls, one text each ("invalidate", "show 10 10 40 20",
    // "timer start 1 300", "capture", "cursor 132", ...).
    std::vector<std::string> calls;
    // Number of recorded calls starting with `prefix`.
    int count(std::string_view prefix) const;
    void clear_calls() { calls.clear(); }

    window_client_t* client() const { return client_; }
    bool paint_pending() const { return paint_pending_; }
    bool captured() const { return captured_; }
    std::optional<scroll_bar_state_t> bar(scroll_bar_id_t id) const;
    std::vector<unsigned> running_timers;
    int cursor = 0;

    // What the host answers.
    std::wstring text = L"host window";
    unsigned menu_choice = 0;
    clipboard_outcome_t clipboard_answer{clipboard_outcome_t::ok, 0};
    std::string clipboard;

private:
    void copy_from_frame(const host_rect_t& r);
    void draw_bars();

    int width_;
    int height_;
    int bar_width_;
    int bar_height_;
    window_client_t* client_ = nullptr;
    bool paint_pending_ = false;
    bool captured_ = false;
    std::optional<scroll_bar_state_t> bars_[2];
    std::vector<std::uint32_t> screen_;
};

// The display's face, whatever else the machine has installed.
constexpr const char* display_font_family = "DejaVu Sans Mono";

// A text's extent in the display's face at `pixels` size, measured with
// cairo as a person would: advance width, ascent + descent rounded up.
libutil::vector2t_t<int> monospace_extent(const char* text, double pixels);

// The size at which the display's face has a line of 8 pixels: the largest
// from 8 down in 1/8-pixel steps whose ascent + descent is at most 8.
double cell_font_pixels();

} // namespace test_support
