// The dialogs of the image commands and the patch-grid command on an image
// of the real imaging library's store, shown by a display in memory.
#include "gui/image_command_handlers.h"
#include "gui/conversion_dialogs.h"
#include "gui/patch_grid_dialog.h"

#include "patch_grid_answer.h"

#include <boost/lexical_cast.hpp>
#include <boost/make_shared.hpp>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <qxapi/IImageManager.h>
#include <qxapi/qxapi.h>

#include <test_support/memory_host.h>
#include <test_support/scratch_dir.h>
#include <vistaro_test/screenshot.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/image_window.h"
#include "core/xml_configuration.h"
#include "../core/real_store.h"

namespace {

using gui_test::AnswerPatchGrid;
using vistaro::PatchGridMeasurement;

// The text field the validators filled with `text`.
wxTextCtrl* FindText(wxWindow* parent, const wxString& text)
{
    for (wxWindow* child : parent->GetChildren()) {
        if (auto* field = dynamic_cast<wxTextCtrl*>(child); field && field->GetValue() == text)
            return field;
        if (wxTextCtrl* found = FindText(child, text))
            return found;
    }
    return nullptr;
}

template <typename Control>
std::vector<Control*> FindAll(wxWindow* parent)
{
    std::vector<Control*> found;
    for (wxWindow* child : parent->GetChildren()) {
        if (auto* control = dynamic_cast<Control*>(child))
            found.push_back(control);
        for (Control* inner : FindAll<Control>(child))
            found.push_back(inner);
    }
    return found;
}

TEST(PatchGridDialog, NumberFieldsReadLikeAtoiAndScanDirection)
{
    const struct {
        const char* typed;
        int read;
    } cases[] = {{"12x", 12}, {"abc", 0}, {"-1", -1}, {"  7", 7}};
    for (const auto& c : cases) {
        PatchGridMeasurement dialog(nullptr, "measure a grid of patches");
        dialog.m_columns = 4321;
        dialog.TransferDataToWindow();
        wxTextCtrl* columns = FindText(&dialog, "4321");
        ASSERT_NE(columns, nullptr);
        columns->ChangeValue(c.typed);
        ASSERT_TRUE(dialog.Validate());
        ASSERT_TRUE(dialog.TransferDataFromWindow());
        EXPECT_EQ(dialog.m_columns, c.read) << c.typed;
    }

    PatchGridMeasurement dialog(nullptr, "measure a grid of patches");
    // At least the given size, grown where the toolkit's fonts need more
    // room: the last control and the buttons stay inside.
    EXPECT_GE(dialog.GetSize().x, 538);
    EXPECT_GE(dialog.GetSize().y, 420);
    for (wxWindow* last : {dialog.FindWindow(wxID_OK), static_cast<wxWindow*>(FindAll<wxCheckBox>(&dialog).back())})
        EXPECT_LE(last->GetRect().GetBottom(), dialog.GetClientSize().y) << last->GetLabel();
    dialog.m_rowmajor = false;
    dialog.TransferDataToWindow();
    EXPECT_TRUE(dialog.m_columnMajorButton->GetValue()) << "a stored column-major order shows";
    dialog.m_rowmajor = true;
    dialog.TransferDataToWindow();
    dialog.m_columnMajorButton->SetValue(true);
    dialog.TransferDataFromWindow();
    EXPECT_FALSE(dialog.m_rowmajor);
}

TEST(ImageDialogs, InitialStates)
{
    vistaro::TransformMCDialog transform(nullptr, "transform multichannel");
    EXPECT_EQ(transform.m_measCondition->GetValue(), "M2");
    for (wxChoice* choice : {transform.m_spectral, transform.m_sRGB, transform.m_Lab, transform.m_monitorRGB}) {
        EXPECT_EQ(choice->GetStringSelection(), "no");
        EXPECT_EQ(choice->GetString(vistaro::TransformMCDialog::FloatingPoint), "floating point");
    }
    int shownRows = 0;
    for (wxChoice* choice : FindAll<wxChoice>(&transform))
        shownRows += choice->IsShown();
    EXPECT_EQ(shownRows, 3);
    EXPECT_FALSE(transform.m_monitorRGBLabel->IsShown());

    vistaro::ConvertDepthDialog convert(nullptr, "convert image depth");
    ASSERT_EQ(convert.m_depth->GetCount(), 7u);
    EXPECT_EQ(convert.m_depth->GetSelection(), 0);
    EXPECT_EQ(convert.m_depth->GetString(0), "8 bit/channel, unsigned");
    EXPECT_EQ(convert.m_depth->GetString(6), "floating point");
    EXPECT_GE(convert.m_depth->GetSize().x, 200);
    EXPECT_EQ(convert.m_copyMode->GetStringSelection(), "create copy");
}

TEST(ImageDialogs, Screenshot)
{
    vistaro::TransformMCDialog transform(nullptr, "transform multichannel");
    transform.Move(20, 20);
    transform.Show();
    vistaro::ConvertDepthDialog convert(nullptr, "convert image depth");
    convert.Move(20, 400);
    convert.Show();
    PatchGridMeasurement grid(nullptr, "measure a grid of patches");
    grid.m_outputfile = "/tmp/patches.txt";
    grid.TransferDataToWindow();
    grid.Move(500, 20);
    grid.Show();
    // Each dialog on screen: mostly its background, with the dark text of
    // its labels and fields.
    const auto painted = [](const wxImage& screen, wxWindow& dialog) {
        const wxRect area = wxRect(dialog.ClientToScreen(wxPoint(0, 0)), dialog.GetClientSize())
                                .Intersect(wxRect(screen.GetSize()));
        const wxColour background = dialog.GetBackgroundColour();
        int plain = 0;
        int dark = 0;
        for (int y = area.GetTop(); y <= area.GetBottom(); ++y)
            for (int x = area.GetLeft(); x <= area.GetRight(); ++x) {
                const int r = screen.GetRed(x, y), g = screen.GetGreen(x, y), b = screen.GetBlue(x, y);
                plain += std::abs(r - background.Red()) + std::abs(g - background.Green()) +
                             std::abs(b - background.Blue()) <= 12;
                dark += r < 110 && g < 110 && b < 110;
            }
        return !area.IsEmpty() && plain * 10 >= area.GetWidth() * area.GetHeight() * 3 && dark >= 100;
    };
    const vistaro_test::ProbedScreenshot shot =
        vistaro_test::WriteScreenshotShowing("image_command_dialogs", [&](const wxImage& screen) {
            return painted(screen, transform) && painted(screen, convert) && painted(screen, grid);
        });
    ASSERT_FALSE(shot.path.empty());
    EXPECT_TRUE(shot.shown) << "a dialog is blank on screen";
}

using fake_qxapi::RealStore;

// A white 8-bit RGB image of the store shown by a display in a memory
// window; the frame is the dialogs' parent.
class WhiteImageWindow final : public wxFrame, public vistaro::ImageWindow {
public:
    WhiteImageWindow(int width, int height)
        : wxFrame(nullptr, wxID_ANY, "image"),
          m_handle(fake_qxapi::NewStoreImage<unsigned char>(RealStore(), width, height, 3, org_rgb,
                                                            [](int, int, int) { return 255; })),
          m_display(boost::make_shared<raster_display_t>(RealStore().GetDescriptor(m_handle), 0)),
          host(width + 20, height + 20)
    {
        m_display->attach_to_window(&host);
        host.pump();
    }
    ~WhiteImageWindow() override
    {
        m_display->detach_from_window();
        m_display.reset();
        RealStore().RemoveImage(m_handle);
    }

