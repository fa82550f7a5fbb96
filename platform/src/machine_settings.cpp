/*
 * Reads one named value from a line-based key=value settings file, whose path an environment
 * variable can override. It tells apart a missing file, an unreadable one and a found value.
 */
#include <platform/machine_settings.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace platform {
namespace fs = std::filesystem;

namespace {

std::string_view Trimmed(std::string_view text)
{
    // Strips spaces, tabs and carriage returns, so files with CRLF line ends parse the same way. A
    // line of blanks trims to empty.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

} // namespace

fs::path MachineSettingsFile()
{
    if (const char* value = std::getenv("QUORVEX_MACHINE_SETTINGS"); value && *value)
        return value;
    return "/etc/velmora/qxapi.conf";
}

MachineSetting ReadMachineSetting(std::string_view name)
{
    const fs::path file = MachineSettingsFile();
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    // A missing file, or one whose status cannot be determined, gives the default result rather
    // than Unreadable.
    if (!fs::exists(status))
        return {};
    std::ifstream in(file, std::ios::binary);
    if (!fs::is_regular_file(status) || !in)
        return {MachineSetting::Outcome::Unreadable, {}};

    std::string line;
    while (std::getline(in, line)) {
        const std::string_view text = Trimmed(line);
        if (text.empty() || text.front() == '#')
            continue;
        const auto equals = text.find('=');
        // Keys match exactly and case-sensitively after trimming, and the first matching line
        // wins. For example, " level = 3 " gives the value "3".
        if (equals == std::string_view::npos || Trimmed(text.substr(0, equals)) != name)
            continue;
        return {MachineSetting::Outcome::Present, std::string(Trimmed(text.substr(equals + 1)))};
    }
    if (in.bad())
        return {MachineSetting::Outcome::Unreadable, {}};
    return {};
}

} // namespace platform
