#include <gtest/gtest.h>

#include <vector>

#include "raster_core/data_buffer.h"

namespace {

// Borrowed memory is a vector the test keeps; ASan reports any free of it.

TEST(DataBuffer, NewBufferIsEmpty)
{
    data_buffer_t b;
    EXPECT_EQ(b.get_data(), nullptr);
    EXPECT_EQ(b.get_size(), 0u);
    EXPECT_FALSE(b.is_borrowed());
    EXPECT_FALSE(b.resize(0)); // same size: nothing to do, and no buffer
    EXPECT_EQ(b.get_data(), nullptr);
}

TEST(DataBuffer, ResizeToTheSameSizeKeepsABorrowedBuffer)
{
    std::vector<unsigned char> memory(16, 7);
    data_buffer_t b;
    EXPECT_TRUE(b.attach(memory.data(), memory.size()));
    EXPECT_TRUE(b.resize(16));
    EXPECT_EQ(b.get_data(), memory.data());
    EXPECT_EQ(b.get_size(), 16u);
    EXPECT_TRUE(b.is_borrowed());
}

TEST(DataBuffer, ResizeToAnotherSizeOwnsNewMemoryAndLeavesTheBorrowedAlone)
{
    std::vector<unsigned char> memory(16, 7);
    data_buffer_t b;
    b.attach(memory.data(), memory.size());
    EXPECT_TRUE(b.resize(32));
    EXPECT_NE(b.get_data(), memory.data());
    EXPECT_EQ(b.get_size(), 32u);
    EXPECT_FALSE(b.is_borrowed());
    b.get_data()[31] = 1; // all 32 bytes are there
    EXPECT_EQ(memory[15], 7);

    // An owned buffer of the same size is kept as well.
    unsigned char* const owned = b.get_data();
    EXPECT_TRUE(b.resize(32));
    EXPECT_EQ(b.get_data(), owned);
}

TEST(DataBuffer, AttachReleasesOwnedMemoryAndBorrows)
{
    std::vector<unsigned char> memory(8);
    data_buffer_t b;
    b.resize(64); // freed by attach, or LeakSanitizer reports it
    EXPECT_TRUE(b.attach(memory.data(), 8));
    EXPECT_EQ(b.get_data(), memory.data());
    EXPECT_EQ(b.get_size(), 8u);
    EXPECT_TRUE(b.is_borrowed());

    // A null pointer is borrowed too, with its size, but reported.
    EXPECT_FALSE(b.attach(nullptr, 5));
    EXPECT_EQ(b.get_data(), nullptr);
    EXPECT_EQ(b.get_size(), 5u);
    EXPECT_TRUE(b.is_borrowed());
}

TEST(DataBuffer, ReleaseEmptiesAndFreesOnlyOwnedMemory)
{
    std::vector<unsigned char> memory(8);
    data_buffer_t borrowed;
    borrowed.attach(memory.data(), 8);
    EXPECT_EQ(borrowed.release(), 0);
    EXPECT_EQ(borrowed.get_data(), nullptr);
    EXPECT_EQ(borrowed.get_size(), 0u);
    EXPECT_FALSE(borrowed.is_borrowed());
    memory[7] = 1; // still the caller's

    data_buffer_t owned;
    owned.resize(8);
    EXPECT_EQ(owned.release(), 0);
    EXPECT_EQ(owned.get_data(), nullptr);
    EXPECT_EQ(owned.get_size(), 0u);
    EXPECT_EQ(owned.release(), 0); // again: nothing left to free
}

TEST(DataBuffer, DestructorFreesOwnedButNotBorrowedMemory)
{
    std::vector<unsigned char> memory(8);
    {
        data_buffer_t borrowed;
        borrowed.attach(memory.data(), 8);
        data_buffer_t owned;
        owned.resize(8); // LeakSanitizer reports it if the destructor keeps it
    }
    memory[0] = 1;
}

} // namespace
