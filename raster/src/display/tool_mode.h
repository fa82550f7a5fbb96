// The tool mode, one value shared by every display of the process.
#pragma once

#include <lattix/window_host.h>

namespace display {

enum tool_mode_t : int { tool_select = 0, tool_pan = 1, tool_zoom = 2, tool_line = 3 };

int tool_mode();
void set_process_tool_mode(int mode);

// The cursor of a tool mode.
cursor_role_t tool_cursor(int mode);

} // namespace display
