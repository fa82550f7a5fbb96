/*
 * Reads the X root window's pixels into a wxImage and writes pictures as PNG files in the
 * screenshots folder, either at once, after the toolkit has redrawn every shown top-level window,
 * or once a probe of the picture holds. ShowsPainted decides whether a window is painted and
 * visible by comparing the pixels read from its own X window with the same area of a screen
 * picture. ShownPlace and InkWithin find a control on the screen and measure how much of it is
 * drawn towards its foreground colour. LastPaintLook keeps, per thread, what the last painted
 * check saw, so a failed probed screenshot can report it.
 */
#include "vistaro_test/screenshot.h"

#include "vistaro_test/await.h"
#include "vistaro_test/window_manager.h"
#include "vistaro_test/x_properties.h"

#include <X11/Xutil.h>
#include <gtk/gtk.h>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/utils.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace vistaro_test {

namespace {

// The channel of a pixel value under the visual's mask, as 8 bits.
unsigned char Channel(unsigned long pixel, unsigned long mask)
{
    // A zero mask has no set bit, so without this return the loop below would never end.
    if (mask == 0)
        return 0;
    // The shift finds the mask's lowest set bit, and max is the mask moved down to bit 0; for a
    // 5-bit red mask 0xF800, shift is 11 and max 31, so a red value of 16 becomes 16 * 255 / 31 =
    // 131.
    int shift = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    const unsigned long max = mask >> shift;
    return static_cast<unsigned char>(((pixel & mask) >> shift) * 255u / max);
}

// What the last ShowsPainted of this thread saw, for a probe that failed.
std::string& LastPaintLook()
{
    // Kept per thread so that probes running on different threads do not overwrite each other's
    // report.
    thread_local std::string look;
    return look;
}

} // namespace

// Returns an image that is not IsOk when there is no X connection or the server gives no image, so
// callers test IsOk before using it.
wxImage ScreenPicture()
{
    wxImage picture;
    const XConnection x;
    if (!x.get())
        return picture;
    XWindowAttributes attributes{};
    XGetWindowAttributes(x.get(), x.Root(), &attributes);
    XImage* screen = XGetImage(x.get(), x.Root(), 0, 0, static_cast<unsigned>(attributes.width),
                               static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (screen) {
        // The image is left uncleared because the loop below writes every one of its bytes, three
        // per pixel, row by row in wxImage's RGB order.
        picture.Create(attributes.width, attributes.height, false);
        unsigned char* rgb = picture.GetData();
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x) {
                const unsigned long pixel = XGetPixel(screen, x, y);
                *rgb++ = Channel(pixel, screen->red_mask);
                *rgb++ = Channel(pixel, screen->green_mask);
                *rgb++ = Channel(pixel, screen->blue_mask);
            }
        XDestroyImage(screen);
    }
    return picture;
}

bool WriteScreenPng(const std::filesystem::path& path)
{
    const wxImage picture = ScreenPicture();
    // When the screen cannot be read, no file is written and the result is false.
    return picture.IsOk() && WritePng(picture, path);
}

bool WritePng(const wxImage& picture, const std::filesystem::path& path)
{
    // Registers the image handlers on every call, since saving as PNG needs the PNG handler.
    wxInitAllImageHandlers();
    return picture.SaveFile(wxString::FromUTF8(path.string()), wxBITMAP_TYPE_PNG);
}

std::filesystem::path WriteScreenshot(const std::string& name)
{
    // Each shown window drawn again by the toolkit (or the limit passed).
    std::vector<Redrawn> drawn;
    // Only top-level windows shown at this moment are awaited; one hidden now is neither waited
    // for nor redrawn first.
    for (wxWindow* window : wxTopLevelWindows)
        if (window->IsShown())
            drawn.emplace_back(*window);
    // The wait's result is ignored: the screenshot is written even when the limit passed before
    // every window was redrawn.
    AwaitWithToolkit([&drawn] {
        return std::all_of(drawn.begin(), drawn.end(), [](const Redrawn& one) { return one(); });
    });
    return WriteScreenshotNow(name);
}

