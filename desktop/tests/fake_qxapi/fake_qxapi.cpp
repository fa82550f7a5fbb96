// A stand-in for libqxapi.so.0 with scripted behaviour, built in variants
// by CMake:
//   FAKE_INITIALIZE 0 returns 0, 1 returns 3, 2 throws the store's
//   exception, 3 throws the library's exception;
//   FAKE_WITHOUT_PRIVATE defined: QVEXPRIVATE is missing.
// QVEXPRIVATE(1) hands out a minimal image manager. LoadImage by path:
// "*.xyz" throws the store's "Unknown image format!" exception, "odd.tif"
// throws an int, "std.tif" a std::runtime_error; any other path reports
// 99.9 percent, lingers 50 ms so that a waiting dialog sees it, and gives
// handle 7. SaveImage throws qxapi::Exception.
#include <qxapi/IImageManager.h>
#include <qxapi/qxapi_base.h>
#include <qxapi/qxapi_exception.h>

#include <vistaro_test/null_image_manager.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<QVEX_LogSinkFunction> sinks;

class FakeImageManager final : public vistaro_test::NullImageManager {
public:
    FakeImageManager() { label_ = "fake"; }
    void SilenceTIFFWarnings() override { label_ = "silenced"; }
    unsigned LoadImage(const std::string& path, IProgressReceiver* progress) override
    {
        if (path.ends_with(".xyz"))
            throw IImageManager::Exception("Unknown image format! File extension must match.", 8);
        if (path == "odd.tif")
            throw 42;
        if (path == "std.tif")
            throw std::runtime_error("read failed");
        progress->SetProgress(99.9);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return 7;
    }
    void SaveImage(const unsigned&, const std::string&, IProgressReceiver*) override
    {
        throw qxapi::Exception("fake library failure");
    }
};

FakeImageManager manager;

} // namespace

extern "C" {

QVEX_API int QVEX_Initialize(void)
{
#if FAKE_INITIALIZE == 1
    return 3;
#elif FAKE_INITIALIZE == 2
    throw IImageManager::Exception("fake store failure", 5);
#elif FAKE_INITIALIZE == 3
    throw qxapi::Exception("fake library failure");
#else
    for (QVEX_LogSinkFunction sink : sinks)
        sink(4, "QxApi init complete");
    return 0;
#endif
}

QVEX_API int QVEX_DeInitialize(void)
{
    sinks.clear();
    return 0;
}

QVEX_API int QVEX_AddLogSinkFunction(QVEX_LogSinkFunction sink)
{
    sinks.push_back(sink);
    return 0;
}

QVEX_API int QVEX_GetLastError(void)
{
    return 0;
}

#ifndef FAKE_WITHOUT_PRIVATE
QVEX_API void* QVEXPRIVATE(int which)
{
    return which == 1 ? static_cast<IImageManager*>(&manager) : nullptr;
}
#endif

} // extern "C"
