// A PNG of the whole virtual screen, taken from the X server.
#pragma once

#include <wx/image.h>

#include <filesystem>
#include <functional>
#include <string>

class wxWindow;

namespace vistaro_test {

// The screen of $DISPLAY (not IsOk when it cannot be read).
wxImage ScreenPicture();

// Writes the screen of $DISPLAY, or a picture of it, as a PNG; false when
// it cannot.
bool WriteScreenPng(const std::filesystem::path& path);
bool WritePng(const wxImage& picture, const std::filesystem::path& path);

// Writes <screenshot folder>/<name>.png once the toolkit has drawn every
// shown window again; returns the path (empty when the screen could not be
// read).
std::filesystem::path WriteScreenshot(const std::string& name);

// Writes the screen once `shows` holds for its picture, or the last picture
// when it did not within the wait's limit: a probe that fails when the
// windows are blank, without betting on how soon they paint. The path is
// empty when the screen could not be read; the picture is the one written.
struct ProbedScreenshot {
    std::filesystem::path path;
    bool shown = false;
    wxImage picture;
};
ProbedScreenshot WriteScreenshotShowing(const std::string& name, const std::function<bool(const wxImage&)>& shows);

// The probe of a screen's picture for a window shown on it: the window's own
// pixels (which the test's display keeps apart from the screen) are painted,
// at least `text` dark pixels (labels, fields) on a light ground (a third of
// the area or more), and the screen shows them where the X server has the
// window, not another window lying over it. For a toolkit window (a child
// too: its client area) or a native X window (a toolkit's own dialog).
bool ShowsPainted(const wxImage& screen, wxWindow& window, int text = 100);
bool ShowsPainted(const wxImage& screen, unsigned long xwindow, int text = 100);

// <screenshot folder>/<name>.png, the folder created, for pictures made
// elsewhere (a display's frame in memory).
std::filesystem::path ScreenshotPath(const std::string& name);

// The same without letting the toolkit run: for a window that is being
// painted by a nested loop of its own (a progress dialog's update).
std::filesystem::path WriteScreenshotNow(const std::string& name);

} // namespace vistaro_test
