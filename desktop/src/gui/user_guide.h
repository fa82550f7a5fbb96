// The user guide: <executable folder>/doc/vistaro_guide.pdf in the
// desktop's default viewer, through xdg-open.
#pragma once

#include <filesystem>

namespace vistaro {

// The command showmanualvistaro. A missing guide appends "unable to open
// document file: <path>\n" to the protocol and shows the box "Unable to open
// document. Check installation." titled "Error". Otherwise xdg-open (from
// PATH) is started on the guide and the command returns at once. A guide no
// program opens appends "no viewer for document file: <path>\n" and shows
// its path: at once when there is no xdg-open, and from the event loop when
// xdg-open ends with a non-zero status. xdg-open ends once it has handed the
// guide to a viewer (without a desktop environment, once the viewer ended).
void ShowUserGuide();
void ShowUserGuide(const std::filesystem::path& executableFolder);

// The launches of xdg-open whose end the event loop has not reported yet.
int RunningGuideLaunches();

} // namespace vistaro
