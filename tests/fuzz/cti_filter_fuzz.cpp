// ReadCTIFilter on the bytes as XML text; qxapi::Exception is its refusal.
#include <cstddef>
#include <cstdint>
#include <string>

#include <qxapi/qxapi_exception.h>

#include "colour/filters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        (void)qxapi::ReadCTIFilter(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const qxapi::Exception&) {
    }
    return 0;
}
