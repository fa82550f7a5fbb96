// CXMLConfiguration::Load of vistaro.xml holding the bytes, into a fresh
// store, as the program reads its configuration at start-up; the store saves
// itself back when it goes, as the program's does. Load documents no
// exception, so any exception is a finding.
#include <cstddef>
#include <cstdint>

#include "core/xml_configuration.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto path = fuzz::WriteInput("vistaro.xml", data, size);
    vistaro::CXMLConfiguration store;
    store.Load(path);
    (void)store.Get("protocol:visible", "");
    return 0;
}
