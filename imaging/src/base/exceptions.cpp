#include <qxapi/qxapi_exception.h>

#include <string_view>

namespace qxapi {

namespace {

// Family folders group the sources without being part of their origin:
// "src/colour/filters.cpp" is "src\filters".
constexpr std::string_view FamilyFolders[] = {"base/", "store/", "files/", "references/", "colour/", "raw/",
                                              "rectify/", "processing/", "averaging/", "jobs/", "library/",
                                              "calibration/"};

} // namespace

std::string SourceMessage(const std::string& text, const char* file, int line)
{
    // The origin is the path below the library's folder without extension,
    // in the form "src\name".
    std::string_view path(file ? file : "");
    std::string prefix;
    if (const auto at = path.rfind("/src/"); at != std::string_view::npos) {
        path.remove_prefix(at + 5);
        for (const std::string_view family : FamilyFolders)
            if (path.starts_with(family)) {
                path.remove_prefix(family.size());
                break;
            }
        prefix = "src/";
    }
    if (const auto dot = path.rfind('.'); dot != std::string_view::npos)
        path.remove_suffix(path.size() - dot);
    std::string origin = prefix + std::string(path);
    for (char& c : origin)
        if (c == '/')
            c = '\\';
    return OriginMessage(text, origin, line);
}

std::string OriginMessage(const std::string& text, const std::string& origin, int line)
{
    return text + "\nfile: " + origin + ", line: " + std::to_string(line);
}

} // namespace qxapi
