// The files compiled into the program: menu texts, the release history and
// the build revision, looked up by name.
#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace vistaro {

namespace embedded {
struct EmbeddedFile {
    const char* name;
    const char* data;
    std::size_t size;
};
extern const EmbeddedFile Files[];
extern const std::size_t FileCount;
// The compiled-in pictures, linked into vistaro_gui (gui/pictures.h).
extern const EmbeddedFile Pictures[];
extern const std::size_t PictureCount;
} // namespace embedded

// Name to bytes; filled once by RegisterResources at start-up.
extern std::map<std::string, std::string> g_resources;

void RegisterResources();

// A copy of the named file, or an empty text.
std::string GetResource(const std::string& name);

// The About box's text: the last non-empty line of current_release, " (",
// svnversion without line feeds, ")", two line ends and the notice of
// rights.
std::string GetReleaseText();

} // namespace vistaro
