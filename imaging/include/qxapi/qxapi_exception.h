// The exception the library's science, format and calibration code throws.
//
// Its message ends "\nfile: " with the source file (folder and name, e.g.
// "src\filters"), ", line: " and the line number; the code is always -1.
#pragma once

#include <exception>
#include <string>

#include <qxapi/qxapi_export.h>

namespace qxapi {

struct QVEX_API Exception : virtual std::exception {
    std::string message;
    int code;

    explicit Exception(const char* text) : message(text ? text : ""), code(-1) {}
    explicit Exception(const std::string& text) : Exception(text.c_str()) {}
    const char* what() const noexcept override { return message.c_str(); }
};

// The message forms of the library's own throwers, exported by the library
// so that a host may throw the same form (QXAPI_THROW).

// "<text>\nfile: <src\name>, line: <line>" for a thrower at file:line, where
// file is the compiler's __FILE__ (without a src/ folder in it, the whole
// path without extension, '/' written '\').
QVEX_API std::string SourceMessage(const std::string& text, const char* file, int line);

// "<text>\nfile: <origin>, line: <line>" for a message whose origin is a
// fixed text (e.g. "src\\rig5"), whichever file throws it.
QVEX_API std::string OriginMessage(const std::string& text, const std::string& origin, int line);

} // namespace qxapi

// Throws qxapi::Exception with the origin of the throwing line.
#define QXAPI_THROW(text) throw ::qxapi::Exception(::qxapi::SourceMessage((text), __FILE__, __LINE__))