namespace {

// The probed screenshot, waited for by `await`.
ProbedScreenshot WriteShowing(const std::string& name, const std::function<bool(const wxImage&)>& shows,
                              bool (*await)(const std::function<bool()>&, std::chrono::milliseconds,
                                            const std::source_location&))
{
    // A new picture is taken on each look, so result.picture is the last one probed, and on
    // failure it is still written for the test to inspect.
    ProbedScreenshot result;
    // Cleared first so that the message below can only come from ShowsPainted calls made during
    // this probe.
    LastPaintLook().clear();
    result.shown = await(
        [&] {
            result.picture = ScreenPicture();
            return result.picture.IsOk() && shows(result.picture);
        },
        WaitLimit, std::source_location::current());
    result.path = ScreenshotPath(name);
    if (!result.picture.IsOk() || !WritePng(result.picture, result.path))
        result.path.clear();
    if (!result.shown && !LastPaintLook().empty())
        std::cerr << "screenshot " << name << ": the last look at a window's paint: " << LastPaintLook() << "\n";
    return result;
}

} // namespace

ProbedScreenshot WriteScreenshotShowing(const std::string& name, const std::function<bool(const wxImage&)>& shows)
{
    // Lets the toolkit handle its events while waiting, whereas WriteScreenshotShowingNow waits
    // with the toolkit stopped.
    return WriteShowing(name, shows, &AwaitWithToolkit);
}

ProbedScreenshot WriteScreenshotShowingNow(const std::string& name, const std::function<bool(const wxImage&)>& shows)
{
    return WriteShowing(name, shows, &AwaitWithoutToolkit);
}

std::filesystem::path WriteScreenshotNow(const std::string& name)
{
    const std::filesystem::path path = ScreenshotPath(name);
    // Returns an empty path when the screen could not be read or the file not written.
    return WriteScreenPng(path) ? path : std::filesystem::path();
}

namespace {

// A window's own pixels and where the screen shows them.
struct OwnPixels {
    // The part actually read, which is the asked part clipped to the window.
    wxRect area; // on the screen
    wxRect window; // the window's, on the screen
    wxRect asked;  // the part asked for (empty: all of it)
    // Owned by whoever receives the struct; ShowsOwnPixels destroys it.
    XImage* image = nullptr;
};

// `area` (screen coordinates) of X window `window`, read from the window
// itself.
OwnPixels ReadOwnPixels(unsigned long window, wxRect area)
{
    // Comes back with a null image when there is no connection, the window is not viewable, or
    // nothing of the asked area lies in it.
    OwnPixels own;
    const XConnection x;
    if (!x.get())
        return own;
    // X errors are ignored while it lives, so a window that vanishes between the calls leaves a
    // null image instead of ending the process.
    const IgnoredXErrors ignored(x.get());
    int left = 0, top = 0;
    Window child = None;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x.get(), window, &attributes) && attributes.map_state == IsViewable &&
        XTranslateCoordinates(x.get(), window, x.Root(), 0, 0, &left, &top, &child)) {
        own.window = wxRect(left, top, attributes.width, attributes.height);
        own.asked = area;
        // An empty area asks for the whole window; for a window at (100,50) of 200x100 and an area
        // of (250,60 100x20), the clipped area is (250,60 50x20), read at (150,10) in the window's
        // own coordinates.
        if (area.IsEmpty())
            area = wxRect(left, top, attributes.width, attributes.height);
        area.Intersect(wxRect(left, top, attributes.width, attributes.height));
        if (!area.IsEmpty()) {
            own.area = area;
            // Reading from the window itself rather than the root gives its own contents, which
            // ShowsOwnPixels compares with what the screen shows.
            own.image = XGetImage(x.get(), window, area.x - left, area.y - top, static_cast<unsigned>(area.width),
                                  static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
        }
    }
    return own;
}

