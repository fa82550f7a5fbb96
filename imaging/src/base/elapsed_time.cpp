#include "base/elapsed_time.h"

#include <platform/clock.h>

namespace qxapi {

std::string ElapsedTimeText(unsigned& stamp)
{
    const unsigned now = platform::MillisecondClock();
    const auto elapsed = static_cast<int>(now - stamp);
    stamp = now;
    return std::to_string(elapsed);
}

} // namespace qxapi
