// Drawing into frames with cairo, under the platform's pixel rules:
// rectangles and ellipses leave out their right and bottom edge, lines their
// last pixel; shapes are drawn without antialiasing so that their pixels
// carry exact colours. Texts use one pinned face, whatever else the machine
// has installed, and are placed by their top left corner.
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

// The face of every text (fonts-dejavu-core, which the program depends on).
constexpr const char* font_family = "DejaVu Sans Mono";

// A text's extent in the face at `pixels` size: its advance width and
// ascent + descent, rounded up.
point_t text_extent(const std::string& utf8, double pixels);

// The cell labels' line: 8 pixels, the line of a 6-point cell font at 96 dpi.
constexpr int cell_line_pixels = 8;
// The size of the cell font: the largest, from cell_line_pixels down in
// 1/8-pixel steps, whose line (text_extent's height) is at most
// cell_line_pixels.
double cell_font_pixels();
constexpr double info_font_pixels = 12.0; // 9 pt at 96 dpi


// Sets the unused byte of the pixels in `r` (clipped to the frame) back to
// 0 after cairo drew there.
void clear_unused_byte(const frame_t& f, const host_rect_t& r);

} // namespace display
