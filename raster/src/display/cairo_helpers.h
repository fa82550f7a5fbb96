// Drawing into frames with cairo, under the platform's pixel rules:
// rectangles and ellipses leave out their right and bottom edge, lines their
// last pixel; shapes are drawn without antialiasing so that their pixels
// carry exact colours. Texts use fontconfig's "monospace" and are placed by
// their top left corner.
#pragma once

#include <string>

#include <cairo.h>

#include <lattix/window_host.h>

#include "display/frame.h"
#include "display/image_client.h"

namespace display {

// A cairo context over a frame (owns both surface and context).
class frame_painter {
public:
    explicit frame_painter(const frame_t& f);
    ~frame_painter();
    frame_painter(const frame_painter&) = delete;
    frame_painter& operator=(const frame_painter&) = delete;

    cairo_t* cr() const { return cr_; }
    void colour(std::uint32_t pixel);
    // Outline of (x0, y0)-(x1, y1), right and bottom edge left out.
    void rectangle(int x0, int y0, int x1, int y1, double width = 1.0);
    void ellipse(int x0, int y0, int x1, int y1);
    void line(point_t a, point_t b, double width = 1.0);
    void fill(int x0, int y0, int x1, int y1);
    // Text with its top left corner at (x, y) in a font of `pixels` height.
    void text(const std::string& utf8, int x, int y, double pixels);

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// A text's extent in a monospace font of `pixels` height: its advance width
// and ascent + descent, rounded up.
point_t text_extent(const std::string& utf8, double pixels);

constexpr double cell_font_pixels = 8.0;  // 6 pt at 96 dpi
constexpr double info_font_pixels = 12.0; // 9 pt at 96 dpi


// Sets the unused byte of the pixels in `r` (clipped to the frame) back to
// 0 after cairo drew there.
void clear_unused_byte(const frame_t& f, const host_rect_t& r);

} // namespace display
