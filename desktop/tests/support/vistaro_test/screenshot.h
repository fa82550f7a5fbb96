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
// A probe that did not hold writes what its last ShowsPainted saw to
// standard error.
struct ProbedScreenshot {
    std::filesystem::path path;
    bool shown = false;
    wxImage picture;
};
ProbedScreenshot WriteScreenshotShowing(const std::string& name, const std::function<bool(const wxImage&)>& shows);
// The same while the toolkit must not run (a check from a dialog's own loop
// or a box's pulse): only the server and the manager go on.
ProbedScreenshot WriteScreenshotShowingNow(const std::string& name, const std::function<bool(const wxImage&)>& shows);

// The probe of a screen's picture for a window shown on it: the window's own
// pixels (which the test's display keeps apart from the screen) are painted,
// at least `text` dark pixels (labels, fields) on a light ground (a third of
// the area or more), and the screen shows them where the X server has the
// window, not another window lying over it. For a toolkit window (a child
// too: its client area) or a native X window (a toolkit's own dialog).
bool ShowsPainted(const wxImage& screen, wxWindow& window, int text = 100);
bool ShowsPainted(const wxImage& screen, unsigned long xwindow, int text = 100);

// Where the X server shows a control: its top-level window's place on the
// server and the control's place within that window (the toolkit learns a
// window's place later than the server has it).
wxRect ShownPlace(wxWindow& control);

// The text, lines or marks the screen shows inside a control, measured
// against the control's own colours as the toolkit reports them (for a
// greyed control, its greyed text's), so that neither the font nor the
// screen's resolution decides. A pixel's ink is how far it lies from the
// control's background colour towards its foreground colour: 0 at the
// background, 1 at the foreground.
struct Ink {
    // Pixels of InkFrom or more: text (greyed text too), lines.
    int pixels = 0;
    // Pixels of GroundTo or less: the control's ground.
    int ground = 0;
    // The pixels measured.
    int area = 0;
    // Where the ink lies on the screen; empty without any.
    wxRect extent;
    // The ink of the pixel nearest the foreground.
    double strongest = 0;
};

// A field's frame and the faint edge of a glyph lie below a quarter of the
// way; greyed text, against the colours of a control that is not greyed,
// about half way.
constexpr double InkFrom = 0.25;
// The ground as the toolkit paints it (a gradient, a border's shade) stays
// within a tenth of the way.
constexpr double GroundTo = 0.1;
// Greyed text is at least this much lighter than text that is not, both
// measured against the colours of a control that is not greyed.
constexpr double GreyedLighter = 0.2;

// The ink of the part of `control` (its client coordinates; by default all
// of it) where the screen shows it (ShownPlace). A control whose colours do
// not differ shows none.
Ink InkWithin(const wxImage& screen, wxWindow& control, wxRect part = wxRect());
// The same `inset` pixels in from each of its edges (a field's frame left
// out).
Ink InkWithin(const wxImage& screen, wxWindow& control, int inset);
// The same measured against the colours of `like` (a greyed control's
// against those of one that is not).
Ink InkWithin(const wxImage& screen, wxWindow& control, wxWindow& like);

// <screenshot folder>/<name>.png, the folder created, for pictures made
// elsewhere (a display's frame in memory).
std::filesystem::path ScreenshotPath(const std::string& name);

// The same without letting the toolkit run: for a window that is being
// painted by a nested loop of its own (a progress dialog's update).
std::filesystem::path WriteScreenshotNow(const std::string& name);

} // namespace vistaro_test
