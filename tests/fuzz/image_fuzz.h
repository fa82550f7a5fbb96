// The image readers' targets: the store's LoadImage of a file holding the
// bytes, the image removed again. `Refusal` is the reader's documented
// exception (TIFF: IImageManager::Exception, FITS: qxapi::Exception).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "store/image_store.h"

namespace fuzz {

// Largest image (width x height x samples x bytes per sample) a target
// hands to the reader: a small compressed file may rightly declare a huge
// image, which is not the reader's fault.
inline constexpr std::uint64_t MaxDeclaredImageBytes = 64u << 20;

// Writes the bytes to `name` and loads them through the store when
// `declaredBytes` of that file is within the cap.
template <typename Refusal>
int LoadThroughStore(const std::string& name, const std::uint8_t* data, std::size_t size,
                     std::uint64_t (*declaredBytes)(const std::string& path))
{
    const std::string path = WriteInput(name, data, size).string();
    if (declaredBytes(path) > MaxDeclaredImageBytes)
        return -1;
    auto& store = qxapi::ImageManager();
    try {
        const unsigned handle = store.LoadImage(path, nullptr);
        store.RemoveImage(handle);
    } catch (const Refusal&) {
    }
    return 0;
}

} // namespace fuzz
