// Draws the program's pictures and its user guide once; the outputs are
// committed under desktop/resources and compiled in (the guide is copied
// beside the program):
//   make_artwork desktop/resources desktop/artwork/screenshots
// The guide shows screenshots of the program on the demo tree, taken under
// Xvfb and kept as small PNG files in the screenshot folder.
// Pictures are drawn with cairo on ARGB surfaces and written as PNG, the
// application icon as a 32-bit ICO; the guide is a cairo PDF.
#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "colour/colorimetry.h"
#include "guide_text.h"

namespace fs = std::filesystem;

namespace {

constexpr double Pi = std::numbers::pi;

using Painter = std::function<void(cairo_t*)>;

struct Rgb {
    double r, g, b;
};

constexpr Rgb White{1.0, 1.0, 1.0};

cairo_surface_t* Draw(int width, int height, const Painter& paint)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
}

void WritePng(const fs::path& path, int width, int height, const Painter& paint)
{
    cairo_surface_t* surface = Draw(width, height, paint);
    if (cairo_surface_write_to_png(surface, path.c_str()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot write " + path.string());
    cairo_surface_destroy(surface);
}

void PutLe(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// One 32-bit image in an ICO container: the directory, a BITMAPINFOHEADER
// of twice the height, the BGRA rows bottom-up (not premultiplied) and the
// AND mask (rows padded to 32 bits, set where the picture is transparent).
void WriteIco(const fs::path& path, int size, const Painter& paint)
{
    cairo_surface_t* surface = Draw(size, size, paint);
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int maskStride = ((size + 31) / 32) * 4;
    const std::uint32_t imageBytes = 40 + size * size * 4 + maskStride * size;

    std::string ico;
    PutLe(ico, 0, 2);
    PutLe(ico, 1, 2); // icon
    PutLe(ico, 1, 2); // one image
    ico.push_back(static_cast<char>(size));
    ico.push_back(static_cast<char>(size));
    PutLe(ico, 0, 2);
    PutLe(ico, 1, 2);  // planes
    PutLe(ico, 32, 2); // bits
    PutLe(ico, imageBytes, 4);
    PutLe(ico, 22, 4);
    PutLe(ico, 40, 4);
    PutLe(ico, static_cast<std::uint32_t>(size), 4);
    PutLe(ico, static_cast<std::uint32_t>(2 * size), 4);
    PutLe(ico, 1, 2);
    PutLe(ico, 32, 2);
    PutLe(ico, 0, 4); // uncompressed
    PutLe(ico, static_cast<std::uint32_t>(size * size * 4 + maskStride * size), 4);
    PutLe(ico, 0, 16);
    std::vector<std::string> mask;
    for (int y = size - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(pixels + y * stride);
        std::string bits(static_cast<std::size_t>(maskStride), '\0');
        for (int x = 0; x < size; ++x) {
            const std::uint32_t argb = row[x];
            const unsigned a = argb >> 24;
            const auto plain = [a](unsigned premultiplied) {
                return a == 0 ? 0u : std::min(255u, (premultiplied * 255 + a / 2) / a);
            };
            ico.push_back(static_cast<char>(plain(argb & 0xFF)));
            ico.push_back(static_cast<char>(plain((argb >> 8) & 0xFF)));
            ico.push_back(static_cast<char>(plain((argb >> 16) & 0xFF)));
            ico.push_back(static_cast<char>(a));
            if (a == 0)
                bits[static_cast<std::size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
        }
        mask.push_back(bits);
    }
    for (const std::string& bits : mask)
        ico += bits;
    cairo_surface_destroy(surface);
    std::ofstream(path, std::ios::binary) << ico;
}

void SetRgb(cairo_t* cr, Rgb c, double alpha = 1.0)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void RoundedRectangle(cairo_t* cr, double x, double y, double w, double h, double r)
{
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -Pi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, Pi / 2);
    cairo_arc(cr, x + r, y + h - r, r, Pi / 2, Pi);
    cairo_arc(cr, x + r, y + r, r, Pi, 3 * Pi / 2);
    cairo_close_path(cr);
}

using Points = std::initializer_list<std::array<double, 2>>;

// A closed polygon as the current path.
void Polygon(cairo_t* cr, Points points)
{
    for (const auto& [x, y] : points)
        cairo_line_to(cr, x, y);
    cairo_close_path(cr);
}

// Fills the current path, keeping it, with a linear gradient from `from`
// at (x0, y0) to `to` at (x1, y1).
void FillGradient(cairo_t* cr, double x0, double y0, Rgb from, double x1, double y1, Rgb to)
{
    cairo_pattern_t* gradient = cairo_pattern_create_linear(x0, y0, x1, y1);
    cairo_pattern_add_color_stop_rgb(gradient, 0, from.r, from.g, from.b);
    cairo_pattern_add_color_stop_rgb(gradient, 1, to.r, to.g, to.b);
    cairo_set_source(cr, gradient);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(gradient);
}

// Strokes the current path with round joins.
void Outline(cairo_t* cr, Rgb colour, double width = 1.0)
{
    cairo_set_line_width(cr, width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    SetRgb(cr, colour);
    cairo_stroke(cr);
}

enum class Align { Left, Centre };

// One line of DejaVu Sans with its baseline at y, starting at x or centred
// on it.
void Text(cairo_t* cr, const char* text, double size, cairo_font_weight_t weight, double x, double y, Rgb colour,
          double alpha = 1.0, Align align = Align::Left)
{
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, weight);
    cairo_set_font_size(cr, size);
    if (align == Align::Centre) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, text, &extents);
        x -= extents.width / 2 + extents.x_bearing;
    }
    cairo_move_to(cr, x, y);
    SetRgb(cr, colour, alpha);
    cairo_show_text(cr, text);
}

// --- colour -----------------------------------------------------------------

// CIE XYZ to gamma-encoded sRGB (IEC 61966-2-1: the D65 matrix and the
// piecewise transfer curve). Negative components are clipped and the
// brightest is scaled to 1, so every chromaticity shows at full strength.
Rgb XyzToDisplay(double x, double y, double z)
{
    double r = 3.2406 * x - 1.5372 * y - 0.4986 * z;
    double g = -0.9689 * x + 1.8758 * y + 0.0415 * z;
    double b = 0.0557 * x - 0.2040 * y + 1.0570 * z;
    r = std::max(r, 0.0);
    g = std::max(g, 0.0);
    b = std::max(b, 0.0);
    const double peak = std::max({r, g, b, 1e-12});
    const auto encode = [peak](double v) {
        v /= peak;
        return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    };
    return {encode(r), encode(g), encode(b)};
}

// The colour of a wavelength of the 36-band table, fractional index.
Rgb SpectralColour(double band)
{
    const int i = std::clamp(static_cast<int>(band), 0, qxapi::SpectralBands - 2);
    const double t = std::clamp(band - i, 0.0, 1.0);
    const auto at = [&](const qxapi::SpectralTable& table) { return table[i] * (1 - t) + table[i + 1] * t; };
    return XyzToDisplay(at(qxapi::CieXBar), at(qxapi::CieYBar), at(qxapi::CieZBar));
}

// --- tool pictures ----------------------------------------------------------

void OpenImage(cairo_t* cr)
{
    constexpr Rgb Edge{0.55, 0.38, 0.05};
    // the back with its tab
    Polygon(cr, {{2.5, 5.5}, {9.5, 5.5}, {11.5, 7.5}, {21.5, 7.5}, {21.5, 19.5}, {2.5, 19.5}});
    SetRgb(cr, {0.86, 0.66, 0.13});
    cairo_fill_preserve(cr);
    Outline(cr, Edge);
    // the open front
    Polygon(cr, {{2.5, 19.5}, {6.5, 10.5}, {24.5, 10.5}, {20.5, 19.5}});
    FillGradient(cr, 0, 10, {1.0, 0.92, 0.45}, 0, 20, {0.96, 0.78, 0.20});
    Outline(cr, Edge);
}

void SaveImage(cairo_t* cr)
{
    // the body with its cut corner
    Polygon(cr, {{3.5, 3.5}, {18.5, 3.5}, {21.5, 6.5}, {21.5, 21.5}, {3.5, 21.5}});
    SetRgb(cr, {0.17, 0.27, 0.52});
    cairo_fill_preserve(cr);
    Outline(cr, {0.07, 0.12, 0.28});
    // the shutter
    cairo_rectangle(cr, 7, 4, 10, 6);
    SetRgb(cr, {0.78, 0.80, 0.84});
    cairo_fill(cr);
    cairo_rectangle(cr, 13, 5, 2.5, 4);
    SetRgb(cr, {0.17, 0.27, 0.52});
    cairo_fill(cr);
    // the label
    cairo_rectangle(cr, 6, 13, 13, 8);
    SetRgb(cr, {0.97, 0.97, 0.95});
    cairo_fill(cr);
    SetRgb(cr, {0.55, 0.60, 0.70});
    for (double y : {15.5, 18.0}) {
        cairo_move_to(cr, 8, y);
        cairo_line_to(cr, 17, y);
    }
    cairo_stroke(cr);
}

void ScannerSettings(cairo_t* cr)
{
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // screwdriver, top left to bottom right: shaft, then handle
    cairo_set_line_width(cr, 2.0);
    SetRgb(cr, {0.62, 0.64, 0.68});
    cairo_move_to(cr, 4, 4);
    cairo_line_to(cr, 13, 13);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 5.0);
    SetRgb(cr, {0.78, 0.12, 0.10});
    cairo_move_to(cr, 14, 14);
    cairo_line_to(cr, 20.5, 20.5);
    cairo_stroke(cr);
    // spanner, top right to bottom left: the bar, a ring and an open jaw
    cairo_set_line_width(cr, 3.0);
    SetRgb(cr, {0.45, 0.47, 0.52});
    cairo_move_to(cr, 18, 6);
    cairo_line_to(cr, 6.5, 17.5);
    cairo_stroke(cr);
    cairo_arc(cr, 19.5, 4.5, 3.6, 0, 2 * Pi);
    cairo_fill(cr);
    cairo_arc(cr, 5, 19, 4.2, 0, 2 * Pi);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_arc(cr, 19.5, 4.5, 1.6, 0, 2 * Pi);
    cairo_fill(cr);
    // the jaw opens away from the bar
    cairo_save(cr);
    cairo_translate(cr, 5, 19);
    cairo_rotate(cr, 3 * Pi / 4);
    cairo_rectangle(cr, 0, -1.4, 5, 2.8);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

void Scan(cairo_t* cr)
{
    Polygon(cr, {{3, 9}, {12, 9}, {12, 3.5}, {22.5, 12.5}, {12, 21.5}, {12, 16}, {3, 16}});
    FillGradient(cr, 0, 3, {0.45, 0.85, 0.35}, 0, 22, {0.10, 0.55, 0.12});
    Outline(cr, {0.05, 0.35, 0.08});
}

void Processing(cairo_t* cr)
{
    constexpr int Teeth = 8;
    const double cx = 12.5, cy = 12.5, outer = 11.0, inner = 8.2;
    // alternate arcs on the tip and the root circle; cairo joins them
    for (int k = 0; k < 2 * Teeth; ++k)
        cairo_arc(cr, cx, cy, k % 2 == 0 ? outer : inner, 2 * Pi * k / (2 * Teeth), 2 * Pi * (k + 1) / (2 * Teeth));
    cairo_close_path(cr);
    cairo_new_sub_path(cr);
    cairo_arc_negative(cr, cx, cy, 3.4, 2 * Pi, 0);
    FillGradient(cr, 2, 2, {0.80, 0.81, 0.83}, 23, 23, {0.42, 0.43, 0.46});
    Outline(cr, {0.25, 0.26, 0.28}, 0.8);
}

// A stripe of the visible spectrum, 380 nm at the left to 730 nm at the
// right, one column per step.
void SpectrumStripe(cairo_t* cr, double x, double y, double width, double height)
{
    for (int i = 0; i < static_cast<int>(width); ++i) {
        const double band = (qxapi::SpectralBands - 1) * i / (width - 1);
        // fade the dim ends of the table towards black
        const double lum = std::min(1.0, 3.0 * qxapi::CieYBar[static_cast<std::size_t>(std::lround(band))] + 0.25);
        const Rgb c = SpectralColour(band);
        SetRgb(cr, {c.r * lum, c.g * lum, c.b * lum});
        cairo_rectangle(cr, x + i, y, 1, height);
        cairo_fill(cr);
    }
}

void ApplicationIcon(cairo_t* cr)
{
    RoundedRectangle(cr, 1, 1, 46, 46, 8);
    FillGradient(cr, 0, 0, {0.30, 0.38, 0.48}, 0, 48, {0.12, 0.16, 0.23});
    // the scan line: a spectrum band across the middle
    cairo_save(cr);
    cairo_clip(cr);
    SpectrumStripe(cr, 1, 30, 46, 6);
    cairo_restore(cr);
    // a large V
    Text(cr, "V", 30, CAIRO_FONT_WEIGHT_BOLD, 24, 27, White, 1.0, Align::Centre);
}

// --- splash -------------------------------------------------------------------

constexpr int SplashWidth = 500;
constexpr int SplashHeight = 283;

void Splash(cairo_t* cr)
{
    cairo_rectangle(cr, 0, 0, SplashWidth, SplashHeight);
    FillGradient(cr, 0, 0, {0.36, 0.44, 0.55}, SplashWidth * 0.3, SplashHeight, {0.13, 0.17, 0.24});
    cairo_new_path(cr);

    // the name; the release text goes below it, from (20, 90)
    Text(cr, "VISTARO", 54, CAIRO_FONT_WEIGHT_BOLD, 16, 66, White);
    Text(cr, "multispectral line scan", 13, CAIRO_FONT_WEIGHT_NORMAL, 300, 66, White, 0.75);

    // the maker's mark at the lower left: three overlapping filters
    const Rgb filters[] = {{0.90, 0.25, 0.22}, {0.25, 0.75, 0.35}, {0.25, 0.45, 0.92}};
    for (int k = 0; k < 3; ++k) {
        cairo_arc(cr, 32 + 9 * k, 236, 11, 0, 2 * Pi);
        SetRgb(cr, filters[k], 0.8);
        cairo_fill(cr);
    }
    Text(cr, "velmora", 20, CAIRO_FONT_WEIGHT_BOLD, 66, 243, {0.92, 0.94, 0.97});

    // the painted close button at the lower right
    RoundedRectangle(cr, 398.5, 222.5, 80, 28, 6);
    FillGradient(cr, 0, 222, {0.62, 0.68, 0.76}, 0, 251, {0.38, 0.44, 0.53});
    Outline(cr, {0.9, 0.92, 0.95});
    Text(cr, "close", 14, CAIRO_FONT_WEIGHT_NORMAL, 438.5, 241, White, 1.0, Align::Centre);

    SpectrumStripe(cr, 0, SplashHeight - 6, SplashWidth, 6);
}

// --- chromaticity diagram ---------------------------------------------------

constexpr int DiagramWidth = 200;
constexpr int DiagramHeight = 225;
constexpr double PixelsPerUnit = 250.0; // x 0..0.8 across, y 0..0.9 up
constexpr Rgb DiagramGround{0.0, 0.22, 0.10};

double DiagramX(double x) { return x * PixelsPerUnit; }
double DiagramY(double y) { return DiagramHeight - y * PixelsPerUnit; }

// The spectral locus of the 1931 observer at the table's bands, closed by
// the line of purples.
void LocusPath(cairo_t* cr)
{
    for (int i = 0; i < qxapi::SpectralBands; ++i) {
        const double sum = qxapi::CieXBar[i] + qxapi::CieYBar[i] + qxapi::CieZBar[i];
        const double x = qxapi::CieXBar[i] / sum;
        const double y = qxapi::CieYBar[i] / sum;
        if (i == 0)
            cairo_move_to(cr, DiagramX(x), DiagramY(y));
        else
            cairo_line_to(cr, DiagramX(x), DiagramY(y));
    }
    cairo_close_path(cr);
}

void ChromaticityDiagram(cairo_t* cr)
{
    SetRgb(cr, DiagramGround);
    cairo_paint(cr);
    // a faint grid every 0.1
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.12);
    for (int k = 1; k < 9; ++k) {
        const double v = std::round(k * 0.1 * PixelsPerUnit) + 0.5;
        cairo_move_to(cr, v, 0);
        cairo_line_to(cr, v, DiagramHeight);
        cairo_move_to(cr, 0, DiagramHeight - v);
        cairo_line_to(cr, DiagramWidth, DiagramHeight - v);
    }
    cairo_stroke(cr);

    // the colours inside the locus: every pixel's chromaticity at full
    // strength, masked by the locus drawn with antialiasing
    cairo_surface_t* colours = cairo_image_surface_create(CAIRO_FORMAT_RGB24, DiagramWidth, DiagramHeight);
    unsigned char* data = cairo_image_surface_get_data(colours);
    const int stride = cairo_image_surface_get_stride(colours);
    for (int py = 0; py < DiagramHeight; ++py) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + py * stride);
        for (int px = 0; px < DiagramWidth; ++px) {
            const double x = (px + 0.5) / PixelsPerUnit;
            const double y = std::max((DiagramHeight - py - 0.5) / PixelsPerUnit, 1e-3);
            const Rgb c = XyzToDisplay(x / y, 1.0, (1.0 - x - y) / y);
            const auto byte = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
            row[px] = byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
        }
    }
    cairo_surface_mark_dirty(colours);
    cairo_set_source_surface(cr, colours, 0, 0);
    LocusPath(cr);
    cairo_fill(cr);
    cairo_surface_destroy(colours);

    LocusPath(cr);
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.6);
    cairo_stroke(cr);
}

