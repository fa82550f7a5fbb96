// The scene of the demo scanner's raw scans, shared by the demo scanner
// module and the demo tree (whose references, chart scan and geometry.xml
// fit it): four segments of 640 columns with the channel displacements of
// the demo chart, and twelve sample areas of known reflectance on paper.
#pragma once

#include <test_support/raw_scan_synth.h>

namespace demo {

inline constexpr int SegmentWidth = 640;
inline constexpr int Channels = 12;

inline test_support::raw_scan_layout ScanLayout()
{
    test_support::raw_scan_layout layout;
    layout.segment_width = SegmentWidth;
    layout.shifts = test_support::typical_displacements(Channels, layout.segment_width);
    layout.samples.clear();
    const double levels[] = {0.05, 0.2, 0.35, 0.5, 0.65, 0.8, 0.95, 0.3, 0.6, 0.1, 0.45, 0.75};
    for (int i = 0; i < Channels; ++i)
        layout.samples.push_back({cv::Rect(10 + (i % 6) * 30, 200 + (i / 6) * 90, 26, 80), levels[i]});
    return layout;
}

} // namespace demo
