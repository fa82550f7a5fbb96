// The desktop program's own exceptions.
//
// Most texts end with an origin suffix "\nfile: <source>, line: <n>" that
// names the raising source (without extension) and a fixed line number.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace vistaro {

struct CGenericException : virtual std::exception {
    std::string message; // UTF-8
    bool fatal = false;  // the program ends after the message

    CGenericException(std::string text, bool isFatal) : message(std::move(text)), fatal(isFatal) {}
    const char* what() const noexcept override { return message.c_str(); }
};

// The exception the desktop code throws for its own errors.
struct VistaroException : CGenericException {
    VistaroException(std::string text, bool isFatal) : CGenericException(std::move(text), isFatal) {}
};

// text + "\nfile: " + source + ", line: " + line.
std::string WithOrigin(std::string_view text, std::string_view source, int line);

} // namespace vistaro
