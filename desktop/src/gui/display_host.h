// The toolkit window a display lives in: window_host_t on a wxWindow.
#pragma once

#include <wx/timer.h>
#include <wx/window.h>

#include <exception>
#include <functional>
#include <map>
#include <memory>

#include <lattix/window_host.h>

class wxScrollBar;
class wxScrollEvent;

namespace vistaro {

// Paints the display's screen frame through the window's cairo context,
// shows the scroll bars the display places, runs its timers on wxTimer and
// hands it the window's input; keys of the frame's menu (accelerators,
// mnemonics) are left to the menu. An exception from the display reaches the
// application's error policy after the event that raised it has ended, as a
// command's does.
class CDisplayHost final : public wxWindow, public window_host_t {
public:
    explicit CDisplayHost(wxWindow* parent);
    ~CDisplayHost() override;

    void set_client(window_client_t* client) override;
    libutil::vector2t_t<int> client_size() const override;
    int vertical_bar_width() const override;
    int horizontal_bar_height() const override;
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
    std::wstring window_text() const override;

    window_client_t* client() const { return m_client; }
    // Runs a pending paint sequence and returns the screen frame (no
    // pixels without a display).
    screen_frame_t PaintedFrame();

private:
    // Runs the call on the client; an exception is raised again after the
    // current event.
    void Deliver(const std::function<void(window_client_t&)>& call);
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnKey(wxKeyEvent& event);
    void OnScroll(wxScrollEvent& event, scroll_bar_id_t bar);

    window_client_t* m_client = nullptr;
    bool m_paintPending = false;
    int m_wheelRest = 0;
    wxScrollBar* m_bars[2] = {nullptr, nullptr};
    int m_barMinimum[2] = {0, 0};
    std::map<unsigned, std::unique_ptr<wxTimer>> m_timers;
};

} // namespace vistaro
