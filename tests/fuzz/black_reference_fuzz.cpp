// CBlackReference::Load of a file holding the bytes, into a fresh reference;
// the reader refuses by returning false.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "references/black_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto path = fuzz::WriteInput("blackref.8.current", data, size);
    CBlackReference reference("fuzz");
    if (reference.Load(path.string().c_str()) && reference.IsValid()) {
        // Touch every value the reader promised.
        volatile float sum = 0.0f;
        const float* values = reference.GetInterleavedData();
        const std::size_t count = std::size_t(reference.GetWidth()) * reference.GetChannelCount();
        for (std::size_t i = 0; i < count; ++i)
            sum = sum + values[i];
    }
    return 0;
}
