// The machine-wide settings that Windows keeps in the registry under
// HKEY_LOCAL_MACHINE: a key file of `name=value` lines.
//
// The file is /etc/velmora/qxapi.conf; the variable QUORVEX_MACHINE_SETTINGS,
// when set and not empty, names another file. Names are matched exactly;
// blank lines and lines starting with '#' are skipped; the first line of a
// name wins. Spaces around name and value are dropped.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The file read by ReadMachineSetting.
std::filesystem::path MachineSettingsFile();

struct MachineSetting {
    enum class Outcome {
        Absent,     // no file, or no line of that name
        Unreadable, // the file exists but cannot be read
        Present,    // value holds the text
    };
    Outcome outcome = Outcome::Absent;
    std::string value;
};

MachineSetting ReadMachineSetting(std::string_view name);

} // namespace platform
