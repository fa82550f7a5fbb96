// ParseMatrixText on the bytes as text; boost::bad_lexical_cast is its
// documented refusal.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <boost/lexical_cast.hpp>

#include "base/matrix_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        (void)qxapi::ParseMatrixText(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const boost::bad_lexical_cast&) {
    }
    return 0;
}
