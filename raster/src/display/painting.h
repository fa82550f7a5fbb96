// The drawing steps of the view pane's paint sequence.
#pragma once

#include <string>
#include <vector>

#include <lattix/display.h>

#include "display/frame.h"
#include "display/image_client.h"

namespace display {

// Overlay elements in list order, drawn with the inverting pen: shapes and
// lines come out 0xEBEBEB, texts in their colour.
void paint_overlay(const frame_t& base, const raster_overlay_t& overlay, const image_client_t& viewer,
                   const view_geometry_t& g);

// Sample labels of every visible cell when the zoom leaves room for them.
void paint_labels(const frame_t& base, const image_client_t& viewer, const view_geometry_t& g);

// Lines of labels per cell, and whether a zoom leaves room for them.
int label_lines(const image_client_t& viewer);
bool labels_fit(const image_client_t& viewer);

// The information box's text for the pointer's image position.
std::string info_text(const image_client_t& viewer, dpoint_t pointer);
// The box's rectangle for a text, and the box drawn at (10, 10); returns
// its rectangle.
host_rect_t info_box_rect(const std::string& text);
host_rect_t paint_info_box(const frame_t& base, const std::string& text);

// The rubber band (modes 0 and 2 a rectangle from `press` to `end` + (1, 1),
// mode 3 a line), solid and 3 pixels wide: each pixel it covers becomes
// NOT(base XOR pen) in the screen frame, within `area`. `mask` is scratch.
void compose_band(const frame_t& screen, const frame_t& base, std::vector<unsigned char>& mask, int mode,
                  point_t press, point_t end, const host_rect_t& area);
// The band's bounding rectangle.
host_rect_t band_rect(int mode, point_t press, point_t end);

// The selection outline at a phase, within `area`: black, then white
// dashes.
void paint_outline(const frame_t& screen, const rect_t& r, int phase, const host_rect_t& area);

} // namespace display
