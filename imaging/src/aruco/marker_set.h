// The markers of one channel as the geometric calibration keeps them.
#pragma once

#include <array>
#include <set>

#include <lattix/raster_descriptor.h>

namespace qxapi {

// Four corners in the detector's order (corner 0 is the marker's own first
// corner) and the id. Ordered by id.
struct MarkerCorners {
    std::array<libutil::vector2t_t<double>, 4> corners{};
    int id = 0;

    bool operator<(const MarkerCorners& other) const { return id < other.id; }
};

class CMarkerSet {
public:
    std::set<MarkerCorners> markers; // at most one per id
    int searchTime = -1;             // milliseconds of the last search; -1 before any

    // Replaces the content by the markers of a channel image and records the
    // duration of the detection. Samples that are not 8-bit are converted to
    // 8 bits with saturation (16-bit and 32-bit integers, 32-bit float); the
    // fixed threshold is the configuration value `marker_threshold` (default
    // 128.0), corners are refined to sub-pixel positions. Of several markers
    // with one id the first in id order is kept.
    //
    // Runs as the body of one thread per channel: it writes only this set and
    // reads the configuration. A descriptor that cannot describe a channel
    // image (negative size, no memory, a sample width other than 8, 16 or 32
    // bits, pitches that do not fit) throws qxapi::Exception and leaves the
    // set unchanged; cv::Exceptions of the detector pass through.
    void DetectChannelMarkers(const raster_descriptor_t& channel);
};

} // namespace qxapi
