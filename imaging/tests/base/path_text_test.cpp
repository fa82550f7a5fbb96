#include "base/path_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {
using namespace qxapi;

TEST(WidePathToUtf8, EncodesCodePointsAndSkipsInvalidUnits)
{
    const struct {
        std::wstring wide;
        std::string utf8;
    } cases[] = {
        {L"/data/qxapi", "/data/qxapi"},
        {L"/caf\u00e9", "/caf\xc3\xa9"},
        {L"/\u20ac", "/\xe2\x82\xac"},
        {L"/\U0001F600", "/\xf0\x9f\x98\x80"},
        {std::wstring{L'/', wchar_t(0xD83D), wchar_t(0xDE00)}, "/\xf0\x9f\x98\x80"}, // a UTF-16 pair
        {std::wstring{L'a', wchar_t(0xD800), L'b'}, "ab"},                          // lone high surrogate
        {std::wstring{L'a', wchar_t(0xDC00), L'b'}, "ab"},                          // lone low surrogate
        {std::wstring{L'a', wchar_t(0x110000), L'b'}, "ab"},                        // beyond Unicode
    };
    for (const auto& c : cases)
        EXPECT_EQ(WidePathToUtf8(c.wide), c.utf8);
}

TEST(NarrowToWidePath, DecodesUtf8AndReplacesInvalidBytes)
{
    EXPECT_EQ(NarrowToWidePath("/caf\xc3\xa9/\xf0\x9f\x98\x80"), L"/caf\u00e9/\U0001F600");
    EXPECT_EQ(NarrowToWidePath("a\xff" "b"), L"a\uFFFDb");
    EXPECT_EQ(NarrowToWidePath("a\xc3"), L"a\uFFFD");             // cut sequence
    EXPECT_EQ(NarrowToWidePath("\xc0\xaf"), L"\uFFFD\uFFFD");      // overlong
    EXPECT_EQ(NarrowToWidePath("\xed\xa0\x80"), L"\uFFFD\uFFFD\uFFFD"); // encoded surrogate
}

} // namespace
