// Image windows on the real library's store: opening, dropping, showing
// through display images, saving and closing.
#include "gui/image_window.h"

#include "../gui/modal_expectations.h"
#include "started_program.h"

#include <qxapi/IImageManager.h>
#include <qxapi/qxapi.h>

#include <test_support/image_file_fixture.h>
#include <vistaro_test/screenshot.h>

#include <wx/filedlg.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/view_manager.h"
#include "gui/display_host.h"

namespace {

using app_test::Started;
namespace fs = std::filesystem;

constexpr std::uint32_t Red = 0xFF0000;
constexpr std::uint32_t Blue = 0x0000FF;

IImageManager& Store()
{
    return *static_cast<IImageManager*>(QVEXPRIVATE(1));
}

class ImageWindows : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(program_.Init()); }

    // A 64 x 48 RGB TIFF: the left half red, the right half blue.
    fs::path HalvesTiff(const std::string& name)
    {
        const fs::path path = program_.Folder() / name;
        test_support::tiff_spec spec;
        spec.width = 64;
        spec.height = 48;
        spec.samples = 3;
        spec.photometric = 2;
        std::vector<unsigned char> pixels(64 * 48 * 3, 0);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                pixels[(y * 64 + x) * 3 + (x < 32 ? 0 : 2)] = 255;
        test_support::write_tiff(path, spec, pixels);
        return path;
    }

    vistaro::CImageWindow* Open(const fs::path& path)
    {
        const std::size_t before = Windows().size();
        wxTEST_DIALOG(program_.Dispatch("openimage"), wxExpectModal<wxFileDialog>(path.string()));
        const std::vector<vistaro::CImageWindow*> windows = Windows();
        return windows.size() == before + 1 ? windows.back() : nullptr;
    }

    // The image windows in the order they were made.
    static std::vector<vistaro::CImageWindow*> Windows()
    {
        std::vector<vistaro::CImageWindow*> windows;
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* image = dynamic_cast<vistaro::CImageWindow*>(window); image && !image->IsBeingDeleted())
                windows.push_back(image);
        return windows;
    }

    // A pixel of the display's screen frame as the host paints it (client
    // coordinates of the host).
    static std::uint32_t Pixel(vistaro::CImageWindow& window, int x, int y)
    {
        const screen_frame_t frame = window.Host()->PaintedFrame();
        if (x >= frame.width || y >= frame.height)
            return 0xFFFFFFFF;
        return frame.pixels[y * frame.stride + x] & 0xFFFFFF;
    }

    static bool Listed(unsigned handle)
    {
        const auto& images = Store().GetImageList();
        return std::any_of(images.begin(), images.end(), [handle](const auto& entry) { return entry.first == handle; });
    }

    Started program_{"real", {}, DEMO_ROOT};
};

TEST_F(ImageWindows, OpenImageShowsTheFileTitledWithItsNameAndItsMenuFollowsTheMainMenusIds)
{
    const int firstId = program_.App().MenuIdCounter().Counter();
    vistaro::CImageWindow* window = Open(HalvesTiff("halves.tif"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetTitle(), "halves.tif");
    EXPECT_EQ(window->GetPosition(), wxPoint(0, 0));
    ASSERT_NE(window->GetDescriptor(), nullptr);
    EXPECT_EQ(window->GetDescriptor()->size.x, 64);
    EXPECT_EQ(window->GetDisplayDescriptor(), nullptr);

    // Zoom 1 at the top left (below the information box).
    EXPECT_EQ(Pixel(*window, 10, 40), Red);
    EXPECT_EQ(Pixel(*window, 40, 40), Blue);
    EXPECT_NE(Pixel(*window, 80, 40), Blue);
    // Ctrl+2 zooms to 2: four screen pixels per image pixel.
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = '2';
    key.m_controlDown = true;
    window->Host()->HandleWindowEvent(key);
    double zoom = 0;
    window->GetDisplay()->get_zoom(zoom);
    EXPECT_DOUBLE_EQ(zoom, 2.0);
    EXPECT_EQ(Pixel(*window, 40, 40), Red);
    EXPECT_EQ(Pixel(*window, 80, 80), Blue);

    const vistaro::ItemMap& items = window->Items();
    ASSERT_EQ(items.size(), 18u);
    EXPECT_EQ(items.begin()->first, firstId);
    EXPECT_EQ(items.rbegin()->first, firstId + 17);
    window->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_TRUE(window->GetMenuBar()->IsEnabled(vistaro::GetCommandId(items, "saveimage")));
    EXPECT_FALSE(window->GetMenuBar()->IsEnabled(vistaro::GetCommandId(items, "createdemap")));
    EXPECT_FALSE(vistaro_test::WriteScreenshot("image_window_rgb").empty());
}

TEST_F(ImageWindows, DroppedFilesOpenInTheOrderOfTheDrop)
{
    auto* files = new wxString[3]; // the event owns them
    for (int i = 0; i < 3; ++i)
        files[i] = HalvesTiff("drop" + std::to_string(2 - i) + ".tif").string();
    wxDropFilesEvent drop(wxEVT_DROP_FILES, 3, files);
    program_.Frame().HandleWindowEvent(drop);
    const std::vector<vistaro::CImageWindow*> windows = Windows();
    ASSERT_EQ(windows.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(windows[i]->GetTitle(), "drop" + std::to_string(2 - i) + ".tif");
}

TEST_F(ImageWindows, ClosingRemovesTheImageAndSaveImageWritesAFileThatLoadsAgain)
{
    wxWeakRef<vistaro::CImageWindow> window = Open(HalvesTiff("halves.tif"));
    ASSERT_TRUE(window);
    const unsigned handle = Store().HandleFromDescriptor(window->GetDescriptor());
    ASSERT_TRUE(Listed(handle));

    const fs::path saved = program_.Folder() / "saved.tif";
    const int save = vistaro::GetCommandId(window->Items(), "saveimage");
    wxCommandEvent command(wxEVT_MENU, save);
    wxTEST_DIALOG(window->HandleWindowEvent(command), wxExpectModal<wxFileDialog>(saved.string()));
    ASSERT_TRUE(fs::exists(saved));
    vistaro::CImageWindow* again = Open(saved);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Pixel(*again, 40, 40), Blue);

    window->Close(true);
    wxTheApp->ProcessIdle();
    EXPECT_FALSE(window);
    EXPECT_FALSE(Listed(handle));
}

} // namespace
