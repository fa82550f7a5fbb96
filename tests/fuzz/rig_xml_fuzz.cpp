// The rig XML readers through QVEX_DeSerializeTransform, as a host hands
// them a saved transformation; the transformation is deleted again. The
// export passes no exception, so any exception is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include <qxapi/qxapi.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const unsigned handle = QVEX_DeSerializeTransform(text.c_str());
    if (handle != 0)
        QVEX_DeleteObject(handle);
    return 0;
}
