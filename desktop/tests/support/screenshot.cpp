#include "vistaro_test/screenshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace vistaro_test {

namespace {

// The channel of a pixel value under the visual's mask, as 8 bits.
unsigned char Channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    const unsigned long max = mask >> shift;
    return static_cast<unsigned char>(((pixel & mask) >> shift) * 255u / max);
}

} // namespace

bool WriteScreenPng(const std::filesystem::path& path)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    XImage* screen = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                               static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    bool written = false;
    if (screen) {
        wxImage picture(attributes.width, attributes.height);
        unsigned char* rgb = picture.GetData();
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x) {
                const unsigned long pixel = XGetPixel(screen, x, y);
                *rgb++ = Channel(pixel, screen->red_mask);
                *rgb++ = Channel(pixel, screen->green_mask);
                *rgb++ = Channel(pixel, screen->blue_mask);
            }
        XDestroyImage(screen);
        wxInitAllImageHandlers();
        written = picture.SaveFile(wxString::FromUTF8(path.string()), wxBITMAP_TYPE_PNG);
    }
    XCloseDisplay(display);
    return written;
}

std::filesystem::path WriteScreenshot(const std::string& name)
{
    // Let the windows map and paint.
    for (int round = 0; round < 20; ++round) {
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return WriteScreenshotNow(name);
}

ProbedScreenshot WriteScreenshotShowing(const std::string& name, const std::function<bool(const wxImage&)>& shows,
                                        int attempts)
{
    ProbedScreenshot result;
    for (int attempt = 0; attempt < attempts && !result.shown; ++attempt) {
        result.path = WriteScreenshot(name);
        if (result.path.empty())
            return result;
        const wxImage picture(wxString::FromUTF8(result.path.string()), wxBITMAP_TYPE_PNG);
        result.shown = picture.IsOk() && shows(picture);
    }
    return result;
}

std::filesystem::path WriteScreenshotNow(const std::string& name)
{
    const std::filesystem::path path = ScreenshotPath(name);
    return WriteScreenPng(path) ? path : std::filesystem::path();
}

bool ShowsPainted(const wxImage& screen, wxWindow& window, int text)
{
    const wxRect area =
        wxRect(window.ClientToScreen(wxPoint(0, 0)), window.GetClientSize()).Intersect(wxRect(screen.GetSize()));
    const wxColour background = window.GetBackgroundColour();
    int plain = 0;
    int dark = 0;
    for (int y = area.GetTop(); y <= area.GetBottom(); ++y)
        for (int x = area.GetLeft(); x <= area.GetRight(); ++x) {
            const int r = screen.GetRed(x, y), g = screen.GetGreen(x, y), b = screen.GetBlue(x, y);
            plain += std::abs(r - background.Red()) + std::abs(g - background.Green()) +
                         std::abs(b - background.Blue()) <= 12;
            dark += r < 110 && g < 110 && b < 110;
        }
    return !area.IsEmpty() && plain * 10 >= area.GetWidth() * area.GetHeight() * 3 && dark >= text;
}

std::filesystem::path ScreenshotPath(const std::string& name)
{
    const std::filesystem::path folder = VISTARO_SCREENSHOTS;
    std::filesystem::create_directories(folder);
    return folder / (name + ".png");
}

} // namespace vistaro_test
