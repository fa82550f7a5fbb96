/*
 * Tests the process-wide clipboard sink. With no sink, placing text fails. An installed sink
 * receives the text verbatim, and its return value becomes the result. A later sink replaces an
 * earlier one.
 */
#include <platform/clipboard.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Removes whatever sink a test installed.
class Clipboard : public ::testing::Test {
protected:
    // Resetting after each test keeps a sink that captures a test's locals from outliving them.
    void TearDown() override { platform::SetClipboardSink({}); }
};

TEST_F(Clipboard, FailsCleanlyWithoutSink)
{
    EXPECT_FALSE(platform::PlaceClipboardText("1\t2\n"));
    platform::SetClipboardSink([](std::string_view) { return true; });
    platform::SetClipboardSink({});
    EXPECT_FALSE(platform::PlaceClipboardText("1\t2\n"));
}

TEST_F(Clipboard, InstalledSinkReceivesTheTextAndReportsItsResult)
{
    std::string received;
    bool accept = true;
    platform::SetClipboardSink([&](std::string_view text) {
        received.assign(text);
        return accept;
    });
    EXPECT_TRUE(platform::PlaceClipboardText("12\t34\n"));
    EXPECT_EQ(received, "12\t34\n");

    accept = false;
    // Empty text still reaches the sink, which overwrites received with it.
    EXPECT_FALSE(platform::PlaceClipboardText(""));
    EXPECT_EQ(received, "");
}

TEST_F(Clipboard, ANewSinkReplacesTheOld)
{
    int first = 0;
    int second = 0;
    platform::SetClipboardSink([&](std::string_view) { return ++first > 0; });
    platform::SetClipboardSink([&](std::string_view) { return ++second > 0; });
    EXPECT_TRUE(platform::PlaceClipboardText("x"));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

} // namespace
