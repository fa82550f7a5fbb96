// UTF-8 and the wide texts of the interfaces that take wchar_t (paths,
// window and overlay texts), one code point per wchar_t.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The text as UTF-8. Invalid units (lone surrogates, values beyond
// U+10FFFF) are skipped; surrogate pairs are joined.
std::string WideToUtf8(std::wstring_view text);

// UTF-8 as a wide text; bytes that are not UTF-8 become U+FFFD.
std::wstring Utf8ToWide(std::string_view text);

} // namespace platform
