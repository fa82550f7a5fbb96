// The process-wide table of window texts: each attached display files its
// host window's text (at most 259 characters) under its canvas.
#pragma once

#include <string>

namespace display {

void file_window_text(const void* canvas, std::wstring text);
void remove_window_text(const void* canvas);
// The filed text, or empty when none is filed.
std::wstring filed_window_text(const void* canvas);

} // namespace display
