#include <platform/clock.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

namespace {

TEST(MillisecondClock, AdvancesAtLeastBySleptTime)
{
    constexpr std::uint32_t slept_ms = 20;
    const std::uint32_t before = platform::MillisecondClock();
    std::this_thread::sleep_for(std::chrono::milliseconds(slept_ms));
    const std::uint32_t after = platform::MillisecondClock();
    // Unsigned difference, as callers take it: correct across the wrap.
    EXPECT_GE(static_cast<std::uint32_t>(after - before), slept_ms);
}

} // namespace
