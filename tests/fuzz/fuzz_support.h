// What every fuzz target shares: a scratch folder of its own process and
// the input written into it as a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace fuzz {

// The folder QUORVEX_FUZZ_SCRATCH names, when set (its run removes it);
// else a folder of this process below /dev/shm (else the system's
// temporary folder), made on first use and removed when the process exits
// through its exit handlers, else by the first run after it.
const std::filesystem::path& ScratchFolder();

// Writes the bytes to `name` in the scratch folder and returns its path.
std::filesystem::path WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size);

} // namespace fuzz