// --- the guide ----------------------------------------------------------------

using guide::Block;
using guide::GuideText;
using guide::Section;

class PdfWriter {
public:
    explicit PdfWriter(const fs::path& path)
        : surface_(cairo_pdf_surface_create(path.c_str(), Width, Height)), cr_(cairo_create(surface_))
    {
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, "Vistaro user guide");
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_AUTHOR, "Velmora");
        // A fixed date, so that drawing again changes the file only when its content changes.
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATE_DATE, "2026-12-13T00:00:00Z");
    }
    ~PdfWriter()
    {
        cairo_destroy(cr_);
        cairo_surface_finish(surface_);
        cairo_surface_destroy(surface_);
    }

    void Heading(const char* text, bool title)
    {
        Font(title ? 22 : 14, true);
        y_ += title ? 10 : 22;
        Room(40);
        cairo_move_to(cr_, Margin, y_);
        cairo_show_text(cr_, text);
        y_ += title ? 16 : 8;
        if (title) {
            SpectrumStripe(cr_, Margin, y_ - 8, Width - 2 * Margin, 3);
            y_ += 8;
        }
    }

    // Words laid out to the text width, one line after another.
    void Paragraph(const std::string& text)
    {
        Font(11, false);
        std::string line;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find(' ', start);
            if (end == std::string::npos)
                end = text.size();
            const std::string word = text.substr(start, end - start);
            const std::string longer = line.empty() ? word : line + " " + word;
            cairo_text_extents_t extents;
            cairo_text_extents(cr_, longer.c_str(), &extents);
            if (extents.x_advance > Width - 2 * Margin && !line.empty()) {
                Line(line);
                line = word;
            } else {
                line = longer;
            }
            start = end + 1;
        }
        if (!line.empty())
            Line(line);
        y_ += 6;
    }

    // A screenshot across the text width, scaled down to at most `maxHeight`
    // points, on the page where it fits whole.
    void Picture(const fs::path& path, double maxHeight = 330)
    {
        cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
        if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(image);
            throw std::runtime_error("cannot read " + path.string());
        }
        const double w = cairo_image_surface_get_width(image);
        const double h = cairo_image_surface_get_height(image);
        const double scale = std::min((Width - 2 * Margin) / w, maxHeight / h);
        Room(h * scale + 12);
        const double x = (Width - w * scale) / 2;
        cairo_save(cr_);
        cairo_translate(cr_, x, y_ + 4);
        cairo_scale(cr_, scale, scale);
        cairo_set_source_surface(cr_, image, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
        cairo_paint(cr_);
        cairo_restore(cr_);
        cairo_rectangle(cr_, x - 0.5, y_ + 3.5, w * scale + 1, h * scale + 1);
        cairo_set_line_width(cr_, 0.5);
        cairo_set_source_rgb(cr_, 0.6, 0.6, 0.65);
        cairo_stroke(cr_);
        cairo_surface_destroy(image);
        y_ += h * scale + 14;
    }

