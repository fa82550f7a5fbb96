#include <platform/folders.h>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace platform {
namespace fs = std::filesystem;

namespace {

// The variable's value, or empty when it is unset or empty.
std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

fs::path HomeFolder()
{
    if (std::string home = Variable("HOME"); !home.empty())
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(),
                      [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

fs::path MachineDataRoot()
{
    if (fs::path xdg = Variable("XDG_DATA_HOME"); xdg.is_absolute())
        return xdg;
    fs::path home = HomeFolder();
    if (home.empty())
        return {};
    return home / ".local" / "share";
}

fs::path AllUsersProfileFolder()
{
    if (std::string value = Variable("ALLUSERSPROFILE"); !value.empty())
        return value;
    return MachineDataRoot();
}

fs::path ProgramDataFolder()
{
    if (std::string value = Variable("PROGRAMDATA"); !value.empty())
        return value;
    return MachineDataRoot();
}

fs::path TempFolder()
{
    if (std::string value = Variable("TEMP"); !value.empty())
        return value;
    if (std::string value = Variable("TMPDIR"); !value.empty())
        return value;
    return "/tmp";
}

fs::path JoinFolderName(const fs::path& base, std::string_view name)
{
    fs::path exact = base / fs::path(name);
    std::error_code error;
    if (fs::exists(fs::symlink_status(exact, error)) || base.empty())
        return exact;

    std::vector<std::string> matches;
    const fs::path directory = base;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        std::string entry = it->path().filename().string();
        if (EqualIgnoringAsciiCase(entry, name))
            matches.push_back(std::move(entry));
    }
    if (matches.empty())
        return exact;
    return base / *std::min_element(matches.begin(), matches.end());
}

std::vector<fs::path> FilesNamedIgnoringCase(const fs::path& folder, std::string_view name, std::error_code& error)
{
    error.clear();
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string entry = it->path().filename().string();
        std::error_code ignored;
        if (EqualIgnoringAsciiCase(entry, name) && it->is_regular_file(ignored))
            names.push_back(std::move(entry));
    }
    std::vector<fs::path> files;
    if (error)
        return files;
    std::sort(names.begin(), names.end());
    for (const std::string& entry : names)
        files.push_back(folder / entry);
    return files;
}

fs::path LibraryDataFolder(const fs::path& root)
{
    return JoinFolderName(JoinFolderName(root, "velmora"), "qxapi");
}

std::vector<fs::path> ConditionArchives(const fs::path& folder, std::string_view condition, std::error_code& error)
{
    return FilesNamedIgnoringCase(folder, std::string(condition) + ".dat", error);
}

} // namespace platform
