/*
 * Draws profile and spectrum plots through a PLplot stream, either into an RGBA buffer or into
 * export files, and checks the result by sorting pixels into coarse colour classes rather than
 * comparing exact images. Ramps builds non-overlapping rising curves. Render paints a drawing
 * callback into a zeroed Width by Height buffer, and Count tallies the pixels. Other cases check
 * that plot titles count up, that extensions map to export devices and files start with their
 * format's leading bytes, that PLplot errors come back as PlotError without ending the process,
 * and that the plot environment variables are set only for a folder holding both a driver file and
 * a font file.
 */
#include "core/plot_rendering.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <plplot/plstream.h>

#include <test_support/scratch_dir.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/plot_drawing.h"

namespace {

// The buffer size for most renders here, so whole-page checks compare against Width * Height =
// 120000 pixels.
constexpr int Width = 400;
constexpr int Height = 300;

// The colour classes have disjoint thresholds, so no pixel counts twice. Antialiased, grey or
// mixed pixels fall in no class at all.
struct Counts {
    int white = 0, black = 0, red = 0, green = 0, blue = 0;
};

// Steps four bytes per pixel, reads the first three as red, green and blue, and ignores the
// fourth. For example, (250, 30, 10) counts as red, while (128, 128, 128) counts nowhere.
Counts Count(const std::vector<unsigned char>& rgba)
{
    Counts n;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        const int r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
        n.white += r == 255 && g == 255 && b == 255;
        n.black += r < 40 && g < 40 && b < 40;
        n.red += r > 200 && g < 60 && b < 60;
        n.green += g > 200 && r < 60 && b < 60;
        n.blue += b > 200 && r < 60 && g < 60;
    }
    return n;
}

// Curve k starts at 40 + 60k and rises by one per sample. With 3 curves of 50 samples the values
// span 40..89, 100..149 and 160..209, so the curves never overlap.
vistaro::ProfilePlot Ramps(int curves, int length)
{
    vistaro::ProfilePlot plot;
    plot.title = "profile plot ##7";
    for (int k = 0; k < curves; ++k) {
        std::vector<double> y;
        for (int i = 0; i < length; ++i)
            y.push_back(40.0 + 60.0 * k + i);
        plot.profiles.push_back(y);
    }
    return plot;
}

// The buffer starts zeroed, so every white pixel counted afterwards was written by RenderPlot. Its
// size must match Width and Height, because RenderPlot receives only the pointer and the two
// dimensions.
std::vector<unsigned char> Render(const vistaro::PlotDraw& draw)
{
    std::vector<unsigned char> rgba(Width * Height * 4, 0);
    vistaro::RenderPlot(rgba.data(), Width, Height, draw);
    return rgba;
}

TEST(PlotRendering, ThreeProfilesDrawBlackAxesAndRedGreenBlueCurvesOnWhite)
{
    const vistaro::ProfilePlot plot = Ramps(3, 50);
    // More than half the page must be white, the axes and grid must give over 200 black pixels,
    // and curves 0, 1 and 2 must each show in their own red, green or blue.
    const Counts n = Count(Render([&](plstream& s) { vistaro::DrawProfiles(s, plot); }));
    EXPECT_GT(n.white, Width * Height / 2);
    EXPECT_GT(n.black, 200);
    EXPECT_GT(n.red, 20);
    EXPECT_GT(n.green, 20);
    EXPECT_GT(n.blue, 20);
}

TEST(PlotRendering, OneProfileIsBlackAndTooShortAProfileDrawsNothing)
{
    const vistaro::ProfilePlot one = Ramps(1, 50);
    const Counts n = Count(Render([&](plstream& s) { vistaro::DrawProfiles(s, one); }));
    EXPECT_GT(n.black, 200);
    // A lone curve is drawn in black, so none of its pixels lands in the red, green or blue class.
    EXPECT_EQ(n.red + n.green + n.blue, 0);

    // Ramps(3, 1) gives three one-point curves and Ramps(0, 0) gives none. Both must leave every
    // pixel pure white: the page is cleared, but no axes or curves are drawn.
    for (const vistaro::ProfilePlot& empty : {Ramps(3, 1), Ramps(0, 0)}) {
        const Counts none = Count(Render([&](plstream& s) { vistaro::DrawProfiles(s, empty); }));
        EXPECT_EQ(none.white, Width * Height);
    }
}

