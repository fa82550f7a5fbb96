/*
 * Copies each entry of embedded::Files into a name-keyed map, serves copies by name, and builds
 * the About text from two of them. RegisterResources must run first, or every lookup finds
 * nothing.
 */
#include "core/resources.h"

#include <algorithm>
#include <sstream>

namespace vistaro {

std::map<std::string, std::string> g_resources;

void RegisterResources()
{
    // The size, not a NUL, bounds each text, so embedded NULs are kept; a repeated name replaces
    // the earlier bytes.
    for (std::size_t i = 0; i < embedded::FileCount; ++i)
        g_resources[embedded::Files[i].name] = std::string(embedded::Files[i].data, embedded::Files[i].size);
}

std::string GetResource(const std::string& name)
{
    const auto found = g_resources.find(name);
    return found == g_resources.end() ? std::string() : found->second;
}

std::string GetReleaseText()
{
    std::string release;
    std::istringstream history(GetResource("current_release"));
    // Each non-empty line overwrites the last, so trailing blank lines still leave the final real
    // entry.
    for (std::string line; std::getline(history, line);)
        if (!line.empty())
            release = line;
    std::string revision = GetResource("svnversion");
    revision.erase(std::remove(revision.begin(), revision.end(), '\n'), revision.end());
    return release + " (" + revision + ")\n\n"
           + "Copyright Velmora. All rights reserved.\n"
             "This program and its documentation belong to Velmora;\n"
             "use them only as your licence with Velmora allows.";
}

} // namespace vistaro
