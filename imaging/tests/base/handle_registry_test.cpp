#include "base/handle_registry.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {
using namespace qxapi;

TEST(HandleRegistry, AddDrawsTheCounterPutKeepsItAndUnknownHandlesFindNothing)
{
    HandleRegistry<std::string> registry;
    const unsigned before = HandleCounter;
    const unsigned a = registry.Add("a");
    const unsigned b = registry.Add("b");
    EXPECT_EQ(a, before + 1);
    EXPECT_EQ(b, before + 2);
    EXPECT_EQ(HandleCounter, before + 2);

    registry.Put(1, "fixed");
    registry.Put(a, "replaced");
    EXPECT_EQ(HandleCounter, before + 2) << "Put takes no handle";
    EXPECT_EQ(registry.Size(), 3u);
    EXPECT_EQ(*registry.Find(a), "replaced");
    EXPECT_EQ(registry.At(1), "fixed");

    for (const unsigned unknown : {0u, b + 1})
        EXPECT_EQ(registry.Find(unknown), nullptr) << unknown;
    EXPECT_THROW(registry.At(0), std::out_of_range);

    EXPECT_EQ(registry.FirstHandle([](const std::string& s) { return s.size() > 1; }), 1u) << "ascending";
    EXPECT_EQ(registry.FirstHandle([](const std::string& s) { return s == "b"; }), b);
    EXPECT_EQ(registry.FirstHandle([](const std::string& s) { return s == "none"; }), 0u);

    EXPECT_TRUE(registry.Erase(a));
    EXPECT_FALSE(registry.Erase(a));
    EXPECT_FALSE(registry.Contains(a));
    EXPECT_TRUE(registry.Contains(b));
    const unsigned c = registry.Add("c");
    EXPECT_EQ(c, b + 1) << "an erased handle is not reused";
}

// Moving the entry into the registry fails.
struct Unmovable {
    Unmovable() = default;
    Unmovable(Unmovable&&) { throw std::runtime_error("no room"); }
    Unmovable& operator=(Unmovable&&) { throw std::runtime_error("no room"); }
};

TEST(HandleRegistry, AFailedInsertionTakesNoHandle)
{
    HandleRegistry<Unmovable> registry;
    const unsigned before = HandleCounter;
    EXPECT_THROW(registry.Add(Unmovable{}), std::runtime_error);
    EXPECT_EQ(HandleCounter, before);
    EXPECT_TRUE(registry.Empty());
}

} // namespace
