// Files dragged from another X client onto a window of the test: the kit's
// drag source, a process of its own with its own connection to $DISPLAY,
// speaks the X drag-and-drop protocol (XDND) with the top-level window under
// a point of the screen, as a file manager does, without moving the pointer.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "vistaro_test/child_process.h"

namespace vistaro_test {

class XdndDrag {
public:
    // Starts the drag of `files` (absolute paths, in this order) onto the
    // point (x, y) of the screen. The toolkit of the window there must run
    // meanwhile: AwaitWithToolkit(Ended).
    XdndDrag(int x, int y, const std::vector<std::filesystem::path>& files);
    ~XdndDrag();
    XdndDrag(const XdndDrag&) = delete;
    XdndDrag& operator=(const XdndDrag&) = delete;

    // Whether the drag has ended: the target finished the drop, refused it,
    // or a step took longer than a wait's limit.
    bool Ended();
    // Once ended, "" when the target took the files; otherwise what went
    // wrong ("still dragging" until then).
    std::string Failure();
    // The X window the files were dragged to, once found (0 before, or when
    // no window under the point takes drops).
    unsigned long Target();

private:
    std::string Report() const;

    std::filesystem::path m_report;
    ChildProcess m_source;
};

} // namespace vistaro_test
