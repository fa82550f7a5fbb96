// The moment table of the development routine DumpMoments.
#pragma once

#include <ostream>

#include <lattix/raster_descriptor.h>

namespace qxapi {

// For every 16 x 16 window at (x, y) of the left half of image d (W / 2
// columns, rounded down) and the window at (W / 2 + x, y) of the right half,
// y from 0 to H - 17 and, within a row, x from 0 to W / 2 - 17: the line
// "x TAB y TAB left TAB right TAB CR LF", where left and right are the
// windows' first Hu invariants (nu20 + nu02, pixels weighted by their grey
// value, channel 0), in the stream's default number format; the stream is
// flushed after each line. Only 8-bit images are read: other images, and
// images narrower than 34 or lower than 17 pixels, give no line.
void WriteMomentTable(const raster_descriptor_t& d, std::ostream& out);

} // namespace qxapi