private:
    static constexpr double Width = 595; // A4, points
    static constexpr double Height = 842;
    static constexpr double Margin = 64;

    void Font(double size, bool bold)
    {
        cairo_select_font_face(cr_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                               bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr_, size);
        cairo_set_source_rgb(cr_, 0.1, 0.1, 0.12);
    }
    void Room(double height)
    {
        if (y_ + height > Height - Margin) {
            cairo_show_page(cr_);
            y_ = Margin;
        }
    }
    void Line(const std::string& text)
    {
        Room(16);
        y_ += 15;
        cairo_move_to(cr_, Margin, y_);
        cairo_show_text(cr_, text.c_str());
    }

    cairo_surface_t* surface_;
    cairo_t* cr_;
    double y_ = Margin;
};

void WriteGuide(const fs::path& path, const fs::path& screenshots)
{
    PdfWriter pdf(path);
    bool title = true;
    for (const Section& section : GuideText) {
        pdf.Heading(section.heading, title);
        title = false;
        for (const Block& block : section.blocks) {
            pdf.Paragraph(block.text);
            if (block.picture)
                pdf.Picture(screenshots / block.picture);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <resource folder> <screenshot folder>\n", argv[0]);
        return 2;
    }
    try {
        const fs::path folder = argv[1];
        WriteIco(folder / "vistaro.ico", 48, ApplicationIcon);
        WritePng(folder / "open_image.png", 26, 23, OpenImage);
        WritePng(folder / "save_image.png", 25, 25, SaveImage);
        WritePng(folder / "scanner_settings.png", 25, 24, ScannerSettings);
        WritePng(folder / "scan.png", 25, 25, Scan);
        WritePng(folder / "processing.png", 25, 25, Processing);
        WritePng(folder / "splash.png", SplashWidth, SplashHeight, Splash);
        WritePng(folder / "chromaticity.png", DiagramWidth, DiagramHeight, ChromaticityDiagram);
        WriteGuide(folder / "vistaro_guide.pdf", argv[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "artwork: %s\n", error.what());
        return 1;
    }
    return 0;
}
