// Diagnostic trace: the stand-in for the debugger output.
//
// Lines go to standard error, and only while the environment variable
// QUORVEX_TRACE is set to a value other than "" or "0". The text is written
// as given; callers add their own line ends.
#pragma once

#include <string_view>

namespace platform {

// Whether the trace is on; read from the environment at every call.
bool TraceEnabled();

// Writes text to standard error when the trace is on.
void Trace(std::string_view text);

} // namespace platform
