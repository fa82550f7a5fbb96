// Speed of the display window: paints and a band drag through the in-memory
// host into a 1920 x 1080 client area, against OpenCV, cairo and memcpy
// doing the same pixel work; two lines are budgets instead, not the same
// work: zoom 0.25 against an area resize, and the band drag against memcpy
// of the screen frame. The display draws on the host's thread, so
// OpenCV runs on one thread too. Both warm: every frame and output made on
// the untimed first call and reused.
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <lattix/display.h>

#include "ratio_reporter.h"
#include "test_support/memory_host.h"
#include "test_support/raster_fixture.h"

namespace {

using test_support::layout;
using test_support::memory_host;
using test_support::test_raster;

// The OpenCV peer widens 3 to 4 bytes before resizing when zooming in.
constexpr bool widen_first(double zoom) { return zoom > 1.0; }

constexpr int client_width = 1920;
constexpr int client_height = 1080;
// Passed to the host as both scroll bar sizes; the pane is the client area less one bar on each
// axis, 1920 - 17 = 1903 by 1080 - 17 = 1063, and that is the view size the OpenCV and cairo peers
// draw into.
constexpr int bar = 17;
constexpr int pane_width = client_width - bar;
constexpr int pane_height = client_height - bar;

// Built once on the first call and shared by every benchmark that uses it; each byte is the low 8
// bits of i * 7 + (i >> 12), so neighbouring pixels differ.
const test_raster& rgb_image()
{
    static const test_raster image = [] {
        test_raster r(8000, 6000, 3, 8, layout::interleaved);
        for (std::size_t i = 0; i < r.memory.size(); ++i)
            r.memory[i] = static_cast<unsigned char>(i * 7 + (i >> 12));
        return r;
    }();
    return image;
}

// `host` is declared before `display`, so it is built first and destroyed last; the display keeps
// the host's address from `attach_to_window`, so the host must outlive it. The constructor sets
// the zoom, scrolls both bars to thumb position 0 so the view starts at the image origin, and
// pumps the host before any timed paint.
struct shown {
    memory_host host{client_width, client_height, bar, bar};
    raster_display_t display;

