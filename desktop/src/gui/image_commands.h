// The image window's commands, bound by every image window in this order.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vistaro {

class ImageWindow;

struct ImageCommand {
    const char* command;
    std::function<void(ImageWindow&)> handler;
    // Works on the display's selection: disabled while the window shows
    // no display.
    bool onSelection = false;
};

// The handler of a command that changes the window's image in place: the
// window counts as unsaved once `change` returned true (it changed the
// image); a change that raised or left the image as it was marks nothing.
std::function<void(ImageWindow&)> InPlace(bool (*change)(ImageWindow&));

const std::vector<ImageCommand>& ImageCommands();

} // namespace vistaro
