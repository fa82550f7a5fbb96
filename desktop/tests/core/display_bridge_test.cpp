/*
 * Tests vistaro::ForwardDisplayEvent, which turns a pointer move or click over a raster display
 * into values handed to a colorimetry panel. Each case builds a 40 x 40 descriptor with Image and
 * runs the call through Bridged. Bridged owns the raster_display_t, applies any prior selection
 * and records the rectangle passed to the averaging callback; the test then inspects the
 * RecordingColorimetry and the display's selection. The cases pin down the picker square, its
 * clamping to the image, how 16-bit, float and spectral means are scaled, and when the panel is
 * cleared instead. 8-bit and 32-bit integer L*a*b* images are read by the bridge itself, not
 * through the callback.
 */
#include "core/display_bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "vistaro_test/recording_colorimetry.h"

namespace {

using vistaro_test::RecordingColorimetry;
using Rect = libutil::rectt_t<int>;

// Pitches are in bits: a sample is `bits` wide, a pixel `bits * channels` and a row forty pixels,
// to match the fixed 40 x 40 size. Tests that read real pixels replace size, line_pitch and data
// themselves.
raster_descriptor_t Image(int channels, std::uint32_t org, int bits, std::uint32_t encoding)
{
    raster_descriptor_t d({40, 40}, channels);
    d.channel_org = org;
    d.bits_per_sample = bits;
    d.channel_pitch = bits;
    d.pixel_pitch = bits * channels;
    d.line_pitch = d.pixel_pitch * 40;
    d.sample_encoding = encoding;
    return d;
}

// Only type and position are set. A click ignores the position, because the selection is measured
// instead.
raster_display_event_t Event(std::int32_t type, double x = 0, double y = 0)
{
    raster_display_event_t e;
    e.type = type;
    e.image_pos = {x, y};
    return e;
}

// Writes a rectangle as x0,y0-x1,y1, so a negative corner reads like -7,18--3,22. Expected
// regions, selections and the recorded callback rectangle are all compared in this form.
std::string Text(const Rect& r)
{
    return std::to_string(r.x0) + "," + std::to_string(r.y0) + "-" + std::to_string(r.x1) + "," + std::to_string(r.y1);
}

// The bridge with an average that records its rectangle and answers
// `means` (null when empty).
struct Bridged {
    // An empty `means` makes the callback return null, which is the case in which the bridge
    // clears the panel instead of reporting values.
    Bridged(const raster_descriptor_t& image, const raster_display_event_t& event, RecordingColorimetry* colorimetry,
        std::vector<float> means, std::optional<Rect> selection = std::nullopt)
        : display(image, 0)
    {
        if (selection)
            display.set_selection(*selection);
        vistaro::ForwardDisplayEvent(image, display, event, colorimetry, [&](int x0, int y0, int x1, int y1) {
            averaged = Text({x0, y0, x1, y1});
            return means.empty() ? nullptr : means.data();
        });
    }
    // `averaged` holds the rectangle given to the callback, written by Text, and stays empty when
    // the callback is never called.
    raster_display_t display;
    std::string averaged;
};

TEST(DisplayBridge, MovesAndClicksOverLabAndSpectralImagesReachTheColorimetry)
{
    const raster_descriptor_t lab16 = Image(3, org_lab, 16, encoding_signed);
    const raster_descriptor_t labFloat = Image(3, org_lab, 32, encoding_float);
    // 36 channels organised as multichannel count as spectral, so this image is measured as a
    // spectrum.
    const raster_descriptor_t spectral = Image(36, org_multichannel, 32, encoding_float);
    // Bands 0.5, 1.5 ... 35.5 come back from the callback and must reach the panel unchanged, on
    // scale 255.
    std::vector<float> bands(36);
    for (int i = 0; i < 36; ++i)
        bands[i] = 0.5f + i;
    struct Case {
        const char* what;
        const raster_descriptor_t& image;
        int picker;
        raster_display_event_t event;
        std::optional<Rect> selection;
        std::vector<float> means;
        std::string region;
        std::vector<float> lab;
        bool spectrum;
        int mode;
    };
    // The move square starts at the pointer's pixel minus half the picker size and spans the
    // picker size. Picker 5 at x 10.7 gives 10 - 2 = 8 to 13, and picker 3 at 5 gives 4 to 7;
    // picker 0 acts as 1. 16-bit L* means are scaled by 100/65536 (32768 becomes 50) and a*, b* by
    // 1/256 (256 becomes 1). Float means pass unchanged. Mode is 0 for a move and 1 for a click.
    const Case cases[] = {
        {"picker 5 move", lab16, 5, Event(event_mouse_move, 10.7, 20.2), {}, {32768, 256, -512}, "8,18-13,23", {50, 1, -2}, false, 0},
        {"picker 1 move", lab16, 1, Event(event_mouse_move, 10.7, 20.2), {}, {0, 0, 0}, "10,20-11,21", {0, 0, 0}, false, 0},
        {"picker 0 move", lab16, 0, Event(event_mouse_move, 10.2, 20.9), {}, {0, 0, 0}, "10,20-11,21", {0, 0, 0}, false, 0},
        {"click", lab16, 5, Event(event_click, 30, 30), Rect{3, 4, 9, 12}, {65536, -256, 512}, "3,4-9,12", {100, -1, 2}, false, 1},
        {"float move", labFloat, 3, Event(event_mouse_move, 5, 5), {}, {50, 10, -20}, "4,4-7,7", {50, 10, -20}, false, 0},
        {"spectral click", spectral, 2, Event(event_click, 5, 5), Rect{1, 2, 3, 4}, bands, "1,2-3,4", {}, true, 1},
    };
    for (const Case& c : cases) {
        RecordingColorimetry colorimetry;
        colorimetry.picker = c.picker;
        const Bridged run(c.image, c.event, &colorimetry, c.means, c.selection);
        EXPECT_EQ(run.averaged, c.region) << c.what;
        // A move stores its square as the display's selection, so selection and averaged rectangle
        // agree in every case here.
        EXPECT_EQ(Text(run.display.get_selection()), c.region) << c.what;
        EXPECT_EQ(colorimetry.lab, c.lab) << c.what;
        EXPECT_EQ(colorimetry.mode, c.mode) << c.what;
        if (c.spectrum) {
            EXPECT_EQ(colorimetry.spectrum, bands) << c.what;
            EXPECT_EQ(colorimetry.scale, 255.0f) << c.what;
        }
    }
}

TEST(DisplayBridge, SpectraOfEverySampleTypeReachTheColorimetryOnOneScale)
{
    // What Convert sample type makes of a spectrum of 0..255: 16-bit
    // unsigned samples hold 256 times it, every other type the value.
    const struct {
        int bits;
        std::uint32_t encoding;
        float stored;
    } cases[] = {
        {8, encoding_unsigned, 1}, {16, encoding_unsigned, 256}, {16, encoding_signed, 1},
        {32, encoding_signed, 1},  {32, encoding_float, 1},      {64, encoding_float, 1},
    };
    std::vector<float> bands(36);
    for (int i = 0; i < 36; ++i)
        bands[i] = 2.0f * i + 1.0f;
    for (const auto& c : cases) {
        // The callback answers the stored form of `bands`, and the bridge must undo the factor so
        // each sample type reports the same spectrum.
        std::vector<float> means(bands);
        for (float& m : means)
            m *= c.stored;
        RecordingColorimetry colorimetry;
        // A move with no selection; only the reported values are checked, not the rectangle.
        const Bridged run(Image(36, org_spectral, c.bits, c.encoding), Event(event_mouse_move, 5, 5), &colorimetry,
                          means);
        EXPECT_EQ(colorimetry.spectrum, bands) << c.bits << " bits, encoding " << c.encoding;
        EXPECT_EQ(colorimetry.scale, 255.0f);
    }
}

TEST(DisplayBridge, OnlyThePartOfTheSquareOrSelectionOnTheImageIsMeasured)
{
    // 40 x 40 pixels: x and y 0..39; picker 4 (the square reaches 2 before
    // and 2 after the pointer).
    const raster_descriptor_t lab16 = Image(3, org_lab, 16, encoding_signed);
    const raster_descriptor_t spectral = Image(36, org_spectral, 32, encoding_float);
    // A click's position is unused; the selection set in each case is what gets measured.
    const raster_display_event_t click = Event(event_click);
    struct Case {
        const char* what;
        const raster_descriptor_t& image;
        raster_display_event_t event;
        std::optional<Rect> selection;
        std::string selected;
        std::string averaged; // empty: nothing measured, no values reach the colorimetry
    };
    // The selection is kept as computed, even off the image or reversed. Only the averaged
    // rectangle is ordered and clamped to 0..39 on each axis, so 37..41 becomes 37..39 and 45..30
    // becomes 30..39. When no pixel is left, the callback is not called, mode stays -1 and the
    // panel is cleared once.
    const Case cases[] = {
        {"move inside", spectral, Event(event_mouse_move, 10, 10), {}, "8,8-12,12", "8,8-12,12"},
        {"move over the left edge", lab16, Event(event_mouse_move, 0.5, 20), {}, "-2,18-2,22", "0,18-2,22"},
        {"move over the bottom right corner", spectral, Event(event_mouse_move, 39.5, 39.5), {}, "37,37-41,41",
         "37,37-39,39"},
        {"move left of the image", spectral, Event(event_mouse_move, -5, 20), {}, "-7,18--3,22", ""},
        {"move right of the image", lab16, Event(event_mouse_move, 43, 10), {}, "41,8-45,12", ""},
        {"move below the image", spectral, Event(event_mouse_move, 20, 45.5), {}, "18,43-22,47", ""},
        {"click inside", spectral, click, Rect{3, 4, 9, 12}, "3,4-9,12", "3,4-9,12"},
        {"click partly above", lab16, click, Rect{30, -5, 45, 5}, "30,-5-45,5", "30,0-39,5"},
        {"click, dragged up and left over the edge", spectral, click, Rect{45, 5, 30, -5}, "45,5-30,-5", "30,0-39,5"},
        {"click beside the image", spectral, click, Rect{50, 50, 60, 60}, "50,50-60,60", ""},
        {"click above the image", lab16, click, Rect{0, -9, 39, -1}, "0,-9-39,-1", ""},
    };
    for (const Case& c : cases) {
        RecordingColorimetry colorimetry;
        colorimetry.picker = 4;
        // One mean per channel, so the 3-channel L*a*b* image and the 36-band image both get a
        // full set of values.
        const std::vector<float> means(c.image.channels, 1.0f);
        const Bridged run(c.image, c.event, &colorimetry, means, c.selection);
        EXPECT_EQ(Text(run.display.get_selection()), c.selected) << c.what;
        EXPECT_EQ(run.averaged, c.averaged) << c.what;
        const bool measured = !c.averaged.empty();
        // Expected mode is -1 when nothing is measured, otherwise 1 for a click and 0 for a move.
        EXPECT_EQ(colorimetry.mode, measured ? (c.event.type == event_click ? 1 : 0) : -1) << c.what;
        EXPECT_EQ(!colorimetry.lab.empty() || !colorimetry.spectrum.empty(), measured) << c.what;
        EXPECT_EQ(colorimetry.cleared, measured ? 0 : 1) << c.what << ": no values shown where nothing is measured";
    }
}

TEST(DisplayBridge, OtherEventsAndStatesChangeNothing)
{
    const raster_descriptor_t rgb = Image(3, org_rgb, 8, encoding_unsigned);
    const raster_descriptor_t lab16 = Image(3, org_lab, 16, encoding_signed);
    const raster_display_event_t move = Event(event_mouse_move, 10, 10);
    struct Case {
        const char* what;
        const raster_descriptor_t& image;
        raster_display_event_t event;
        bool tracking;
        bool colorimetry;
        std::vector<float> means;
        bool averages;
        int cleared;
    };
    // Only the last case reaches the callback, and its null answer clears the panel. The others
    // never average: a selection event, tracking switched off even over L*a*b*, or no colorimetry
    // at all.
    const Case cases[] = {
        {"selection event", lab16, Event(event_selection), true, true, {1, 2, 3}, false, 0},
        {"rgb, tracking off", rgb, move, false, true, {1, 2, 3}, false, 0},
        {"tracking off", lab16, move, false, true, {1, 2, 3}, false, 0},
        {"no colorimetry", lab16, move, true, false, {1, 2, 3}, false, 0},
        {"nothing averaged", lab16, move, true, true, {}, true, 1},
    };
    for (const Case& c : cases) {
        RecordingColorimetry colorimetry;
        colorimetry.tracking = c.tracking;
        // With a null colorimetry the local recorder is never handed over, so the checks below see
        // it untouched.
        const Bridged run(c.image, c.event, c.colorimetry ? &colorimetry : nullptr, c.means);
        EXPECT_EQ(!run.averaged.empty(), c.averages) << c.what;
        EXPECT_TRUE(colorimetry.lab.empty()) << c.what;
        EXPECT_TRUE(colorimetry.spectrum.empty()) << c.what;
        EXPECT_EQ(colorimetry.mode, -1) << c.what;
        EXPECT_EQ(colorimetry.cleared, c.cleared) << c.what;
    }

    // Over a window without an image.
    vistaro::ForwardPointerWithoutImage(nullptr);
    // After the null call above, which must be accepted, the pointer over an empty window clears
    // the panel only while tracking is on.
    for (const bool tracking : {true, false}) {
        RecordingColorimetry colorimetry;
        colorimetry.tracking = tracking;
        vistaro::ForwardPointerWithoutImage(&colorimetry);
        EXPECT_EQ(colorimetry.cleared, tracking ? 1 : 0) << "no image, tracking " << tracking;
    }
}

// Only L*a*b* and 36-band images are measured: a move or click over (or
// beside) an image of any other kind shows no value, averages nothing and
// leaves the selection.
TEST(DisplayBridge, OverImagesOfOtherKindsNothingIsMeasured)
{
    const raster_descriptor_t images[] = {
        Image(1, org_grey, 8, encoding_unsigned),         Image(1, org_grey, 16, encoding_unsigned),
        Image(3, org_rgb, 8, encoding_unsigned),          Image(3, org_rgb_spectral, 32, encoding_float),
        Image(12, org_multichannel, 32, encoding_float),  Image(5, org_multichannel, 16, encoding_unsigned),
        Image(12, org_spectral, 32, encoding_float),
    };
    const Rect selected{1, 2, 3, 4};
    for (const raster_descriptor_t& image : images)
        for (const raster_display_event_t& event : {Event(event_mouse_move, 10, 10), Event(event_mouse_move, 60, 10),
                                                    Event(event_click, 10, 10)}) {
            const std::string what = std::to_string(image.channels) + " channels of organisation " +
                                     std::to_string(image.channel_org) + ", " +
                                     std::to_string(image.bits_per_sample) + " bits, event " +
                                     std::to_string(event.type) + " at x " + std::to_string(event.image_pos.x);
            RecordingColorimetry colorimetry;
            // A prior selection is set so that the click case shows it is left as it was; the move
            // at x 60 lies beside the image.
            const Bridged run(image, event, &colorimetry, std::vector<float>(image.channels, 1.0f), selected);
            EXPECT_EQ(colorimetry.cleared, 1) << what;
            EXPECT_TRUE(run.averaged.empty()) << what;
            EXPECT_TRUE(colorimetry.lab.empty() && colorimetry.spectrum.empty()) << what;
            EXPECT_EQ(Text(run.display.get_selection()), Text(selected)) << what;
        }
}

TEST(DisplayBridge, EightBitLabIsAveragedByTheWindowWithinTheImage)
{
    // 2 x 2 pixels: L* x 2.55 unsigned, a* and b* x 1.27 signed.
    const std::uint8_t pixels[] = {255, 127, 0x81, 0, 0x81, 127, 51, 0, 0, 153, 0, 0};
    raster_descriptor_t lab = Image(3, org_lab, 8, encoding_signed);
    lab.size = {2, 2};
    // Three 8-bit samples make a 24-bit pixel, so a row of two pixels is 48 bits and the twelve
    // bytes hold two rows.
    lab.line_pitch = 48;
    lab.data = const_cast<std::uint8_t*>(pixels);
    RecordingColorimetry colorimetry;
    colorimetry.picker = 4;
    // The square (-1, -1)-(3, 3) is clamped to the four pixels.
    const Bridged run(lab, Event(event_mouse_move, 1.5, 1.5), &colorimetry, {9, 9, 9});
    // The callback would answer {9, 9, 9}, so an empty `averaged` together with the decoded means
    // shows the bridge read the pixels itself. 0x81 is -127 as a signed byte, which cancels the
    // 127 beside it.
    EXPECT_TRUE(run.averaged.empty());
    ASSERT_EQ(colorimetry.lab.size(), 3u);
    EXPECT_NEAR(colorimetry.lab[0], (255 + 0 + 51 + 153) / 4.0 / 2.55, 1e-4);
    EXPECT_NEAR(colorimetry.lab[1], (127 - 127 + 0 + 0) / 4.0 / 1.27, 1e-4);
    EXPECT_NEAR(colorimetry.lab[2], (-127 + 127 + 0 + 0) / 4.0 / 1.27, 1e-4);

    // The same pixels selected from the bottom right corner to the top left.
    RecordingColorimetry reversed;
    // The reversed rectangle 3..-1 is put in order before clamping, so it reads the same four
    // pixels as the move's square.
    const Bridged dragged(lab, Event(event_click), &reversed, {9, 9, 9}, Rect{3, 3, -1, -1});
    EXPECT_EQ(reversed.lab, colorimetry.lab);
    EXPECT_EQ(reversed.mode, 1);

    // Wholly outside: nothing.
    RecordingColorimetry outside;
    // Rect 5..8 lies wholly beyond the 2 x 2 image, so nothing is read.
    const Bridged far(lab, Event(event_click), &outside, {9, 9, 9}, Rect{5, 5, 8, 8});
    EXPECT_TRUE(outside.lab.empty());
}

// A 32-bit signed L*a*b* image (16-bit samples widened with their sign, as
// Convert sample type makes it) is measured as the display reads it; where
// the display reads nothing (unsigned samples, a sample outside 16 bits)
// nothing is measured.
TEST(DisplayBridge, ThirtyTwoBitIntegerLabIsReadAsTheDisplayReadsIt)
{
    // 2 x 1 pixels of L* (16-bit unsigned: 65535 is 100), a* and b* (256 per
    // unit), widened as signed 16-bit values: L* 50000 becomes -15536.
    const std::int32_t widened[] = {-15536, -256, 512, 10000, 768, -1024};
    struct Case {
        const char* what;
        std::uint32_t encoding;
        std::int32_t lastSample;
        std::vector<float> lab; // empty: nothing measured
    };
    // The widened case averages L* 50000 and 10000, a* -1 and 3 units, and b* 2 and -4 units. The
    // other two cases must report nothing.
    const Case cases[] = {
        {"widened", encoding_signed, -1024,
         {(50000 + 10000) / 2 * (100.0f / 65536.0f), (-1 + 3) / 2.0f, (2 - 4) / 2.0f}},
        {"unsigned samples", encoding_unsigned, -1024, {}},
        {"a sample outside 16 bits", encoding_signed, 40000, {}},
    };
    for (const Case& c : cases) {
        std::int32_t pixels[6];
        std::copy(std::begin(widened), std::end(widened), pixels);
        // Only the last sample differs between cases: -1024 fits in 16 signed bits, 40000 does
        // not.
        pixels[5] = c.lastSample;
        raster_descriptor_t lab = Image(3, org_lab, 32, c.encoding);
        lab.size = {2, 1};
        // Three 32-bit samples make a 96-bit pixel, and there are two pixels per row.
        lab.line_pitch = 2 * 96;
        lab.data = reinterpret_cast<unsigned char*>(pixels);
        RecordingColorimetry colorimetry;
        colorimetry.picker = 4;
        // At x 1 and y 0.5, picker 4 spans -1..3 and -2..2, clamped to both pixels of the single
        // row.
        const Bridged run(lab, Event(event_mouse_move, 1, 0.5), &colorimetry, {9, 9, 9});
        EXPECT_TRUE(run.averaged.empty()) << c.what << ": read here, not by the library";
        ASSERT_EQ(colorimetry.lab.size(), c.lab.size()) << c.what;
        for (std::size_t i = 0; i < c.lab.size(); ++i)
            EXPECT_NEAR(colorimetry.lab[i], c.lab[i], 1e-4) << c.what << " " << i;
        // A refused image clears the panel, so it shows no values instead of earlier ones.
        EXPECT_EQ(colorimetry.cleared, c.lab.empty() ? 1 : 0) << c.what;
    }
}

} // namespace
