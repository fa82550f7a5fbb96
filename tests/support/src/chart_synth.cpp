/*
 * Synthesises chart scans for the marker and rectification tests. Each chart of patches, markers
 * and dots is first point-sampled at four times the resolution. For every channel, that image is
 * displaced by the channel's polynomial shift and area-reduced to pixel size. synthesise_scan then
 * interleaves the channels into one raw buffer of side-by-side segments with three planes each.
 * The same shifts drive chart_scan's coordinate mapping, so expected marker positions agree with
 * the rendered pixels. Layout builders place markers and dots for chart 3, chart 5 and the sync
 * strip, and reject markers too small to detect.
 */
#include "test_support/chart_synth.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "test_support/marker_render.h"

namespace test_support {

namespace {

// Each chart pixel gets 4 × 4 point samples, so the area reduction gives edge pixels fractional
// coverage.
constexpr int supersampling = 4;
constexpr int stripe_rows = 32; // output rows per remap stripe
constexpr double edge_margin = 12.0; // chart border kept free of markers, pixels
constexpr double min_cell = 3.0;     // smallest marker cell, pixels

// First supersampled index whose sample centre, (i + 0.5) / s - 0.5 in
// chart coordinates, is at or beyond the edge position `edge`.
int first_sample_at(double edge)
{
    // Example: edge 2.0 gives ceil(4 × 2.5 − 0.5) = ceil(9.5) = 10. Sample 10 is centred at 10.5 /
    // 4 − 0.5 = 2.125, while sample 9 at 1.875 lies before the edge.
    return static_cast<int>(std::ceil(supersampling * (edge + 0.5) - 0.5));
}

void fill_area(cv::Mat& big, double x0, double y0, double x1, double y1, double level)
{
    // The far corners use the first sample at x1 and y1 as an exclusive bound, so neighbouring
    // areas never share a sample. Intersecting with the image clips areas that lie partly outside,
    // and an area wholly outside draws nothing.
    const cv::Rect area = cv::Rect(cv::Point(first_sample_at(x0), first_sample_at(y0)),
                                   cv::Point(first_sample_at(x1), first_sample_at(y1))) &
                          cv::Rect(0, 0, big.cols, big.rows);
    if (!area.empty())
        big(area).setTo(cv::saturate_cast<unsigned char>(level));
}

void fill_dot(cv::Mat& big, const chart_dot& dot, double level)
{
    const unsigned char value = cv::saturate_cast<unsigned char>(level);
    // This is the dot's bounding box in sample indices, clipped to the image. The +1 keeps a
    // sample that lies exactly on the far edge, which the inclusive distance test below can
    // accept.
    const int u0 = std::max(0, first_sample_at(dot.centre.x - dot.radius));
    const int u1 = std::min(big.cols, first_sample_at(dot.centre.x + dot.radius) + 1);
    const int v0 = std::max(0, first_sample_at(dot.centre.y - dot.radius));
    const int v1 = std::min(big.rows, first_sample_at(dot.centre.y + dot.radius) + 1);
    const double r2 = dot.radius * dot.radius;
    for (int v = v0; v < v1; ++v) {
        const double y = (v + 0.5) / supersampling - 0.5 - dot.centre.y;
        unsigned char* row = big.ptr<unsigned char>(v);
        for (int u = u0; u < u1; ++u) {
            const double x = (u + 0.5) / supersampling - 0.5 - dot.centre.x;
            if (x * x + y * y <= r2)
                row[u] = value;
        }
    }
}

// The chart of one channel, point-sampled at the supersampling factor.
cv::Mat render_supersampled(const chart_layout& layout, int channel)
{
    // Paper fills everything first; patches, then markers, then dots overwrite what lies beneath
    // them. Levels saturate to 0..255.
    cv::Mat big(layout.height * supersampling, layout.width * supersampling, CV_8UC1,
                cv::Scalar(cv::saturate_cast<unsigned char>(layout.paper)));
    for (const chart_patch& patch : layout.patches)
        fill_area(big, patch.area.x, patch.area.y, patch.area.x + patch.area.width,
                  patch.area.y + patch.area.height, patch.level(channel));
    for (const chart_marker& m : layout.markers) {
        const cv::Mat cells = marker_cells(m.id, m.quarter_turns);
        for (int r = 0; r < marker_cells_per_side; ++r)
            for (int c = 0; c < marker_cells_per_side; ++c) {
                const double x0 = m.origin.x + c * m.cell, y0 = m.origin.y + r * m.cell;
                fill_area(big, x0, y0, x0 + m.cell, y0 + m.cell,
                          cells.at<unsigned char>(r, c) ? layout.paper : layout.ink);
            }
    }
    for (const chart_dot& dot : layout.dots)
        fill_dot(big, dot, layout.ink);
    return big;
}

double polynomial(const std::vector<double>& c, double x)
{
    double value = 0.0;
    // Horner's rule with c[0] as the constant term: {1, 2, 3} at x = 2 gives ((3 × 2) + 2) × 2 + 1
    // = 17. An empty list gives 0.
    for (auto it = c.rbegin(); it != c.rend(); ++it)
        value = value * x + *it;
    return value;
}

bool is_zero(const displacement& d)
{
    const auto zero = [](double c) { return c == 0.0; };
    return std::all_of(d.dx.begin(), d.dx.end(), zero) && std::all_of(d.dy.begin(), d.dy.end(), zero);
}

// The channel image: the supersampled chart displaced by `shift`, reduced.
cv::Mat displace_and_reduce(const cv::Mat& big, const displacement& shift, int width, int height)
{
    cv::Mat out(height, width, CV_8UC1);
    // With no displacement, a plain area reduction of the supersampled chart gives the same result
    // as render_chart.
    if (is_zero(shift)) {
        cv::resize(big, out, out.size(), 0, 0, cv::INTER_AREA);
        return out;
    }

    // Raw sample U of the supersampled channel shows chart sample X(U) and
    // rows shifted by -s * dy(x(U)).
    const int s = supersampling;
    std::vector<float> source_x(big.cols), source_dy(big.cols);
    for (int u = 0; u < big.cols; ++u) {
        // inverse_column solves x + dx(x) = u. This lets channel column u show the chart column
        // that to_channel moves onto u. Rows are then read dy(x) higher in the chart, which is the
        // inverse of to_channel's +dy.
        const double x = shift.inverse_column((u + 0.5) / s - 0.5);
        // Converts the chart coordinate back to a supersampled index, using the sample-centre
        // convention of first_sample_at.
        source_x[u] = static_cast<float>(s * (x + 0.5) - 0.5);
        source_dy[u] = static_cast<float>(-s * polynomial(shift.dy, x));
    }

    // The work is done in stripes of 32 output rows (128 supersampled rows) to bound the size of
    // the maps. Each stripe spans whole multiples of s rows, so reducing it alone gives the same
    // pixels as reducing the whole image.
    const int rows = stripe_rows * s;
    cv::Mat map_x(rows, big.cols, CV_32FC1), map_y(rows, big.cols, CV_32FC1), stripe, reduced;
    for (int y0 = 0; y0 < height; y0 += stripe_rows) {
        const int out_rows = std::min(stripe_rows, height - y0);
        const int big_rows = out_rows * s;
        for (int v = 0; v < big_rows; ++v) {
            float* mx = map_x.ptr<float>(v);
            float* my = map_y.ptr<float>(v);
            const float row = static_cast<float>(y0 * s + v);
            for (int u = 0; u < big.cols; ++u) {
                mx[u] = source_x[u];
                my[u] = row + source_dy[u];
            }
        }
        // Bilinear interpolation is used, and positions that fall outside the chart repeat its
        // edge pixels.
        cv::remap(big, stripe, map_x.rowRange(0, big_rows), map_y.rowRange(0, big_rows), cv::INTER_LINEAR,
                  cv::BORDER_REPLICATE);
        cv::resize(stripe, reduced, cv::Size(width, out_rows), 0, 0, cv::INTER_AREA);
        reduced.copyTo(out.rowRange(y0, y0 + out_rows));
    }
    return out;
}

// The markers must stay readable and their outlines long enough for the
// detector's contour filter (more than width / 15 points).
void check_marker_sizes(const chart_layout& layout)
{
    // Example: on a 400-pixel-wide chart, 4 × (side − 1) must exceed 26.67, so a marker's side
    // must be over 7.67 pixels. Every cell must also be at least 3 pixels.
    for (const chart_marker& m : layout.markers)
        if (m.cell < min_cell || 4.0 * (m.side() - 1.0) <= layout.width / 15.0)
            throw std::invalid_argument("chart too small for readable markers");
}

chart_marker make_marker(int id, cv::Point2d centre, double cell)
{
    chart_marker m;
    m.id = id;
    m.cell = cell;
    // The origin lies 3.5 cells up and left of the centre, so a 7 × 7 grid is centred on that
    // point.
    m.origin = centre - cv::Point2d(3.5 * cell, 3.5 * cell);
    return m;
}

} // namespace

std::array<cv::Point2d, 4> chart_marker::corners() const
{
    const double s = side();
    const std::array<cv::Point2d, 4> square{origin, origin + cv::Point2d(s, 0), origin + cv::Point2d(s, s),
                                            origin + cv::Point2d(0, s)};
    // Turns are reduced to 0..3, so −1 becomes 3. The output starts at the q-th corner of the
    // square and keeps the clockwise order.
    const int q = ((quarter_turns % 4) + 4) % 4;
    std::array<cv::Point2d, 4> out;
    for (int k = 0; k < 4; ++k)
        out[k] = square[(k + q) % 4];
    return out;
}

cv::Point2d displacement::at(double column) const
{
    return {polynomial(dx, column), polynomial(dy, column)};
}

// dx drifts slowly, so the iteration contracts.
double displacement::inverse_column(double u) const
{
    // Fixed-point iteration x = u − dx(x). It stops once a step moves less than 1e-9, or after 50
    // rounds, in which case it returns the last estimate.
    double x = u;
    for (int i = 0; i < 50; ++i) {
        const double next = u - polynomial(dx, x);
        if (std::abs(next - x) < 1e-9)
            return next;
        x = next;
    }
    return x;
}

chart_layout chart3_layout(int width, int height, bool set_b)
{
    chart_layout layout;
    layout.width = width;
    layout.height = height;
    // A margin keeps displaced markers inside every channel.
    const auto& ids = set_b ? chart3_set_b : chart3_set_a;
    // Example: width 1000 gives margin 12 + 20 = 32 and a pitch of 936 / n for n ids. The cell is
    // 60 % of the pitch, or of the height, spread over seven cells, whichever is smaller. Row 0.5
    // × height − 0.5 is the middle in pixel-centre coordinates.
    const double margin = edge_margin + 0.02 * width;
    const double pitch = (width - 2 * margin) / ids.size();
    const double cell = std::min(0.6 * pitch / 7.0, 0.6 * height / 7.0);
    for (std::size_t i = 0; i < ids.size(); ++i)
        layout.markers.push_back(make_marker(ids[i], {margin + (i + 0.5) * pitch, 0.5 * height - 0.5}, cell));
    check_marker_sizes(layout);
    return layout;
}

chart_layout chart5_layout(int width, int height, bool set_b, double dot_pitch)
{
    if (width < 400 || height < 160)
        throw std::invalid_argument("chart 5 needs at least 400 x 160 pixels");
    if (!(dot_pitch >= 22.0 && dot_pitch <= 26.0))
        throw std::invalid_argument("chart 5 dots need a pitch of 22 to 26 pixels");
    chart_layout layout;
    layout.width = width;
    layout.height = height;

    // The band: 10 markers between 4 % and 96 % of the width.
    const auto& ids = set_b ? chart5_set_b : chart5_set_a;
    // Example: width 400 gives left 12 + 8 = 20 and span 360, so with 10 ids the pitch is 36 and
    // the cell is 0.6 × 36 / 7 ≈ 3.09.
    const double left = edge_margin + 0.02 * width, span = width - 2 * left;
    const double pitch = span / ids.size();
    const double cell = 0.6 * pitch / 7.0;
    const double top = edge_margin;
    for (std::size_t i = 0; i < ids.size(); ++i)
        layout.markers.push_back(make_marker(ids[i], {left + (i + 0.5) * pitch, top + 3.5 * cell}, cell));

    // The dots: below the band, inside the columns the band spans.
    constexpr double radius = 6.5;
    // Dots start one pitch inside the first marker's left edge and stop one pitch inside the last
    // marker's right edge. Vertically they run from one pitch below the band, which ends at top +
    // 7 cells, to one pitch above the bottom. Both bounds are inclusive.
    const double x_first = layout.markers.front().origin.x + dot_pitch;
    const double x_last = layout.markers.back().origin.x + layout.markers.back().side() - dot_pitch;
    const double y_first = top + 7.0 * cell + dot_pitch;
    const double y_last = height - dot_pitch;
    for (double y = y_first; y <= y_last; y += dot_pitch)
        for (double x = x_first; x <= x_last; x += dot_pitch)
            layout.dots.push_back({{x, y}, radius});
    check_marker_sizes(layout);
    return layout;
}

chart_layout sync_strip_layout(int width, int height, double centre_column, double centre_row, int id)
{
    chart_layout layout;
    layout.width = width;
    layout.height = height;
    layout.markers.push_back(make_marker(id, {centre_column, centre_row}, 6.0));
    check_marker_sizes(layout);
    return layout;
}

int reference_channel(int channels)
{
    // Channel 7 is the reference, or the last channel when there are fewer than eight.
    return std::min(7, channels - 1);
}

std::vector<displacement> typical_displacements(int channels, int width)
{
    std::vector<displacement> shifts(static_cast<std::size_t>(channels));
    const int ref = reference_channel(channels);
    // The lower limit of 1 keeps the drift and bow divisions finite when width is 0.
    const double w = std::max(width, 1);
    for (int k = 0; k < channels; ++k) {
        if (k == ref)
            continue;
        // Offsets of a few pixels, a linear drift and a slight bow.
        const double offset_x = 0.9 * (k - ref) + 0.37 * (k % 3);
        // Example with 12 channels (reference 7): channel 0 gets offset_x = 0.9 × (−7) + 0 = −6.3
        // and offset_y = 0.8 × (0 − 1.5) = −1.2.
        const double offset_y = 0.8 * ((k % 4) - 1.5);
        const double drift = 1.2 * std::sin(0.9 * k + 0.3) / w;
        const double bow = 0.4 * std::cos(1.3 * k) / (w * w);
        shifts[k].dx = {offset_x, drift, bow};
        // The vertical shift uses half the drift with its sign reversed and half the bow.
        shifts[k].dy = {offset_y, -0.5 * drift, 0.5 * bow};
    }
    return shifts;
}

cv::Point2d chart_scan::to_channel(int channel, cv::Point2d chart_point) const
{
    // at() throws for a channel that has no displacement entry.
    return chart_point + shifts.at(static_cast<std::size_t>(channel)).at(chart_point.x);
}

std::array<cv::Point2d, 4> chart_scan::marker_corners(int channel, std::size_t index) const
{
    std::array<cv::Point2d, 4> out = layout.markers.at(index).corners();
    for (cv::Point2d& p : out)
        p = to_channel(channel, p);
    return out;
}

std::vector<cv::Point2d> chart_scan::warp_table(int channel) const
{
    std::vector<cv::Point2d> table(static_cast<std::size_t>(layout.width));
    for (int j = 0; j < layout.width; ++j)
        table[j] = shifts.at(static_cast<std::size_t>(channel)).at(j);
    return table;
}

raster_descriptor_t chart_scan::channel_view(int channel) const
{
    raster_descriptor_t view = raw;
    const int segment = channel / 3, plane = channel % 3;
    view.size = {layout.width, layout.height};
    view.channels = 1;
    view.channel_org = org_grey;
    // The view shares the raw buffer. Segment s starts s × width × 3 bytes into each row and plane
    // p at byte p. The 24-bit pixel pitch and the line pitch come from raw, so the view steps over
    // the other two planes.
    view.data = raw.data + static_cast<std::ptrdiff_t>(segment) * layout.width * 3 + plane;
    return view;
}

cv::Mat render_chart(const chart_layout& layout, int channel)
{
    if (layout.width <= 0 || layout.height <= 0)
        throw std::invalid_argument("chart without pixels");
    cv::Mat out;
    cv::resize(render_supersampled(layout, channel), out, cv::Size(layout.width, layout.height), 0, 0,
               cv::INTER_AREA);
    return out;
}

chart_scan synthesise_scan(const chart_layout& layout, const std::vector<displacement>& shifts)
{
    const int n = static_cast<int>(shifts.size());
    // Channels fill whole segments of three planes, so 3, 6, 9 and so on are accepted.
    if (n < 3 || n % 3 != 0)
        throw std::invalid_argument("a scan needs a positive multiple of 3 channels");
    if (layout.width <= 0 || layout.height <= 0)
        throw std::invalid_argument("chart without pixels");

    chart_scan scan;
    scan.layout = layout;
    scan.shifts = shifts;
    // The reference channel's shift is set to zero whatever was passed in, so expected positions
    // must come from scan.shifts, not from the input.
    scan.shifts[static_cast<std::size_t>(reference_channel(n))] = displacement{};

    for (int k = 0; k < n; ++k)
        scan.channels.push_back(displace_and_reduce(render_supersampled(layout, k), scan.shifts[k], layout.width,
                                                    layout.height));

    // Segments side by side, three interleaved planes each.
    const int segments = n / 3;
    const int raw_width = segments * layout.width;
    const std::size_t row_bytes = static_cast<std::size_t>(raw_width) * 3;
    scan.raw_memory.assign(row_bytes * layout.height, 0);
    for (int k = 0; k < n; ++k) {
        // This is the byte where channel k's first pixel sits in each row; consecutive pixels are
        // 3 bytes apart.
        const std::size_t offset = static_cast<std::size_t>(k / 3) * layout.width * 3 + k % 3;
        for (int y = 0; y < layout.height; ++y) {
            const unsigned char* in = scan.channels[k].ptr<unsigned char>(y);
            unsigned char* out = scan.raw_memory.data() + y * row_bytes + offset;
            for (int x = 0; x < layout.width; ++x)
                out[3 * x] = in[x];
        }
    }

    raster_descriptor_t& d = scan.raw;
    d.size = {raw_width, layout.height};
    d.resolution = {1.0, 1.0};
    d.channels = 3;
    d.bits_per_sample = 8;
    d.sample_encoding = encoding_unsigned;
    d.channel_pitch = 8;
    d.pixel_pitch = 24;
    // Pitches are given in bits: 8 per sample, 24 per pixel and row_bytes × 8 per line.
    d.line_pitch = static_cast<std::int32_t>(row_bytes * 8);
    d.data = scan.raw_memory.data();
    d.data_size = static_cast<std::int32_t>(scan.raw_memory.size());
    d.channel_org = org_rgb;
    return scan;
}

} // namespace test_support
