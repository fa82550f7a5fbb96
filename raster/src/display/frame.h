// A 32-bit pixel frame (0x00RRGGBB, bytes B, G, R, X) in memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include <lattix/window_host.h>

namespace display {

// A view of frame pixels; `stride` in pixels.
struct frame_t {
    std::uint32_t* pixels;
    int width;
    int height;
    int stride;

    std::uint32_t* row(int y) const { return pixels + static_cast<std::ptrdiff_t>(y) * stride; }
};

// `r` clipped to the rectangle (0, 0, width, height); empty: zero size.
inline host_rect_t clip_rect(const host_rect_t& r, int width, int height)
{
    const int x0 = std::max(r.x, 0);
    const int y0 = std::max(r.y, 0);
    const int x1 = std::min(r.x + r.width, width);
    const int y1 = std::min(r.y + r.height, height);
    return {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
}

// A frame that owns its pixels, zeroed when made.
class owned_frame_t {
public:
    void resize(int width, int height)
    {
        width_ = width > 0 ? width : 0;
        height_ = height > 0 ? height : 0;
        pixels_.assign(static_cast<std::size_t>(width_) * height_, 0u);
    }
    frame_t view() { return {pixels_.data(), width_, height_, width_}; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    std::vector<std::uint32_t> pixels_;
    int width_ = 0;
    int height_ = 0;
};

// The pixels under the screen frame's rubber band and selection outline,
// held by tiles. A paint renders into the screen frame and lets every tile
// go; the first drawing over a tile after that takes the tile back from the
// screen frame, which until then shows exactly what lies under it.
class back_frame_t {
public:
    static constexpr int tile_width = 32;
    static constexpr int tile_height = 8;

    // Zeroed, every tile held.
    void resize(int width, int height);
    frame_t view() { return pixels_.view(); }
    int width() const { return pixels_.width(); }
    int height() const { return pixels_.height(); }
    // The screen frame holds every tile now.
    void release_all();
    // Takes from `screen` the tiles that meet the rectangle and are not
    // held.
    void hold(const frame_t& screen, int x, int y, int width, int height);

private:
    owned_frame_t pixels_;
    std::vector<unsigned char> held_;
    int tiles_x_ = 0;
};

// A Windows colour value (0x00BBGGRR) as a frame pixel (0x00RRGGBB).
constexpr std::uint32_t colorref_to_pixel(std::uint32_t colorref)
{
    return ((colorref & 0xFF) << 16) | (colorref & 0xFF00) | ((colorref >> 16) & 0xFF);
}

} // namespace display
