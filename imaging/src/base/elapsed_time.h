// Step timings for diagnostic traces.
#pragma once

#include <string>

namespace qxapi {

// The milliseconds since stamp (a reading of the platform's millisecond
// timer) as a signed decimal text; stamp then holds the current reading, so
// consecutive calls time consecutive steps.
std::string ElapsedTimeText(unsigned& stamp);

} // namespace qxapi
