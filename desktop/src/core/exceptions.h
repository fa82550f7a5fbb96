// The desktop program's own exceptions.
//
// Most texts end with an origin suffix "\nfile: <source>, line: <n>" that
// names the raising source (without extension) and a fixed line number.
#pragma once

#include "core/scanner_plugin.h"

#include <exception>
#include <string>
#include <string_view>

namespace vistaro {

// The exception the desktop code throws for its own errors.
struct VistaroException : CGenericException {
    VistaroException(std::string text, bool isFatal) : CGenericException(std::move(text), isFatal) {}
};

// text + "\nfile: " + source + ", line: " + line.
std::string WithOrigin(std::string_view text, std::string_view source, int line);

} // namespace vistaro
