#include <platform/trace.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

bool TraceEnabled()
{
    const char* value = std::getenv("QUORVEX_TRACE");
    return value && *value && std::strcmp(value, "0") != 0;
}

void Trace(std::string_view text)
{
    if (!TraceEnabled() || text.empty())
        return;
    // One write per call, so lines of several threads do not interleave.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace platform
