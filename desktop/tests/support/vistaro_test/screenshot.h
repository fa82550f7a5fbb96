// A PNG of the whole virtual screen, taken from the X server.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

class wxImage;
class wxWindow;

namespace vistaro_test {

// Writes the screen of $DISPLAY as a PNG; false when it cannot.
bool WriteScreenPng(const std::filesystem::path& path);

// Writes <screenshot folder>/<name>.png after letting the toolkit paint;
// returns the path (empty when the screen could not be read).
std::filesystem::path WriteScreenshot(const std::string& name);

// WriteScreenshot until `shows` holds for the screen's picture, at most
// `attempts` times: a probe that fails when the windows are blank, without
// betting on how soon they paint. The path is empty when the screen could
// not be read.
struct ProbedScreenshot {
    std::filesystem::path path;
    bool shown = false;
};
ProbedScreenshot WriteScreenshotShowing(const std::string& name, const std::function<bool(const wxImage&)>& shows,
                                        int attempts = 20);

// Probes of a screen's picture for a window shown on it, at the place the X
// server gives its client area (not the toolkit's idea of it). Painted: the
// area mostly in the window's background colour, with at least `text` dark
// pixels (labels, fields).
bool ShowsPainted(const wxImage& screen, wxWindow& window, int text = 100);

// <screenshot folder>/<name>.png, the folder created, for pictures made
// elsewhere (a display's frame in memory).
std::filesystem::path ScreenshotPath(const std::string& name);

// The same without letting the toolkit run: for a window that is being
// painted by a nested loop of its own (a progress dialog's update).
std::filesystem::path WriteScreenshotNow(const std::string& name);

} // namespace vistaro_test
