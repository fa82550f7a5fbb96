// The main of the in-process GUI tests: builds a toolkit application, then
// runs the tests on the GUI thread, each with an empty protocol. CTest runs
// each test in a process of its own.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "gui_test_app.h"
#include "vistaro_test/gui_process.h"
#include "vistaro_test/protocol_lines.h"

namespace gui_test {
std::exception_ptr escaped;
} // namespace gui_test

namespace {

class GuiTestApp final : public wxApp {
public:
    bool OnInit() override { return true; }
    // What escapes an event handler, for the tests to look at.
    bool OnExceptionInMainLoop() override
    {
        gui_test::escaped = std::current_exception();
        return true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> ended = vistaro_test::StartGuiTests(argc, argv))
        return *ended;
    wxApp::SetInstance(new GuiTestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "the toolkit could not start\n");
        return 1;
    }
    // The toolkit's own messages to the standard error: a message box of
    // them would wait for ever.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    ::testing::UnitTest::GetInstance()->listeners().Append(new vistaro_test::EmptyProtocolBeforeEachTest);
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
