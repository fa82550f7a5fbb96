// Files dragged from another program onto the main window, through the X
// server: wherever on the window they are dropped, each opens in an image
// window of its own, in the order of the drag.
#include "gui/main_frame.h"

#include "image_windows.h"

#include <vistaro_test/await.h>
#include <vistaro_test/modal_expectations.h>
#include <vistaro_test/screenshot.h>
#include <vistaro_test/window_manager.h>
#include <vistaro_test/xdnd_drag.h>

#include <wx/menu.h>
#include <wx/stc/stc.h>
#include <wx/toolbar.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gui/protocol_window.h"

namespace {

using vistaro_test::AwaitWithToolkit;
namespace fs = std::filesystem;

class FilesDropped : public app_test::ImageWindows {
protected:
    // A dropped file and the colour its window shows.
    struct Dropped {
        fs::path path;
        wxColour colour;
    };
    // An image of one colour, named as an operator might name it.
    Dropped SolidTiff(const std::string& name, const wxColour& colour)
    {
        std::vector<unsigned char> pixels;
        for (int i = 0; i < 64 * 48; ++i)
            pixels.insert(pixels.end(), {colour.Red(), colour.Green(), colour.Blue()});
        return {RgbTiff(name, pixels), colour};
    }

    // The drag of the files from another X client onto the middle of
    // `where`, started.
    std::unique_ptr<vistaro_test::XdndDrag> StartDrag(wxWindow& where, const std::vector<Dropped>& files)
    {
        // Nothing in front of the main window.
        vistaro::g_colorimetry.Dialog()->Hide();
        std::vector<fs::path> paths;
        for (const Dropped& file : files)
            paths.push_back(file.path);
        const wxPoint middle = vistaro_test::ShownPlace(where).GetPosition() + where.GetSize() / 2;
        return std::make_unique<vistaro_test::XdndDrag>(middle.x, middle.y, paths);
    }

    // "" once the drag has ended with the main window taking the files,
    // else what went wrong.
    std::string Outcome(vistaro_test::XdndDrag& drag)
    {
        if (!AwaitWithToolkit([&drag] { return drag.Ended(); }))
            return vistaro_test::WithinLimit("the drag has not ended");
        const unsigned long main = vistaro_test::XWindowOf(program_->Frame());
        if (drag.Target() != main) {
            std::ostringstream text;
            text << "dragged to X window 0x" << std::hex << drag.Target() << ", not the main window's 0x" << main;
            return text.str();
        }
        return drag.Failure();
    }

    // The titles of the image windows, once `count` have opened.
    static std::vector<std::string> TitlesOnceOpened(std::size_t count)
    {
        AwaitWithToolkit([count] {
            const std::vector<vistaro::CImageWindow*> windows = vistaro::ImageWindows();
            return windows.size() >= count && std::all_of(windows.begin(), windows.end(), [](auto* window) {
                       return window->GetDescriptor() != nullptr;
                   });
        });
        std::vector<std::string> titles;
        for (vistaro::CImageWindow* window : vistaro::ImageWindows())
            titles.push_back(window->GetTitle().utf8_string());
        return titles;
    }

    static std::vector<std::string> Names(const std::vector<Dropped>& files)
    {
        std::vector<std::string> names;
        for (const Dropped& file : files)
            names.push_back(file.path.filename().string());
        return names;
    }

