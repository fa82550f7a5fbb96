#include "vistaro_test/await.h"

#include <wx/app.h>

#include <thread>

namespace vistaro_test {

namespace {

bool Await(const std::function<bool()>& done, std::chrono::milliseconds limit, bool toolkit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return done();
        if (toolkit && wxTheApp)
            wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(toolkit ? 5 : 10));
    }
    return true;
}

} // namespace

bool AwaitWithToolkit(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    return Await(done, limit, true);
}

bool AwaitWithoutToolkit(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    return Await(done, limit, false);
}

} // namespace vistaro_test
