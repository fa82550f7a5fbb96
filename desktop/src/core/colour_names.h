// The X11 colour names compiled into the program (X.Org's rgb.txt).
#pragma once

#include <map>
#include <string>

#include <lattix/value_types.h>

namespace vistaro {

// Name (exact, case-sensitive, words joined by single blanks) to colour.
extern std::map<std::string, rgb8_t> g_colorNames;

// Fills g_colorNames from the compiled-in list unless it holds entries.
void LoadColorNameTable();

// The entries of a list in rgb.txt's layout: lines of R G B and a name,
// fields split at runs of blanks and tabs; a line with fewer than four
// fields, or whose first three are not decimal integers, is skipped; a later
// line wins.
std::map<std::string, rgb8_t> ParseColorNames(const std::string& text);

} // namespace vistaro
