#include "fuzz_support.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include <signal.h>
#include <unistd.h>

namespace fuzz {

namespace {

// In memory where the system offers it: a file per input on disk costs
// about a millisecond, most of the run.
std::filesystem::path ScratchRoot()
{
    std::error_code error;
    if (std::filesystem::is_directory("/dev/shm", error))
        return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

constexpr std::string_view FolderPrefix = "quorvex-fuzz-";

// libFuzzer ends its runs without the exit handlers, so the folders of
// ended runs are removed by the next one: those whose process is gone.
void RemoveFoldersOfEndedRuns(const std::filesystem::path& root)
{
    std::error_code error;
    for (std::filesystem::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::path entry = it->path();
        const std::string name = entry.filename().string();
        if (!name.starts_with(FolderPrefix))
            continue;
        const std::string digits = name.substr(FolderPrefix.size());
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const auto pid = static_cast<pid_t>(std::stol(digits));
        if (::kill(pid, 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            std::filesystem::remove_all(entry, ignored);
        }
    }
}

std::filesystem::path MakeScratchFolder()
{
    // The folder of a run that removes it itself (fuzz_run.cmake).
    if (const char* given = std::getenv("QUORVEX_FUZZ_SCRATCH"); given && *given) {
        std::filesystem::create_directories(given);
        return given;
    }
    const auto root = ScratchRoot();
    RemoveFoldersOfEndedRuns(root);
    const auto folder = root / (std::string(FolderPrefix) + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

void RemoveScratchFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(ScratchFolder(), ignored);
}

} // namespace

const std::filesystem::path& ScratchFolder()
{
    static const std::filesystem::path folder = [] {
        auto made = MakeScratchFolder();
        std::atexit(RemoveScratchFolder);
        return made;
    }();
    return folder;
}

std::filesystem::path WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    const auto path = ScratchFolder() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
    return path;
}

} // namespace fuzz
