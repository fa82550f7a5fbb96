/*
 * Checks the loader wrapper. Opening a library twice by name gives the same handle, and a
 * looked-up symbol can be called. A failure leaves a text naming what was missing, and that text
 * is cleared once read.
 */
#include <platform/dynamic_library.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(OpenLibrary, ByNameReusesTheLoadedLibraryAndFindsSymbols)
{
    const platform::LibraryHandle first = platform::OpenLibrary("libm.so.6");
    ASSERT_NE(first, nullptr) << platform::LoaderError();
    EXPECT_EQ(platform::OpenLibrary("libm.so.6"), first);

    using Cosine = double (*)(double);
    const auto cosine = reinterpret_cast<Cosine>(platform::LibrarySymbol(first, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
    // A successful lookup leaves no pending error text.
    EXPECT_EQ(platform::LoaderError(), "");
}

TEST(OpenLibrary, FailuresLeaveTheLoadersText)
{
    EXPECT_EQ(platform::OpenLibrary("/nonexistent/libnothing.so.0"), nullptr);
    EXPECT_NE(platform::LoaderError().find("/nonexistent/libnothing.so.0"), std::string::npos);
    EXPECT_EQ(platform::LoaderError(), "") << "reading the text clears it";

    const platform::LibraryHandle library = platform::OpenLibrary("libm.so.6");
    EXPECT_EQ(platform::LibrarySymbol(library, "no_such_function_here"), nullptr);
    EXPECT_NE(platform::LoaderError().find("no_such_function_here"), std::string::npos);
    // A null handle yields no symbol.
    EXPECT_EQ(platform::LibrarySymbol(nullptr, "cos"), nullptr);
}

} // namespace