    void SetImage(const raster_descriptor_t*, unsigned) override {}
    const raster_descriptor_t* GetDescriptor() override { return &RealStore().GetDescriptor(m_handle); }
    const raster_descriptor_t* GetDisplayDescriptor() override { return nullptr; }
    boost::shared_ptr<raster_display_t> GetDisplay() override { return m_display; }
    void OnDisplayEvent(const raster_display_t&, const raster_display_event_t&) override {}

private:
    unsigned m_handle;
    boost::shared_ptr<raster_display_t> m_display;

public:
    test_support::memory_host host;
};

std::vector<std::string> Lines(const std::filesystem::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool White(std::uint32_t pixel)
{
    return (pixel & 0xffffff) == 0xffffff;
}

bool Dark(std::uint32_t pixel)
{
    return (pixel & 0xff) < 64 && ((pixel >> 8) & 0xff) < 64 && ((pixel >> 16) & 0xff) < 64;
}

// A white image window and a configuration naming an output file.
struct PatchGridScene {
    WhiteImageWindow window;
    test_support::scratch_dir folder;
    std::filesystem::path path = folder.path() / "patches.txt";
    vistaro::CXMLConfiguration configuration;

    PatchGridScene(int width, int height) : window(width, height)
    {
        configuration.Set("patchgridmeasurement.m_outputfile", path.string());
    }
};

TEST(MeasurePatchesCommand, DrawsTheGridWritesTheLinesAndStoresTheFields)
{
    PatchGridScene scene(200, 100);
    auto& [window, folder, path, configuration] = scene;
    configuration.Set("patchgridmeasurement.m_columns", "4");

    // No selection: the frame is the whole image; 4 x "2x" = 8 patches of
    // 25 x 25 pixels, the first at (12, 12)-(37, 37), the fifth below it.
    wxTEST_DIALOG(vistaro::MeasurePatches(window, configuration),
                  AnswerPatchGrid(
                      &window,
                      [](PatchGridMeasurement& dialog) {
                          EXPECT_EQ(dialog.m_columns, 4) << "loaded from the configuration";
                          FindText(&dialog, "10")->ChangeValue("2x");
                      },
                      wxID_OK));
    EXPECT_EQ(Lines(path), std::vector<std::string>(8, "255\t255\t255"));
    EXPECT_EQ(configuration.Get("patchgridmeasurement.m_rows", ""), "2");
    EXPECT_EQ(configuration.Get("patchgridmeasurement.m_columns", ""), "4");
    EXPECT_EQ(configuration.Get("patchgridmeasurement.m_rowmajor", ""), "1");
    EXPECT_EQ(configuration.Get("patchgridmeasurement.m_outputfile", ""), path.string());

    window.host.invalidate();
    window.host.pump();
    EXPECT_TRUE(window.host.write_png(vistaro_test::ScreenshotPath("patch_grid_overlay")));
    int outline = 0;
    for (int y = 64; y < 86; ++y)
        outline += !White(window.host.pixel(12, y)) || !White(window.host.pixel(13, y));
    EXPECT_GT(outline, 15) << "the left side of patch 5 at (12, 62)-(37, 87)";
    int numberInk = 0;
    for (int y = 64; y < 86; ++y)
        for (int x = 14; x < 36; ++x)
            numberInk += Dark(window.host.pixel(x, y));
    EXPECT_GT(numberInk, 5) << "the number 5 at its centre";
    EXPECT_TRUE(White(window.host.pixel(5, 45))) << "outside every patch";
    EXPECT_TRUE(White(window.host.pixel(45, 70))) << "between patches";
}

TEST(MeasurePatchesCommand, CancelAndDamagedSettings)
{
    PatchGridScene scene(60, 60);
    auto& [window, folder, path, configuration] = scene;
    wxTEST_DIALOG(vistaro::MeasurePatches(window, configuration),
                  AnswerPatchGrid(
                      &window, [](PatchGridMeasurement& dialog) { FindText(&dialog, "10")->ChangeValue("3"); },
                      wxID_CANCEL));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(configuration.Get("patchgridmeasurement.m_rows", "unset"), "unset");

    // A stored value that does not convert fails before any dialog opens.
    configuration.Set("patchgridmeasurement.m_hull", "yes");
    EXPECT_THROW(vistaro::MeasurePatches(window, configuration), boost::bad_lexical_cast);
}

TEST(MeasurePatchesCommand, TooManyPatchesDrawAndWriteNothing)
{
    PatchGridScene scene(60, 60);
    auto& [window, folder, path, configuration] = scene;
    configuration.Set("patchgridmeasurement.m_columns", "2000");
    configuration.Set("patchgridmeasurement.m_rows", "1000");
    EXPECT_THROW(wxTEST_DIALOG(vistaro::MeasurePatches(window, configuration),
                               AnswerPatchGrid(&window, [](PatchGridMeasurement&) {}, wxID_OK)),
                 vistaro::VistaroException);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(configuration.Get("patchgridmeasurement.m_append", "unset"), "unset");
}

} // namespace
