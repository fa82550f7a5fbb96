// The scrambled data container: a fixed magic, the payload length and the
// payload XORed with a multiply-with-carry keystream from fixed seeds.
//
// This only keeps text from being read or edited casually. It is NOT
// encryption and protects nothing: the seeds are settings with published
// defaults, and the keystream is the same for every container.
//
// Layout (no padding):
//   offset 0   15 bytes  magic "VMQXAPIENC0a0a0" (no terminating zero)
//   offset 15   8 bytes  payload length n, unsigned, little-endian
//   offset 23   n bytes  payload, byte j XORed with byte (j mod 4) of key word
//                        j / 4 (least significant byte first)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qxapi {

// The 15 magic characters at the start of every container.
extern const std::string ContainerMagic;

// Magic plus the 8-byte length field.
inline constexpr std::size_t ContainerHeaderSize = 23;

// The two lanes of the generator's state.
struct ContainerSeeds {
    std::uint32_t z;
    std::uint32_t w;
};

// Project defaults of the seeds (settings container_seed_z, container_seed_w).
inline constexpr ContainerSeeds DefaultContainerSeeds{0x5D2C3A17u, 0x24F1A0C9u};

// The seeds in force: the configuration keys container_seed_z and
// container_seed_w (decimal, or hexadecimal with 0x) when set and valid,
// otherwise the defaults. Writer and reader must use the same pair.
ContainerSeeds CurrentContainerSeeds();

// The container of `payload`: 23 + payload.size() bytes.
std::vector<unsigned char> EncryptData(const std::string& payload);
std::vector<unsigned char> EncryptData(const std::string& payload, const ContainerSeeds& seeds);

// True when data holds at least the header and begins with the magic.
bool IsEncrypted(const std::vector<unsigned char>& data);

// The unscrambled payload as text, up to its first zero byte. Data without
// the magic prints a notice to standard output and is read all the same
// (callers test IsEncrypted first). A length field beyond the data stops at
// the end of the data. Throws qxapi::Exception for data shorter than the
// header.
std::string DecryptData(const std::vector<unsigned char>& data);
std::string DecryptData(const std::vector<unsigned char>& data, const ContainerSeeds& seeds);

} // namespace qxapi
