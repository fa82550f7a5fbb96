// Process-wide state of the boundary: the handle counter, the last error and
// the storage of the texts that exports hand out.
//
// Nothing is locked: callers serialise their calls into the library.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace qxapi {

// The one counter behind every handle (images, jobs, transformations,
// references). Pre-increment: the next handle is the incremented value.
extern unsigned HandleCounter;

// Takes the next handle.
unsigned NextHandle();

// The default references draw the first two handles while the library's
// static objects are built, so the first handle left for others is 3.
inline constexpr unsigned DefaultBlackReferenceHandle = 1;
inline constexpr unsigned DefaultWhiteReferenceHandle = 2;

// The value QVEX_GetLastError reads.
extern int LastError;

// Scope guard: copies the watched result into LastError when the scope is
// left by any path, exceptions included.
class StoreLastError {
public:
    explicit StoreLastError(const int& result) : result_(result) {}
    ~StoreLastError() { LastError = result_; }
    StoreLastError(const StoreLastError&) = delete;
    StoreLastError& operator=(const StoreLastError&) = delete;

private:
    const int& result_;
};

// Library-owned storage of the text an export hands out (a function-local
// static; the caller never frees it). A pointer handed out must never dangle,
// and one from an earlier call reads the latest text, so the text lives in
// blocks that never move or shrink: each call writes its text into every
// block that holds it and returns the newest block. A text longer than the
// newest block opens a block twice as large (or larger); the earlier ones
// stay, keeping their last text that fitted. All blocks together hold less
// than twice the longest text plus the first block.
class ResultText {
public:
    explicit ResultText(std::size_t firstCapacity) : first_capacity_(firstCapacity) {}
    ResultText(const ResultText&) = delete;
    ResultText& operator=(const ResultText&) = delete;

    // Stores the text (up to its first zero) and returns it, zero-terminated.
    // Only a new block allocates (std::bad_alloc).
    const char* Publish(std::string_view text);

private:
    struct Block {
        std::unique_ptr<char[]> data;
        std::size_t capacity;
    };
    std::size_t first_capacity_;
    std::vector<Block> blocks_;
};

} // namespace qxapi