// "(x,y WxH)".
std::string RectText(const wxRect& rect)
{
    return "(" + std::to_string(rect.x) + "," + std::to_string(rect.y) + " " + std::to_string(rect.width) + "x" +
           std::to_string(rect.height) + ")";
}

bool ShowsOwnPixels(const wxImage& screen, OwnPixels own, int text)
{
    // With no image there is nothing to destroy, so this return leaves nothing behind.
    if (!own.image) {
        LastPaintLook() = "no pixels of the window to read (not viewable, or not where the toolkit has it)";
        return false;
    }
    // The area is clipped to the screen picture so the screen reads stay in bounds; the window's
    // pixels are offset by own.area's origin, not by the clipped area's.
    const wxRect area = own.area.Intersect(wxRect(screen.GetSize()));
    int dark = 0;
    int light = 0;
    int shown = 0;
    for (int y = area.GetTop(); y <= area.GetBottom(); ++y)
        for (int x = area.GetLeft(); x <= area.GetRight(); ++x) {
            const unsigned long pixel = XGetPixel(own.image, x - own.area.x, y - own.area.y);
            const int r = Channel(pixel, own.image->red_mask), g = Channel(pixel, own.image->green_mask),
                      b = Channel(pixel, own.image->blue_mask);
            // A pixel is dark when every channel is below 110 and light when its channels add up
            // to more than 540 (an average above 180); it counts as shown when its three
            // differences from the screen add up to at most 12.
            dark += r < 110 && g < 110 && b < 110;
            light += r + g + b > 540;
            shown += std::abs(r - screen.GetRed(x, y)) + std::abs(g - screen.GetGreen(x, y)) +
                         std::abs(b - screen.GetBlue(x, y)) <= 12;
        }
    XDestroyImage(own.image);
    const long long all = static_cast<long long>(area.GetWidth()) * area.GetHeight();
    // Guards against dividing by zero when the clipped area is empty.
    const auto percent = [all](long long part) { return std::to_string(all ? part * 100 / all : 0) + " %"; };
    LastPaintLook() = "its pixels at " + RectText(area) + ": " + percent(light) + " light (30 % needed), " +
                      std::to_string(dark) + " dark (" + std::to_string(text) + " needed), " + percent(shown) +
                      " as the screen shows them (97 % needed); the window at " + RectText(own.window) +
                      (own.asked.IsEmpty() ? std::string() : ", its part asked for at " + RectText(own.asked));
    // For a 100x20 area of 2000 pixels, this needs at least 600 light pixels, at least `text` dark
    // ones and at least 1940 matching the screen.
    return !area.IsEmpty() && light * 10LL >= all * 3 && dark >= text && shown * 100LL >= all * 97;
}

} // namespace

bool ShowsPainted(const wxImage& screen, wxWindow& window, int text)
{
    // Reads from the top-level X window, asking for this window's client area in screen
    // coordinates; it gives false when there is no top-level window or it has no X window.
    wxWindow* top = wxGetTopLevelParent(&window);
    const unsigned long xtop = top ? XWindowOf(*top) : 0;
    if (!xtop)
        return false;
    return ShowsOwnPixels(
        screen, ReadOwnPixels(xtop, wxRect(window.ClientToScreen(wxPoint(0, 0)), window.GetClientSize())), text);
}

bool ShowsPainted(const wxImage& screen, unsigned long xwindow, int text)
{
    // The empty rectangle asks for the whole X window.
    return ShowsOwnPixels(screen, ReadOwnPixels(xwindow, wxRect()), text);
}

