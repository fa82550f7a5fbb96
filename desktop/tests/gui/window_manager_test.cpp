// The kit's watch of a toolkit window's drawing.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <vistaro_test/await.h>
#include <vistaro_test/window_manager.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/weakref.h>

#include <optional>
#include <vector>

namespace {

// The handlers of the widget's "draw" signal (each found one blocked while
// the next is looked for).
unsigned DrawHandlers(GtkWidget* widget)
{
    const guint draw = g_signal_lookup("draw", GTK_TYPE_WIDGET);
    const auto match = static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED);
    std::vector<gulong> found;
    while (const gulong handler = g_signal_handler_find(widget, match, draw, 0, nullptr, nullptr, nullptr)) {
        g_signal_handler_block(widget, handler);
        found.push_back(handler);
    }
    for (const gulong handler : found)
        g_signal_handler_unblock(widget, handler);
    return static_cast<unsigned>(found.size());
}

// Each watch sees the window drawn after it asked, and leaves nothing
// connected to the window once it has gone.
TEST(Redrawn, SeesTheNextDrawingAndLeavesNoHandlerBehind)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "drawn", {100, 100}, {300, 200});
    frame->Show();
    GtkWidget* widget = frame->GetHandle();
    const unsigned before = DrawHandlers(widget);
    for (int round = 0; round < 3; ++round) {
        std::vector<vistaro_test::Redrawn> watches;
        watches.emplace_back(*frame);
        watches.emplace_back(*frame);
        EXPECT_EQ(DrawHandlers(widget), before + 2);
        EXPECT_TRUE(vistaro_test::AwaitWithToolkit([&watches] { return watches[0]() && watches[1](); }));
    }
    EXPECT_EQ(DrawHandlers(widget), before);

    // A watch that outlives its window lets it go.
    std::optional<vistaro_test::Redrawn> outliving(std::in_place, *frame);
    const wxWeakRef<wxFrame> gone(frame);
    frame->Destroy();
    wxTheApp->ProcessIdle();
    ASSERT_FALSE(gone);
    outliving.reset();
}

} // namespace
