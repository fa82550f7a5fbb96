// Conversions between the library's wide paths and its narrow UTF-8 paths.
#pragma once

#include <string>
#include <string_view>

namespace qxapi {

// The path as UTF-8. Invalid units (lone surrogates, values beyond
// U+10FFFF) are skipped; surrogate pairs are joined.
std::string WidePathToUtf8(const std::wstring& path);

// A narrow path in the file-system encoding (UTF-8) as a wide path; bytes
// that are not UTF-8 become U+FFFD.
std::wstring NarrowToWidePath(std::string_view path);

} // namespace qxapi
