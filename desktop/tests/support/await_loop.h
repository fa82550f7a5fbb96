// The loop of the kit's waits, shared by the wait with the toolkit and the
// one without it.
#pragma once

#include <chrono>
#include <functional>
#include <source_location>

namespace vistaro_test {

// Whether `done` holds within `limit` (WaitEnd), `pause` running between two
// looks; the wait marked as at `where` meanwhile (test_limit.h).
bool AwaitPausing(const std::function<bool()>& done, std::chrono::milliseconds limit, void (*pause)(),
                  const std::source_location& where);

} // namespace vistaro_test
