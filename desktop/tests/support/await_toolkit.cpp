// The kit's wait while the toolkit handles its events.
#include "vistaro_test/await.h"

#include <wx/app.h>

#include <thread>

#include "await_loop.h"

namespace vistaro_test {

bool AwaitWithToolkit(const std::function<bool()>& done, std::chrono::milliseconds limit,
                      const std::source_location& where)
{
    return AwaitPausing(
        done, limit,
        [] {
            if (wxTheApp)
                wxTheApp->Yield(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        where);
}

} // namespace vistaro_test
