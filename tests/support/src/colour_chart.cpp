// Colour charts: the layout read by the chart reader and its float
// rendering. Kept apart from the scan synthesiser, so boundary tests link it
// without the raster library.
#include "test_support/chart_synth.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "test_support/marker_render.h"

namespace test_support {

namespace {

// Pixels whose centres lie in [edge0, edge1): from ceil(edge0) to
// ceil(edge1) - 1.
cv::Range covered(double edge0, double edge1, int size)
{
    // Example: edges 2.3 and 5.0 give pixels 3 and 4, since ceil(2.3) = 3 and ceil(5.0) = 5 is
    // exclusive. Both ends are clamped to the image, so areas partly outside are cut.
    return {std::clamp(static_cast<int>(std::ceil(edge0)), 0, size),
            std::clamp(static_cast<int>(std::ceil(edge1)), 0, size)};
}

void fill_float(cv::Mat& image, double x0, double y0, double x1, double y1, const std::vector<float>& levels)
{
    const cv::Range xs = covered(x0, x1, image.cols), ys = covered(y0, y1, image.rows);
    const int n = image.channels();
    for (int y = ys.start; y < ys.end; ++y) {
        float* row = image.ptr<float>(y);
        for (int x = xs.start; x < xs.end; ++x)
            std::copy(levels.begin(), levels.end(), row + static_cast<std::ptrdiff_t>(n) * x);
    }
}

// The detector reports the centres of a marker's outermost black pixels as
// its corners: point-sampled, corner 3 is the centre of the bottom-left black
// pixel, one pixel above the marker's lower edge.
chart_marker marker_with_corner3(int id, cv::Point2d corner3, double cell)
{
    chart_marker m;
    m.id = id;
    m.cell = cell;
    // Placing the origin side − 1 above corner 3 puts corner 3 one pixel above the marker's lower
    // edge and in line with its left edge.
    m.origin = corner3 - cv::Point2d(0.0, m.side() - 1.0);
    return m;
}

} // namespace

double chart_patch::level(int channel) const
{
    // An empty list reads as 0 and a single level serves every channel. Otherwise at() throws for
    // a channel past the end of the list.
    if (levels.empty())
        return 0.0;
    if (levels.size() == 1)
        return levels[0];
    return levels.at(static_cast<std::size_t>(channel));
}

colour_chart colour_chart_layout(const colour_chart_spec& spec,
                                 const std::function<double(int patch, int channel)>& levels)
{
    const double p = spec.patch;
    // e offsets the markers in whole patches along the columns. a is the row offset in patch
    // units, so row_offset_tenths 5 gives 0.5.
    const double e = spec.column_offset, a = spec.row_offset_tenths / 10.0;
    const double side = 7.0 * spec.marker_cell;
    const cv::Point2d c(p, 0.0), r(0.0, p);

    // Markers reach a side above their corner 3; keep them and the field
    // inside the margin.
    const double top = std::min(0.0, a * p) - side;
    const double left = std::min(0.0, e * p);
    const cv::Point2d o(spec.margin - left, spec.margin - top);
    const cv::Point2d m0 = o + e * c + a * r;
    // m1 lies columns − 1 − 2e patches right of m0. m2 and m3 lie rows + 1 − 2a patches below m1
    // and m0.
    const cv::Point2d m1 = m0 + (spec.columns - 1 - 2 * e) * c;
    const cv::Point2d m2 = m1 + (spec.rows + 1 - 2 * a) * r;
    const cv::Point2d m3 = m0 + (spec.rows + 1 - 2 * a) * r;

    colour_chart chart;
    chart_layout& layout = chart.layout;
    // Markers extend one side to the right of their corner 3 and end one pixel below it, so the
    // size covers both the field and the markers before adding the margin.
    const double right = std::max({o.x + spec.columns * p, m1.x + side, m2.x + side});
    const double bottom = std::max(o.y + spec.rows * p, m2.y + 1.0);
    layout.width = static_cast<int>(std::ceil(right + spec.margin));
    layout.height = static_cast<int>(std::ceil(bottom + spec.margin));

    // Example: column_offset 1 and row_offset_tenths −3 give 100 + 100 − 3 = 197. The top-left id
    // is rows + 37 × columns, and the last marker is always id 1000.
    const int bottom_right_id = 100 * spec.column_offset + (spec.row_offset_tenths < 0 ? 100 : 0) +
                                spec.row_offset_tenths;
    layout.markers = {marker_with_corner3(spec.rows + 37 * spec.columns, m0, spec.marker_cell),
                      marker_with_corner3(spec.top_right_id, m1, spec.marker_cell),
                      marker_with_corner3(bottom_right_id, m2, spec.marker_cell),
                      marker_with_corner3(1000, m3, spec.marker_cell)};

    // Expected patch corners are the exact patch corners moved one pixel right and one up.
    const cv::Point2d shift(1.0, -1.0);
    for (int i = 0; i < spec.rows; ++i)
        for (int j = 0; j < spec.columns; ++j) {
            const int index = i * spec.columns + j;
            const cv::Point2d p0 = o + j * c + i * r;
            chart_patch patch;
            patch.area = cv::Rect2d(p0.x, p0.y, p, p);
            patch.levels.clear();
            // Twelve levels are stored for every patch, whatever channel count is later rendered.
            for (int k = 0; k < 12; ++k)
                patch.levels.push_back(levels(index, k));
            layout.patches.push_back(patch);
            chart.expected_corners.push_back({p0 + shift, p0 + c + shift, p0 + c + r + shift, p0 + r + shift});
        }
    return chart;
}

cv::Mat render_chart_float(const chart_layout& layout, int channels)
{
    if (layout.width <= 0 || layout.height <= 0 || channels <= 0)
        throw std::invalid_argument("chart without pixels");
    cv::Mat image(layout.height, layout.width, CV_32FC(channels));
    // Unlike render_chart there is no supersampling: each pixel takes the level of the last area
    // drawn over its centre, so paper comes first, then patches, then markers.
    std::fill(image.ptr<float>(), image.ptr<float>() + image.total() * channels, static_cast<float>(layout.paper));
    std::vector<float> levels(static_cast<std::size_t>(channels));
    for (const chart_patch& patch : layout.patches) {
        for (int k = 0; k < channels; ++k)
            levels[k] = static_cast<float>(patch.level(k));
        fill_float(image, patch.area.x, patch.area.y, patch.area.x + patch.area.width,
                   patch.area.y + patch.area.height, levels);
    }
    for (const chart_marker& m : layout.markers) {
        const cv::Mat cells = marker_cells(m.id, m.quarter_turns);
        for (int r = 0; r < marker_cells_per_side; ++r)
            for (int c = 0; c < marker_cells_per_side; ++c) {
                const double x0 = m.origin.x + c * m.cell, y0 = m.origin.y + r * m.cell;
                std::fill(levels.begin(), levels.end(),
                          static_cast<float>(cells.at<unsigned char>(r, c) ? layout.paper : layout.ink));
                fill_float(image, x0, y0, x0 + m.cell, y0 + m.cell, levels);
            }
    }
    return image;
}

} // namespace test_support