// Parallel rising curves spread over 0..255. Each curve's colour is read
// at its own place: the most saturated pixel a few rows either side of where
// the curve crosses the sampled columns (the black grid has no chroma, the
// antialiased edges less than the curve's core).
TEST(PlotRendering, EveryCurveShowsInAVisibleColourOfItsOwn)
{
    // A larger canvas than the other renders, leaving room to tell up to 36 curves apart.
    constexpr int W = 800;
    constexpr int H = 600;
    constexpr int Length = 100;
    // Max minus min channel, which is 0 for any grey, including black and white. For example,
    // (255, 0, 0) gives 255 and (200, 150, 150) gives 50.
    const auto chroma = [](const unsigned char* p) {
        return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
    };
    // With 3 curves the leading red, green and blue are checked; with 12 and 36 the palette must
    // stay distinct as it grows.
    for (const int channels : {3, 12, 36}) {
        SCOPED_TRACE(channels);
        vistaro::ProfilePlot plot;
        for (int k = 0; k < channels; ++k) {
            std::vector<double> y;
            for (int i = 0; i < Length; ++i)
                y.push_back(8.0 + 240.0 * k / channels + 0.05 * i);
            plot.profiles.push_back(y);
        }
        std::vector<unsigned char> rgba(W * H * 4, 0);
        double dx0 = 0, dx1 = 0, dy0 = 0, dy1 = 0, wx0 = 0, wx1 = 0, wy0 = 0, wy1 = 0;
        ASSERT_NO_THROW(vistaro::RenderPlot(rgba.data(), W, H, [&](plstream& s) {
            vistaro::DrawProfiles(s, plot);
            // Reads back the viewport in normalized device coordinates and the world window that
            // DrawProfiles set. This must happen inside the callback, while the stream is still
            // open.
            s.gvpd(dx0, dx1, dy0, dy1);
            s.gvpw(wx0, wx1, wy0, wy1);
        }));
        std::vector<std::array<int, 3>> colours;
        for (int k = 0; k < channels; ++k) {
            const unsigned char* best = nullptr;
            // Samples 10..89 keep away from the ends, where curves meet the frame.
            for (int i = 10; i < Length - 10; ++i) {
                const double value = plot.profiles[k][i];
                // Maps sample index i, the x value, from world to normalized device x and then to
                // a pixel column. For example, with viewport 0.1..0.9 and window 0..99, i = 50
                // gives (0.1 + 50/99 * 0.8) * 800, about 403.
                const int column = static_cast<int>((dx0 + (i - wx0) / (wx1 - wx0) * (dx1 - dx0)) * W);
                // The same mapping for the y value, flipped with 1 - ..., because device y grows
                // upward while buffer rows grow downward.
                const int row = static_cast<int>((1.0 - (dy0 + (value - wy0) / (wy1 - wy0) * (dy1 - dy0))) * H);
                // Three rows either side absorb rounding and line width. The most saturated pixel
                // over all sampled columns wins.
                for (int r = row - 3; r <= row + 3; ++r) {
                    const unsigned char* p = &rgba[(static_cast<std::size_t>(r) * W + column) * 4];
                    if (!best || chroma(p) > chroma(best))
                        best = p;
                }
            }
            // A best chroma below 40 means only grey or faint pixels lay near the curve's expected
            // path.
            ASSERT_GE(chroma(best), 40) << "curve " << k << " not found";
            colours.push_back({best[0], best[1], best[2]});
            // Visible on the white page.
            EXPECT_LT(0.299 * best[0] + 0.587 * best[1] + 0.114 * best[2], 200.0) << "curve " << k;
        }
        // Every pair must be at least 30 apart in RGB distance, compared squared to stay in
        // integers. For example, (255, 0, 0) against (230, 20, 0) gives 625 + 400 = 1025, which
        // passes against 900.
        for (int j = 0; j < channels; ++j)
            for (int k = j + 1; k < channels; ++k) {
                const int dr = colours[j][0] - colours[k][0], dg = colours[j][1] - colours[k][1],
                          db = colours[j][2] - colours[k][2];
                EXPECT_GE(dr * dr + dg * dg + db * db, 30 * 30) << "curves " << j << " and " << k;
            }
        // The palette's red, green and blue come first.
        EXPECT_GT(colours[0][0], 200);
        EXPECT_GT(colours[1][1], 200);
        EXPECT_GT(colours[2][2], 200);
        // The unwanted channels of the first three curves must sum below 120, so each curve is
        // close to its pure colour.
        EXPECT_LT(colours[0][1] + colours[0][2] + colours[1][0] + colours[1][2] + colours[2][0] + colours[2][1], 120);
    }
}