wxRect ShownPlace(wxWindow& control)
{
    const wxRect byToolkit(control.GetScreenPosition(), control.GetSize());
    wxWindow* top = wxGetTopLevelParent(&control);
    GtkWidget* widget = control.GetHandle();
    GtkWidget* topWidget = top ? top->GetHandle() : nullptr;
    const unsigned long xtop = top ? XWindowOf(*top) : 0;
    int x = 0, y = 0;
    // Falls back to the toolkit's own position whenever a handle or the X window is missing or GTK
    // cannot translate the coordinates.
    if (!widget || !topWidget || !xtop || !gtk_widget_translate_coordinates(widget, topWidget, 0, 0, &x, &y))
        return byToolkit;
    const wxRect shown = XScreenRect(xtop);
    // Adds the control's offset within the top-level widget to where the X server places the
    // top-level window, as long as that rectangle is not empty.
    return shown.IsEmpty() ? byToolkit : wxRect(shown.GetPosition() + wxPoint(x, y), control.GetSize());
}

namespace {

// The ink of `part` of the control, against the colours of `like`.
Ink InkAgainst(const wxImage& screen, wxWindow& control, wxRect part, const wxWindow& like)
{
    Ink ink;
    const wxRect place = ShownPlace(control);
    if (part.IsEmpty())
        part = wxRect(place.GetSize());
    // `part` is relative to the control; the result is clipped to the control and then to the
    // screen picture.
    const wxRect area = wxRect(place.GetPosition() + part.GetPosition(), part.GetSize())
                            .Intersect(place)
                            .Intersect(wxRect(screen.GetSize()));
    // Each pixel projected on the way from the background to the foreground.
    const wxColour ground = like.GetBackgroundColour();
    const wxColour fore = like.GetForegroundColour();
    const double way[3] = {double(fore.Red()) - ground.Red(), double(fore.Green()) - ground.Green(),
                           double(fore.Blue()) - ground.Blue()};
    // `level` below is 0 at the background colour and 1 at the foreground; with a white ground and
    // a black fore, way is (-255,-255,-255), length is 195075, and a pixel of (128,128,128) gives
    // 97155 / 195075, about 0.5.
    const double length = way[0] * way[0] + way[1] * way[1] + way[2] * way[2];
    // Less than a tenth of the full range on each channel: nothing to tell apart.
    if (area.IsEmpty() || length < 3 * 25.5 * 25.5)
        return ink;
    // The bounds start outside the area, so the first ink pixel sets all four of them.
    int left = area.GetRight() + 1, top = area.GetBottom() + 1, right = -1, bottom = -1;
    for (int y = area.GetTop(); y <= area.GetBottom(); ++y)
        for (int x = area.GetLeft(); x <= area.GetRight(); ++x) {
            const double level = ((screen.GetRed(x, y) - ground.Red()) * way[0] +
                                  (screen.GetGreen(x, y) - ground.Green()) * way[1] +
                                  (screen.GetBlue(x, y) - ground.Blue()) * way[2]) /
                                 length;
            ink.strongest = std::max(ink.strongest, level);
            ink.ground += level <= GroundTo;
            if (level < InkFrom)
                continue;
            ++ink.pixels;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    ink.area = area.GetWidth() * area.GetHeight();
    if (ink.pixels > 0)
        ink.extent = wxRect(wxPoint(left, top), wxPoint(right, bottom));
    return ink;
}

} // namespace

Ink InkWithin(const wxImage& screen, wxWindow& control, wxRect part)
{
    // Measures against the control's own colours.
    return InkAgainst(screen, control, part, control);
}

Ink InkWithin(const wxImage& screen, wxWindow& control, int inset)
{
    // Deflate shrinks each side by `inset`: an 80x24 control with an inset of 3 gives (3,3 74x18).
    return InkAgainst(screen, control, wxRect(control.GetSize()).Deflate(inset), control);
}

Ink InkWithin(const wxImage& screen, wxWindow& control, wxWindow& like)
{
    // Measures the whole control against another window's colours.
    return InkAgainst(screen, control, wxRect(), like);
}

std::filesystem::path ScreenshotPath(const std::string& name)
{
    const std::filesystem::path folder = VISTARO_SCREENSHOTS;
    // create_directories does nothing when the folder already exists, so every call may make sure
    // of it.
    std::filesystem::create_directories(folder);
    return folder / (name + ".png");
}

} // namespace vistaro_test
