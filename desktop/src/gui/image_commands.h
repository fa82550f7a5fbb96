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
};

const std::vector<ImageCommand>& ImageCommands();

} // namespace vistaro
