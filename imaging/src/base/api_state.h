// Process-wide state of the boundary: the handle counter and the last error.
//
// Neither is locked: callers serialise their calls into the library.
#pragma once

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

} // namespace qxapi