TEST(PlotRendering, TheSpectrumIsDrawnInItsGreen)
{
    // Equal values give a flat line across the plot.
    std::array<double, 36> spectrum;
    spectrum.fill(0.5);
    const std::vector<unsigned char> rgba = Render([&](plstream& s) { vistaro::DrawSpectrum(s, spectrum); });
    int curve = 0;
    // An exact colour match, so only pixels painted at the curve's full colour count.
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        curve += rgba[i] == 32 && rgba[i + 1] == 200 && rgba[i + 2] == 128;
    EXPECT_GT(curve, 100);
}

TEST(PlotRendering, ProfileTitlesCountUpFromTheirStart)
{
    // Titles come from a shared counter that other calls may already have advanced, so only the
    // step between two consecutive titles is checked.
    const std::string first = vistaro::NextProfilePlotTitle();
    const std::string second = vistaro::NextProfilePlotTitle();
    // rfind at position 0 is a prefix test, and 15 is the length of "profile plot ##", so
    // substr(15) is the number.
    ASSERT_EQ(first.rfind("profile plot ##", 0), 0u);
    EXPECT_EQ(std::stoi(second.substr(15)), std::stoi(first.substr(15)) + 1);
}

// Reads at most bytes bytes from the start of the file. Resizing to gcount trims the result when
// the file is shorter or missing, so such a file compares unequal instead of carrying trailing
// zeros.
std::string Head(const std::filesystem::path& path, std::size_t bytes)
{
    std::ifstream in(path, std::ios::binary);
    std::string text(bytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(bytes));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

TEST(PlotExport, EachExtensionWritesItsFormatAndOthersHaveNoDevice)
{
    test_support::scratch_dir dir;
    const vistaro::ProfilePlot plot = Ramps(3, 50);
    const std::pair<const char*, std::string> cases[] = {
        {".pdf", "%PDF"}, {".png", "\x89PNG"}, {".svg", "<?xml"}};
    for (const auto& [extension, magic] : cases) {
        const std::string device = vistaro::ExportDevice(extension);
        // A missing device stops the loop at that extension.
        ASSERT_TRUE(vistaro::PlotDeviceAvailable(device)) << extension;
        const std::filesystem::path file = dir.path() / (std::string("plot") + extension);
        vistaro::ExportPlot(device, file.string(), [&](plstream& s) { vistaro::DrawProfiles(s, plot); });
        EXPECT_EQ(Head(file, magic.size()), magic) << extension;
    }
    // The page is white, the axes black.
    cairo_surface_t* png = cairo_image_surface_create_from_png((dir.path() / "plot.png").c_str());
    // On failure cairo returns a surface in an error state rather than null, so the status check
    // must pass before any pixels are read.
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    const unsigned char* pixels = cairo_image_surface_get_data(png);
    const int stride = cairo_image_surface_get_stride(png);
    int black = 0;
    for (int y = 0; y < cairo_image_surface_get_height(png); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(png); ++x) {
            // Rows lie stride bytes apart, which may exceed 4 * width.
            const unsigned char* p = pixels + y * stride + 4 * x;
            black += p[0] < 40 && p[1] < 40 && p[2] < 40;
        }
    // The AND is 255 only if all three bytes are 255, so the top-left pixel is white.
    EXPECT_EQ(pixels[0] & pixels[1] & pixels[2], 255);
    EXPECT_GT(black, 200);
    cairo_surface_destroy(png);
    // Extensions are matched case-sensitively and only for the three formats; anything else gives
    // an empty device name.
    for (const char* other : {".bmp", ".PNG", "", ".jpg"})
        EXPECT_EQ(vistaro::ExportDevice(other), "") << other;
    // Availability is asked by device name, and neither a bare format word nor the empty name
    // counts as one.
    EXPECT_FALSE(vistaro::PlotDeviceAvailable("png"));
    EXPECT_FALSE(vistaro::PlotDeviceAvailable(""));
}

TEST(PlotErrors, NoPlplotErrorEndsTheProcess)
{
    test_support::scratch_dir dir;
    const std::string file = (dir.path() / "x").string();
    // An unknown device never reaches PLplot.
    EXPECT_THROW(vistaro::ExportPlot("nosuchdevice", file, [](plstream&) {}), vistaro::PlotError);
    // memcairo without memory: PLplot's exit handler throws through plinit.
    try {
        // Initialization fails before the callback, so it must never run.
        vistaro::ExportPlot("memcairo", file, [](plstream&) { ADD_FAILURE() << "drawn"; });
        ADD_FAILURE() << "no error";
    } catch (const vistaro::PlotError& error) {
        // The message names the missing setup call.
        EXPECT_NE(std::string(error.what()).find("plsmem"), std::string::npos) << error.what();
    }
    // An abort message is recorded and raised when the stream has ended;
    // the buffer is white.
    std::vector<unsigned char> rgba(Width * Height * 4, 0);
    try {
        // env draws the axes, then col0(99) requests a colour index outside the map.
        vistaro::RenderPlot(rgba.data(), Width, Height, [](plstream& s) {
            s.env(0, 10, 0, 1, 0, 0);
            s.col0(99);
        });
        ADD_FAILURE() << "no error";
    } catch (const vistaro::PlotError& error) {
        EXPECT_NE(std::string(error.what()).find("plcol0"), std::string::npos) << error.what();
    }
    // Nothing drawn before the failure, not even env's axes, reaches the buffer.
    EXPECT_EQ(Count(rgba).white, Width * Height);
    // PLplot goes on working.
    const vistaro::ProfilePlot plot = Ramps(3, 50);
    // A later render still shows red curves, so the failed streams left nothing behind that blocks
    // new ones.
    EXPECT_GT(Count(Render([&](plstream& s) { vistaro::DrawProfiles(s, plot); })).red, 20);
}

TEST(PlotEnvironment, OnlyAFolderWithDriversAndDataIsUsed)
{
    test_support::scratch_dir dir;
    // Both variables are unset for this case and restored when the scoped_env objects end.
    test_support::scoped_env drv("PLPLOT_DRV_DIR", nullptr);
    test_support::scoped_env lib("PLPLOT_LIB", nullptr);
    // A driver file alone is refused, and the variable stays unset.
    dir.write_file("cairo.driver_info", "x");
    EXPECT_FALSE(vistaro::SetPlotEnvironment(dir.path()));
    EXPECT_EQ(std::getenv("PLPLOT_DRV_DIR"), nullptr);
    dir.write_file("plstnd5.fnt", "x");
    // With the font file added, the folder is accepted and both variables point at it.
    EXPECT_TRUE(vistaro::SetPlotEnvironment(dir.path()));
    EXPECT_EQ(std::string(std::getenv("PLPLOT_DRV_DIR")), dir.path().string());
    EXPECT_EQ(std::string(std::getenv("PLPLOT_LIB")), dir.path().string());
}

} // namespace
