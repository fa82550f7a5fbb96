// The scrambled container: IsEncrypted, and DecryptData where IsEncrypted
// says yes (as every caller does), with the default and other seeds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <qxapi/qxapi_exception.h>

#include "colour/scramble.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<unsigned char> bytes(data, data + size);
    try {
        if (qxapi::IsEncrypted(bytes)) {
            (void)qxapi::DecryptData(bytes);
            (void)qxapi::DecryptData(bytes, qxapi::ContainerSeeds{1u, 2u});
        }
    } catch (const qxapi::Exception&) {
    }
    return 0;
}
