#include "fuzz_support.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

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

std::filesystem::path MakeScratchFolder()
{
    const auto folder = ScratchRoot() / ("quorvex-fuzz-" + std::to_string(::getpid()));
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
