// The kit's drag of files from another X client: a toolkit window's drop
// site gets the files as named, in their order, and a drag that cannot
// drop says why.
#include <gtest/gtest.h>

#include <vistaro_test/await.h>
#include <vistaro_test/window_manager.h>
#include <vistaro_test/xdnd_drag.h>

#include <wx/dnd.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/weakref.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using vistaro_test::AwaitWithToolkit;
namespace fs = std::filesystem;

// A frame at (100, 100) that is drawn; its panel's drop site is `target`
// (none when null).
wxFrame* ShownFrame(wxDropTarget* target)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "drop here", {100, 100}, {400, 300});
    auto* panel = new wxPanel(frame);
    if (target)
        panel->SetDropTarget(target);
    vistaro_test::Redrawn drawn(*frame);
    frame->Show();
    EXPECT_TRUE(AwaitWithToolkit([&drawn] { return drawn(); })) << "the frame is not drawn";
    return frame;
}

class Recorded final : public wxFileDropTarget {
public:
    explicit Recorded(std::vector<std::string>& files) : m_files(files) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override
    {
        for (const wxString& file : files)
            m_files.push_back(file.utf8_string());
        return true;
    }

private:
    std::vector<std::string>& m_files;
};

// Takes text only.
class TextOnly final : public wxTextDropTarget {
public:
    bool OnDropText(wxCoord, wxCoord, const wxString&) override { return true; }
};

// Destroys the frame and waits until it has gone.
void Gone(wxFrame* frame)
{
    const wxWeakRef<wxFrame> shown(frame);
    frame->Destroy();
    EXPECT_TRUE(AwaitWithToolkit([&shown] { return !shown; })) << "the frame has not gone";
}

TEST(XdndDrag, AWindowsDropSiteGetsTheFilesAsNamedInTheirOrder)
{
    std::vector<std::string> received;
    wxFrame* frame = ShownFrame(new Recorded(received));
    // Names that a URI must escape, and that its escapes could be mistaken
    // for.
    const std::vector<fs::path> files = {"/data/zweite Ansicht é 日本.tif", "/data/a%20b #1?.tif",
                                         "/x/-lead+~.fits"};
    vistaro_test::XdndDrag drag(300, 250, files);
    ASSERT_TRUE(AwaitWithToolkit([&drag] { return drag.Ended(); })) << "the drag has not ended";
    EXPECT_EQ(drag.Failure(), "");
    EXPECT_EQ(drag.Target(), vistaro_test::XWindowOf(*frame));
    EXPECT_EQ(received, (std::vector<std::string>{files[0], files[1], files[2]}));
    Gone(frame);
}

TEST(XdndDrag, ADragThatCannotDropSaysWhy)
{
    enum class Under { nothing, frameWithoutDropSite, textDropSite };
    const struct {
        const char* where;
        Under under;
        std::string failure;
    } cases[] = {
        {"the bare screen", Under::nothing, "no window under (300, 250) takes drops"},
        {"a window without a drop site", Under::frameWithoutDropSite,
         "the target does not accept the files here (XdndStatus)"},
        {"a drop site for text", Under::textDropSite, "the target does not accept the files here (XdndStatus)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        wxFrame* frame = nullptr;
        if (c.under != Under::nothing)
            frame = ShownFrame(c.under == Under::textDropSite ? new TextOnly : nullptr);
        vistaro_test::XdndDrag drag(300, 250, {"/data/a.tif"});
        ASSERT_TRUE(AwaitWithToolkit([&drag] { return drag.Ended(); })) << "the drag has not ended";
        EXPECT_EQ(drag.Failure(), c.failure);
        EXPECT_EQ(drag.Target(), frame ? vistaro_test::XWindowOf(*frame) : 0);
        if (frame)
            Gone(frame);
    }
}

} // namespace
