// Folders that Windows names by environment variables, and folder and file
// names matched the way Windows matches them (the library's data folder and
// the archives of a measurement condition among them).
//
// Paths are narrow UTF-8 texts in std::filesystem::path.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {

// The machine-wide data root that stands in for ALLUSERSPROFILE and
// PROGRAMDATA: $XDG_DATA_HOME when it is an absolute path, else
// ~/.local/share. Empty when no home folder is known.
std::filesystem::path MachineDataRoot();

// ALLUSERSPROFILE and PROGRAMDATA: the variable when it is set and not
// empty (Windows knows no empty variables), else MachineDataRoot().
std::filesystem::path AllUsersProfileFolder();
std::filesystem::path ProgramDataFolder();

// TEMP: the variable when set and not empty, else $TMPDIR, else /tmp.
std::filesystem::path TempFolder();

// Why this process may not create and replace files in the existing folder
// `folder` (no write or search permission for it, or a file system mounted
// read-only): the system's reason, checked with the process's effective
// rights (the superuser's included); empty when it may.
std::error_code FolderWriteRefusal(const std::filesystem::path& folder);

// base / name, where name is a single folder name. When base holds no entry
// of that exact name but one that differs only in the case of ASCII letters,
// that entry is used (the first in name order), so "velmora/qxapi" and
// "Velmora/QxApi" resolve to one folder. Nothing is created.
std::filesystem::path JoinFolderName(const std::filesystem::path& base, std::string_view name);

// The regular files of `folder` whose names equal `name` but for the case of
// ASCII letters, in byte order of their names ("M2.DAT" before "M2.dat"
// before "m2.dat"), whatever order the folder lists them in. Windows opens
// one file for all these names where Linux may hold several; whoever stands
// in for that one file takes the first. `error` is set, and nothing
// returned, when the folder cannot be read; a missing folder is an error.
std::vector<std::filesystem::path> FilesNamedIgnoringCase(const std::filesystem::path& folder, std::string_view name,
                                                          std::error_code& error);

// The folder velmora/qxapi below `root` (JoinFolderName): below the
// ALLUSERSPROFILE folder, the imaging library's default data folder, where
// it reads measurement conditions unless told another folder, and where the
// program writes colour calibrations.
std::filesystem::path LibraryDataFolder(const std::filesystem::path& root);

// The one rule of what a measurement condition's archive is: a regular file
// named as the condition with the extension ".dat", both in any letter case.
// ArchiveCondition gives the condition a file name holds: the name without
// its extension ".dat" in any case ("m2.DAT" holds "m2"); empty for any
// other name and for ".dat" alone.
std::string_view ArchiveCondition(std::string_view fileName);

// Every condition's archives in `folder`, in the order the folder lists
// them. `error` as for FilesNamedIgnoringCase.
std::vector<std::filesystem::path> AllConditionArchives(const std::filesystem::path& folder, std::error_code& error);

// The archives of the measurement condition `condition` in `folder`, in byte
// order of their names, as FilesNamedIgnoringCase orders them. The first is
// the condition's archive, the one file Windows would open for all these
// names: the library reads it, a calibration replaces it. `error` as for
// FilesNamedIgnoringCase.
std::vector<std::filesystem::path> ConditionArchives(const std::filesystem::path& folder, std::string_view condition,
                                                     std::error_code& error);

} // namespace platform
