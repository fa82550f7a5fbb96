// The character locale "C" (ASCII: text outside it does not convert) in
// place of the English UTF-8 locale the program sets up, so that a text
// converted by the locale instead of as UTF-8 comes out wrong.
#pragma once

#include <clocale>
#include <string>

namespace vistaro_test {

// Sets LC_CTYPE to "C" for its lifetime and restores the previous one.
class ScopedAsciiLocale {
public:
    ScopedAsciiLocale() : previous_(std::setlocale(LC_CTYPE, nullptr)) { std::setlocale(LC_CTYPE, "C"); }
    ~ScopedAsciiLocale() { std::setlocale(LC_CTYPE, previous_.c_str()); }
    ScopedAsciiLocale(const ScopedAsciiLocale&) = delete;
    ScopedAsciiLocale& operator=(const ScopedAsciiLocale&) = delete;

private:
    std::string previous_;
};

} // namespace vistaro_test