    // The image windows side by side, each showing its file's colour on the
    // screen.
    static void ExpectShownSideBySide(const std::vector<Dropped>& files, const std::string& screenshot)
    {
        const std::vector<vistaro::CImageWindow*> windows = vistaro::ImageWindows();
        ASSERT_EQ(windows.size(), files.size());
        for (std::size_t i = 0; i < windows.size(); ++i)
            windows[i]->SetSize(static_cast<int>(i) * 400, 300, 380, 300);
        const wxPoint spot(20, 40); // in the image, below the information box
        const vistaro_test::ProbedScreenshot shot =
            vistaro_test::WriteScreenshotShowing(screenshot, [&](const wxImage& screen) {
                for (std::size_t i = 0; i < windows.size(); ++i) {
                    const wxPoint at = windows[i]->Host()->ClientToScreen(spot);
                    if (!wxRect(screen.GetSize()).Contains(at) ||
                        wxColour(screen.GetRed(at.x, at.y), screen.GetGreen(at.x, at.y), screen.GetBlue(at.x, at.y)) !=
                            files[i].colour)
                        return false;
                }
                return true;
            });
        EXPECT_TRUE(shot.shown) << "the windows do not show their files' colours: " << shot.path;
    }
};

// Dropped on the protocol panel, the tool bar or the menu bar.
class FilesDroppedOn : public FilesDropped, public ::testing::WithParamInterface<const char*> {
protected:
    wxWindow* Place()
    {
        vistaro::CMainFrame& frame = program_->Frame();
        const std::string place = GetParam();
        if (place == "ProtocolPanel")
            return frame.Protocol()->TextControl();
        return place == "ToolBar" ? static_cast<wxWindow*>(frame.GetToolBar()) : frame.GetMenuBar();
    }
};

TEST_P(FilesDroppedOn, EachOpensInAWindowOfItsOwnInTheOrderOfTheDrag)
{
    InProgram([&] {
        const std::vector<Dropped> files = {SolidTiff("zweite Ansicht é 日本.tif", wxColour(200, 0, 0)),
                                            SolidTiff("a first scan.tif", wxColour(0, 150, 0)),
                                            SolidTiff("third.tif", wxColour(0, 0, 220))};
        wxWindow* place = Place();
        ASSERT_NE(place, nullptr);
        EXPECT_EQ(Outcome(*StartDrag(*place, files)), "");
        EXPECT_EQ(TitlesOnceOpened(files.size()), Names(files));
        ExpectShownSideBySide(files, std::string("files_dropped_on_") + GetParam());
    });
}

INSTANTIATE_TEST_SUITE_P(Places, FilesDroppedOn, ::testing::Values("ProtocolPanel", "ToolBar", "MenuBar"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The error policy's box for a file that cannot be opened, once the drag
// has ended: its source is not kept waiting while the box is up.
class ExpectErrorBoxAfterTheDrag : public wxExpectModalBase<wxMessageDialog, ExpectErrorBoxAfterTheDrag> {
public:
    ExpectErrorBoxAfterTheDrag(const std::unique_ptr<vistaro_test::XdndDrag>& drag, const fs::path& file)
        : m_drag(drag), m_file(file.string())
    {
    }

protected:
    int OnInvoked(wxMessageDialog* box) const override
    {
        EXPECT_EQ(box->GetCaption(), "Imaging error");
        EXPECT_EQ(box->GetMessage().utf8_string(),
                  "Cannot open file: " + m_file + "\nTIFF invalid or file not found.\n\nfile not loaded: " + m_file);
        EXPECT_TRUE(m_drag && AwaitWithToolkit([this] { return m_drag->Ended(); }))
            << "the box is up while the drag waits for its end";
        return wxID_OK;
    }

private:
    const std::unique_ptr<vistaro_test::XdndDrag>& m_drag;
    std::string m_file;
};

TEST_F(FilesDropped, AFileThatCannotBeOpenedGetsItsErrorBoxAfterTheDragAndTheNextFilesStillOpen)
{
    InProgram([&] {
        const fs::path notAnImage = program_->Folder() / "not an image.tif";
        std::ofstream(notAnImage) << "plain text\n";
        const std::vector<Dropped> files = {SolidTiff("first.tif", wxColour(200, 0, 0)), {notAnImage, wxColour()},
                                            SolidTiff("last é.tif", wxColour(0, 0, 220))};
        std::unique_ptr<vistaro_test::XdndDrag> drag;
        std::vector<std::string> titles;
        wxTEST_DIALOG(
            {
                drag = StartDrag(*program_->Frame().Protocol()->TextControl(), files);
                EXPECT_EQ(Outcome(*drag), "");
                titles = TitlesOnceOpened(2);
            },
            ExpectErrorBoxAfterTheDrag(drag, notAnImage));
        EXPECT_EQ(titles, (std::vector<std::string>{"first.tif", "last é.tif"}));
    });
}

} // namespace