    shown(const raster_descriptor_t& d, double zoom) : display(d, 0)
    {
        display.attach_to_window(&host);
        display.set_zoom(zoom);
        host.scroll(scroll_bar_id_t::horizontal, scroll_request_t::thumb_position, 0);
        host.scroll(scroll_bar_id_t::vertical, scroll_request_t::thumb_position, 0);
        host.pump();
    }
};

// Keys are sent once with both modifier flags set, before the timed loop; each timed iteration is
// one paint of the client. With no keys the display paints in its default mode.
void display_paint(benchmark::State& state, const raster_descriptor_t& d, double zoom,
                   const std::vector<unsigned>& keys = {})
{
    shown s(d, zoom);
    for (unsigned k : keys)
        s.host.key(k, {true, true});
    bench::Loop(state, [&] { s.host.client()->paint(); });
}

// What the display shows at a zoom: the visible image region resized to
// the view, widened to 4 bytes per pixel. Widening is done on the smaller
// of region and view: after resizing when zooming out, before when zooming
// in (nearest sampling picks whole pixels, so the order does not change
// the output; checked before timing).
void opencv_view(benchmark::State& state, double zoom, int interpolation)
{
    const test_raster& image = rgb_image();
    const cv::Mat whole(image.desc.size.y, image.desc.size.x, CV_8UC3, image.desc.data);
    // Width and height of the image part visible in the pane, clamped to the image. At zoom 0.25
    // this gives 7612 x 4252 of the 8000 x 6000; at zoom 4 it gives ceil(475.75) = 476 by
    // ceil(265.75) = 266. At zoom 1 the region equals the view, so the resize keeps the size.
    const int w = std::min(static_cast<int>(std::ceil(pane_width / zoom)), whole.cols);
    const int h = std::min(static_cast<int>(std::ceil(pane_height / zoom)), whole.rows);
    const cv::Mat region = whole(cv::Rect(0, 0, w, h));
    const cv::Size view(pane_width, pane_height);
    cv::Mat between;
    cv::Mat out;
    const auto resize_then_widen = [&] {
        cv::resize(region, between, view, 0, 0, interpolation);
        cv::cvtColor(between, out, cv::COLOR_BGR2BGRA);
    };
    const auto widen_then_resize = [&] {
        cv::cvtColor(region, between, cv::COLOR_BGR2BGRA);
        cv::resize(between, out, view, 0, 0, interpolation);
    };
    // Zoom at or below 1 shrinks or keeps the region, so the resize runs first and the colour
    // conversion works on the smaller result.
    if (!widen_first(zoom)) {
        bench::Loop(state, resize_then_widen);
        return;
    }
    // Both orders run once, untimed. The resize-first output is kept as the reference, and the run
    // is skipped if any byte differs (the infinity norm is the largest absolute difference). This
    // also makes `between` and `out` at their final sizes before timing.
    resize_then_widen();
    const cv::Mat expected = out.clone();
    widen_then_resize();
    if (cv::norm(out, expected, cv::NORM_INF) != 0.0) {
        state.SkipWithError("widening before resizing changes the output");
        return;
    }
    bench::Loop(state, widen_then_resize);
}

void BM_display_rgb_zoom_quarter(benchmark::State& s) { display_paint(s, rgb_image().desc, 0.25); }
void BM_display_rgb_zoom_1(benchmark::State& s) { display_paint(s, rgb_image().desc, 1.0); }
void BM_display_rgb_zoom_4(benchmark::State& s) { display_paint(s, rgb_image().desc, 4.0); }
void BM_opencv_nearest_quarter(benchmark::State& s) { opencv_view(s, 0.25, cv::INTER_NEAREST); }
void BM_opencv_area_quarter(benchmark::State& s) { opencv_view(s, 0.25, cv::INTER_AREA); }
void BM_opencv_nearest_1(benchmark::State& s) { opencv_view(s, 1.0, cv::INTER_NEAREST); }
void BM_opencv_nearest_4(benchmark::State& s) { opencv_view(s, 4.0, cv::INTER_NEAREST); }

const test_raster& bands_image()
{
    static const test_raster image = [] {
        // The raster is exactly the pane size, so zoom 1 fills the view with no scrolling.
        // `memory.size() / 4` is the count of floats, and every value lies in 0..255, so the 8-bit
        // conversion of the mean never saturates.
        test_raster r(pane_width, pane_height, 36, 32, layout::interleaved, encoding_float);
        r.desc.channel_org = org_spectral;
        float* f = reinterpret_cast<float*>(r.memory.data());
        for (std::size_t i = 0; i < r.memory.size() / 4; ++i)
            f[i] = static_cast<float>((i * 13) % 256);
        return r;
    }();
    return image;
}

void BM_display_bands_mean(benchmark::State& s) { display_paint(s, bands_image().desc, 1.0, {'A'}); }

void BM_opencv_bands_mean(benchmark::State& state)
{
    const test_raster& image = bands_image();
    // `transform` with a 1 x 36 row of 1/36 takes a dot product per pixel, giving a one-channel
    // float image of the channel mean. `convertTo` then rounds it to 8 bits.
    const cv::Mat bands(image.desc.size.y, image.desc.size.x, CV_32FC(36), image.desc.data);
    const cv::Mat weights(1, 36, CV_32F, cv::Scalar(1.0 / 36));
    cv::Mat mean;
    cv::Mat out;
    bench::Loop(state, [&] {
        cv::transform(bands, mean, weights);
        mean.convertTo(out, CV_8U);
    });
}

const test_raster& scan16_image()
{
    static const test_raster image = [] {
        // The index-based product is shifted right by 16 and only its low 16 bits are kept, so the
        // values vary from pixel to pixel.
        test_raster r(pane_width, pane_height, 12, 16, layout::interleaved, encoding_unsigned);
        r.desc.channel_org = org_multichannel;
        auto* v = reinterpret_cast<std::uint16_t*>(r.memory.data());
        for (std::size_t i = 0; i < r.memory.size() / 2; ++i)
            v[i] = static_cast<std::uint16_t>(i * 2654435761u >> 16);
        return r;
    }();
    return image;
}

void BM_display_scan16_mean(benchmark::State& s) { display_paint(s, scan16_image().desc, 1.0, {'A'}); }

void BM_opencv_scan16_mean(benchmark::State& state)
{
    const test_raster& image = scan16_image();
    const cv::Mat channels(image.desc.size.y, image.desc.size.x, CV_16UC(12), image.desc.data);
    const cv::Mat weights(1, 12, CV_32F, cv::Scalar(1.0 / 12));
    cv::Mat mean;
    cv::Mat out;
    bench::Loop(state, [&] {
        cv::transform(channels, mean, weights);
        // The scale of 1/256 maps the 16-bit mean range 0..65535 onto 0..255 before rounding to 8
        // bits.
        mean.convertTo(out, CV_8U, 1.0 / 256);
    });
}

// A zoom at which three label lines fit in a cell of the 8-pixel font.
int label_zoom()
{
    const auto ff = test_support::monospace_extent("FF", 8.0);
    return std::max({16, ff.x + 2, 3 * ff.y + 2});
}

// Shared by the display and cairo benchmarks, which place the rectangles with the same formula.
constexpr int overlay_rectangles = 300;

void BM_display_labels_overlay(benchmark::State& state)
{
    const int zoom = label_zoom();
    const test_raster& image = rgb_image();
    shown s(image.desc, zoom);
    raster_overlay_t overlay;
    // Positions are in image pixels and cycle through 0 .. pane/zoom - 5, so each 3 x 2 rectangle
    // stays inside the visible cells. At zoom 16, x runs over 0..113, because 1903 / 16 = 118 and
    // 118 - 4 = 114.
    for (int i = 0; i < overlay_rectangles; ++i) {
        const int x = (i * 37) % (pane_width / zoom - 4);
        const int y = (i * 11) % (pane_height / zoom - 4);
        overlay.add_element({{x, y, x + 3, y + 2}, {0, 0}, {0, 0}, rgb8_t(), element_rectangle, L""});
    }
    // The overlay is set and the host pumped before timing, so the timed paints draw only.
    s.display.set_overlay(overlay);
    s.host.pump();
    bench::Loop(state, [&] { s.host.client()->paint(); });
}

void BM_cairo_labels_overlay(benchmark::State& state)
{
    const int zoom = label_zoom();
    const test_raster& image = rgb_image();
    // A pane-sized surface with antialiasing off. `cells_x` and `cells_y` add 1 so the partial
    // cell at the right and bottom edges is also labelled.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pane_width, pane_height);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 8.0);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    const int cells_x = pane_width / zoom + 1;
    const int cells_y = pane_height / zoom + 1;
    // "%02x" of a byte needs two characters plus the terminator, so 4 bytes always suffice.
    char text[4];
    const auto draw = [&] {
        cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
        for (int cy = 0; cy < cells_y; ++cy)
            for (int cx = 0; cx < cells_x; ++cx)
                for (int k = 0; k < 3; ++k) {
                    // Each label is the k-th channel byte of image pixel (cx, cy). The three lines
                    // of a cell sit 11 pixels apart, and the ascent moves each baseline below the
                    // line's top.
                    std::snprintf(text, sizeof text, "%02x", *image.at(cx, cy, k));
                    cairo_move_to(cr, cx * zoom + 4, cy * zoom + 2 + k * 11 + fe.ascent);
                    cairo_show_text(cr, text);
                }
        cairo_set_source_rgb(cr, 0.92, 0.92, 0.92);
        cairo_set_line_width(cr, 1.0);
        for (int i = 0; i < overlay_rectangles; ++i) {
            const int x = (i * 37) % (pane_width / zoom - 4);
            const int y = (i * 11) % (pane_height / zoom - 4);
            // The 0.5 offset puts the 1-pixel stroke on pixel centres, so with antialiasing off
            // each edge covers exactly one pixel row or column.
            cairo_rectangle(cr, x * zoom + 0.5, y * zoom + 0.5, 4 * zoom, 3 * zoom);
            cairo_stroke(cr);
        }
        // The flush sits inside the timed draw, so each iteration includes finishing the surface.
        cairo_surface_flush(surface);
    };
    bench::Loop(state, draw);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

void BM_display_band_move(benchmark::State& state)
{
    // The pointer is pressed at (100, 100) and moved to (1500, 900) before timing.
    test_raster image(4000, 3000, 3, 8, layout::interleaved);
    shown s(image.desc, 1.0);
    s.host.key('S');
    s.host.press(100, 100);
    s.host.move(1500, 900);
    int step = 0;
    bench::Loop(state, [&] {
        // `step` alternates 1, 0, 1, …, so the pointer swaps between (1507, 905) and (1500, 900)
        // and every iteration is a real move.
        step ^= 1;
        s.host.client()->mouse_move({1500 + step * 7, 900 + step * 5}, {false, false});
    });
}

void BM_memcpy_screen(benchmark::State& state)
{
    // Both vectors are filled, `a` with 1 and `b` with 0, so their pages are touched before
    // timing. Each iteration copies 1920 * 1080 * 4 = 8,294,400 bytes.
    std::vector<std::uint32_t> a(static_cast<std::size_t>(client_width) * client_height, 1);
    std::vector<std::uint32_t> b(a.size());
    bench::Loop(state, [&] { std::memcpy(b.data(), a.data(), a.size() * 4); });
}

BENCHMARK(BM_display_rgb_zoom_quarter)->Apply(bench::Short);
BENCHMARK(BM_opencv_nearest_quarter)->Apply(bench::Short);
BENCHMARK(BM_opencv_area_quarter)->Apply(bench::Short);
BENCHMARK(BM_display_rgb_zoom_1)->Apply(bench::Short);
BENCHMARK(BM_opencv_nearest_1)->Apply(bench::Short);
BENCHMARK(BM_display_rgb_zoom_4)->Apply(bench::Short);
BENCHMARK(BM_opencv_nearest_4)->Apply(bench::Short);
BENCHMARK(BM_display_bands_mean)->Apply(bench::Short);
BENCHMARK(BM_opencv_bands_mean)->Apply(bench::Short);
BENCHMARK(BM_display_scan16_mean)->Apply(bench::Short);
BENCHMARK(BM_opencv_scan16_mean)->Apply(bench::Short);
BENCHMARK(BM_display_labels_overlay)->Apply(bench::Short);
BENCHMARK(BM_cairo_labels_overlay)->Apply(bench::Short);
BENCHMARK(BM_display_band_move)->Apply(bench::Short);
BENCHMARK(BM_memcpy_screen)->Apply(bench::Short);

} // namespace

int main(int argc, char** argv)
{
    // Set before `Initialize`, so every OpenCV call in every benchmark runs on one thread.
    cv::setNumThreads(1);
    bench::Initialize(&argc, argv);
    bench::PrintHeader("The display window painting a 1920 x 1080 client area (ours) against OpenCV, cairo and "
                       "memcpy doing the same pixel work (peer).",
                       "Both warm: outputs made and touched before the timed loop (or by the untimed first call) "
                       "and reused; one thread each.");
    // `PrintRatios` pairs results by their registered benchmark names, ours first, then the peer,
    // followed by the two descriptions and the conditions text.
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* warm = "both warm, one thread";
    reporter.PrintRatios({
        {"BM_display_rgb_zoom_quarter", "BM_opencv_nearest_quarter", "paint 8-bit RGB at zoom 0.25",
         "cv::resize nearest + cvtColor to 4 bytes", warm},
        {"BM_display_rgb_zoom_quarter", "BM_opencv_area_quarter", "paint 8-bit RGB at zoom 0.25 (nearest)",
         "budget, not the same work: cv::resize area + cvtColor, a different filter (averages 16 pixels)", warm},
        {"BM_display_rgb_zoom_1", "BM_opencv_nearest_1", "paint 8-bit RGB at zoom 1",
         "cv::resize nearest + cvtColor to 4 bytes", warm},
        {"BM_display_rgb_zoom_4", "BM_opencv_nearest_4", "paint 8-bit RGB at zoom 4",
         "cvtColor to 4 bytes + cv::resize nearest (widened first, the same output)", warm},
        {"BM_display_bands_mean", "BM_opencv_bands_mean", "paint the mean of 36 float bands",
         "cv::transform + convertTo", warm},
        {"BM_display_scan16_mean", "BM_opencv_scan16_mean", "paint the mean of 12 16-bit channels",
         "cv::transform + convertTo", warm},
        {"BM_display_labels_overlay", "BM_cairo_labels_overlay", "paint pixel labels and 300 rectangles",
         "cairo drawing them", warm},
        {"BM_display_band_move", "BM_memcpy_screen", "band drag move",
         "budget, not the same work: memcpy of the screen frame", warm},
    });
    benchmark::Shutdown();
    return 0;
}
