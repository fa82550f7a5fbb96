/*
 * Works out the folders the program reads and writes, using environment variables, the home
 * directory and fixed fallbacks. It also lists data files in a folder by name without regard to
 * ASCII letter case. The machine-wide getters fall back to MachineDataRoot, which in turn falls
 * back to the home folder. JoinFolderName and the listing functions share one case-insensitive
 * comparison, so a name written in any case finds what is already on disk. The listing functions
 * report a failure through an error_code out-parameter and return an empty result.
 */
#include <platform/folders.h>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// HOME wins when it is non-empty. Otherwise the password database entry for the real user ID
// supplies the home directory. An empty path means neither source had one.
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

// Only A–Z are folded, so the bytes of multi-byte UTF-8 names compare exactly. Strings of
// different lengths never match.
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
    // A relative or empty value is ignored, so "relative/data" falls through to the home folder's
    // .local/share.
    if (fs::path xdg = Variable("XDG_DATA_HOME"); xdg.is_absolute())
        return xdg;
    fs::path home = HomeFolder();
    // Without a home folder no root can be built, and callers receive an empty path.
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

std::error_code FolderWriteRefusal(const fs::path& folder)
{
    // Checks write and search rights with the effective IDs, which are the rights that creating a
    // file inside the folder needs. An empty code means the folder is writable.
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
        return {};
    // The system's own reason is returned, such as ENOENT for a missing folder. EACCES is used
    // only when errno was left zero.
    return {errno != 0 ? errno : EACCES, std::generic_category()};
}

fs::path JoinFolderName(const fs::path& base, std::string_view name)
{
    fs::path exact = base / fs::path(name);
    std::error_code error;
    // An entry with the exact name exists, even as a dangling link, so it is used as given and
    // wins over matches in other cases.
    if (fs::exists(fs::symlink_status(exact, error)) || base.empty())
        return exact;

    std::vector<std::string> matches;
    const fs::path directory = base;
    // A missing or unreadable base ends the scan with no matches, so the exact join is returned.
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        std::string entry = it->path().filename().string();
        if (EqualIgnoringAsciiCase(entry, name))
            matches.push_back(std::move(entry));
    }
    if (matches.empty())
        return exact;
    // Among several case variants the byte-wise smallest is chosen, so the result does not depend
    // on directory order. With "Velmora" and "VELMORA" present and "velmora" requested, "VELMORA"
    // wins because 'E' sorts before 'e'.
    return base / *std::min_element(matches.begin(), matches.end());
}

namespace {

// The regular files of `folder` whose names `wanted` takes, in the order the
// folder lists them; nothing when the folder cannot be read.
template <class Wanted>
std::vector<std::string> RegularFileNames(const fs::path& folder, const Wanted& wanted, std::error_code& error)
{
    error.clear();
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string entry = it->path().filename().string();
        std::error_code ignored;
        // Entries whose type cannot be read are skipped. A symbolic link counts when it leads to a
        // regular file.
        if (wanted(entry) && it->is_regular_file(ignored))
            names.push_back(std::move(entry));
    }
    // A failure part-way through discards the partial list, so callers see either the full listing
    // or nothing.
    if (error)
        names.clear();
    return names;
}

std::vector<fs::path> InFolder(const fs::path& folder, const std::vector<std::string>& names)
{
    std::vector<fs::path> files;
    for (const std::string& entry : names)
        files.push_back(folder / entry);
    return files;
}

} // namespace

std::vector<fs::path> FilesNamedIgnoringCase(const fs::path& folder, std::string_view name, std::error_code& error)
{
    std::vector<std::string> names =
        RegularFileNames(folder, [name](std::string_view entry) { return EqualIgnoringAsciiCase(entry, name); }, error);
    // Sorting by bytes gives names that differ only in case a fixed order, for example M2.DAT,
    // M2.dat, m2.dat.
    std::sort(names.begin(), names.end());
    return InFolder(folder, names);
}

fs::path LibraryDataFolder(const fs::path& root)
{
    // Each level keeps whatever case already exists on disk. When nothing matches, the names are
    // used as given.
    return JoinFolderName(JoinFolderName(root, "velmora"), "qxapi");
}

std::string_view ArchiveCondition(std::string_view fileName)
{
    constexpr std::string_view extension = ".dat";
    // The name must be longer than the extension, so ".dat" alone yields no condition while
    // "..dat" yields ".".
    if (fileName.size() <= extension.size() ||
        !EqualIgnoringAsciiCase(fileName.substr(fileName.size() - extension.size()), extension))
        return {};
    // The stem is a view into fileName and stays valid only as long as the caller's string does.
    return fileName.substr(0, fileName.size() - extension.size());
}

std::vector<fs::path> AllConditionArchives(const fs::path& folder, std::error_code& error)
{
    // These paths stay in directory order, unlike those from ConditionArchives, which sorts them.
    return InFolder(folder, RegularFileNames(
                                folder, [](std::string_view entry) { return !ArchiveCondition(entry).empty(); }, error));
}

std::vector<fs::path> ConditionArchives(const fs::path& folder, std::string_view condition, std::error_code& error)
{
    const auto ofCondition = [condition](std::string_view entry) {
        const std::string_view named = ArchiveCondition(entry);
        // An empty condition never matches, because a recognised archive always has a non-empty
        // stem.
        return !named.empty() && EqualIgnoringAsciiCase(named, condition);
    };
    std::vector<std::string> names = RegularFileNames(folder, ofCondition, error);
    std::sort(names.begin(), names.end());
    return InFolder(folder, names);
}

} // namespace platform
