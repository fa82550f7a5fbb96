#include "display/tool_mode.h"

namespace display {

namespace {
int process_tool_mode = tool_select;
}

int tool_mode() { return process_tool_mode; }

void set_process_tool_mode(int mode) { process_tool_mode = mode; }

} // namespace display
