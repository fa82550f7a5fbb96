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
    // The command changes the window's image in place: it then counts as
    // unsaved.
    bool changesImage = false;
};

const std::vector<ImageCommand>& ImageCommands();

} // namespace vistaro
