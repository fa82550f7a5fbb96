// Image windows on the real library's store: opening, dropping, showing
// through display images, saving and closing.
#include "gui/image_window.h"

#include "image_windows.h"

#include <qxapi/IImageManager.h>
#include <qxapi/qxapi.h>
#include <qxapi/qxapi_colorimetry.h>

#include <test_support/image_file_fixture.h>
#include <test_support/scratch_dir.h>
#include <test_support/patchwork.h>
#include <vistaro_test/await.h>
#include <vistaro_test/colorimetry_fields.h>
#include <vistaro_test/recording_colorimetry.h>
#include <vistaro_test/screenshot.h>

#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/error_policy.h"
#include "core/exceptions.h"
#include "core/scanner_manager.h"
#include "core/view_manager.h"
#include "gui/colorimetry_dialog.h"
#include "gui/colorimetry_object.h"
#include "gui/colorimetry_panels.h"
#include "gui/conversion_dialogs.h"
#include "gui/display_host.h"
#include "gui/error_policy_box.h"
#include "gui/scanner_ui.h"

namespace {

using app_test::ColorimetryTracking;
using app_test::DisplayKeys;
using app_test::ExpectImageFileDialog;
using app_test::ImageWindows;
using app_test::Started;
using app_test::Store;
using vistaro_test::AwaitWithToolkit;
namespace fs = std::filesystem;

// Colours are packed as 0xRRGGBB, the same packing the later tests take apart with shifts: red is
// bits 16 to 23 (>> 16) and blue is the low byte (& 0xFF).
constexpr std::uint32_t Red = 0xFF0000;
constexpr std::uint32_t Blue = 0x0000FF;

// The error policy's box for a failed load or save: the library's reason,
// then the file.
class ExpectFileErrorBox : public wxExpectModalBase<wxMessageDialog, ExpectFileErrorBox> {
public:
    // The message must begin with `start` and end with `fileLine`. Under std::string rules an
    // empty string matches at its end, so passing "" for either end checks only the other.
    ExpectFileErrorBox(std::string start, std::string fileLine)
        : m_start(std::move(start)), m_end(std::move(fileLine))
    {
    }

protected:
    // wxTEST_DIALOG calls this when the expected wxMessageDialog is shown modally. The checks run
    // inside the hook, and the value returned becomes the dialog's result, as if the user pressed
    // OK.
    int OnInvoked(wxMessageDialog* box) const override
    {
        const std::string text = box->GetMessage().utf8_string();
        EXPECT_EQ(box->GetCaption(), "Imaging error");
        // rfind with position 0 can only find a match that begins at index 0. A result of 0 is
        // therefore a starts-with test, and any other result (including npos) fails it.
        EXPECT_EQ(text.rfind(m_start, 0), 0u) << text;
        // This is an ends-with test. The size check comes first so that the compare start
        // position, text.size() - m_end.size(), cannot underflow when the message is shorter than
        // the expected tail.
        EXPECT_TRUE(text.size() >= m_end.size() && text.compare(text.size() - m_end.size(), m_end.size(), m_end) == 0)
            << text;
        return wxID_OK;
    }

private:
    std::string m_start;
    std::string m_end;
};

TEST_F(ImageWindows, OpenImageShowsTheFileTitledWithItsNameAndItsMenuFollowsTheMainMenusIds)
{
    InProgram([&] {
        // The menu id counter is read before the window exists. The window's items can then be
        // checked to take the next block of ids after whatever the main menus used.
        const int firstId = program_->App().MenuIdCounter().Counter();
        vistaro::CImageWindow* window = Open(HalvesTiff("halves.tif"));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->GetTitle(), "halves.tif");
        EXPECT_EQ(window->GetPosition(), wxPoint(0, 0));
        ASSERT_NE(window->GetDescriptor(), nullptr);
        // The image is 64 pixels wide. At zoom 1, screen x 10 and x 40 fall on image pixels 10 and
        // 40, which show red and blue.
        EXPECT_EQ(window->GetDescriptor()->size.x, 64);
        // A plain RGB TIFF is shown directly, so no separate display image is built and the
        // display descriptor stays null.
        EXPECT_EQ(window->GetDisplayDescriptor(), nullptr);

        // Zoom 1 at the top left (below the information box).
        EXPECT_EQ(Pixel(*window, 10, 40), Red);
        EXPECT_EQ(Pixel(*window, 40, 40), Blue);
        // At zoom 1, screen x 80 lies past the image's last column (63), so whatever is drawn
        // there is not the image's blue.
        EXPECT_NE(Pixel(*window, 80, 40), Blue);
        // Ctrl+2 zooms to 2: four screen pixels per image pixel.
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = '2';
        key.m_controlDown = true;
        // The key goes to the display host rather than the frame, because the host's handler turns
        // Ctrl+2 into the zoom.
        window->Host()->HandleWindowEvent(key);
        double zoom = 0;
        window->GetDisplay()->get_zoom(zoom);
        EXPECT_DOUBLE_EQ(zoom, 2.0);
        // At zoom 2 each screen coordinate maps to half of it in the image. Screen x 40 reads
        // image x 20 (red) and screen x 80 reads image x 40 (blue).
        EXPECT_EQ(Pixel(*window, 40, 40), Red);
        EXPECT_EQ(Pixel(*window, 80, 80), Blue);

        const vistaro::ItemMap& items = window->Items();
        // The item map is read from its smallest key (begin) and largest key (rbegin). With a size
        // of 18, keys firstId and firstId + 17 show the window took one run of 18 ids.
        ASSERT_EQ(items.size(), 18u);
        EXPECT_EQ(items.begin()->first, firstId);
        EXPECT_EQ(items.rbegin()->first, firstId + 17);
        // Update-UI handlers are run explicitly so that IsEnabled reports the state the command
        // handlers decide, not the menu's initial enabled state.
        window->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        EXPECT_TRUE(window->GetMenuBar()->IsEnabled(vistaro::GetCommandId(items, "saveimage")));
        EXPECT_FALSE(window->GetMenuBar()->IsEnabled(vistaro::GetCommandId(items, "createdemap")));
        // WriteScreenshot returns the written path; an empty path means no screenshot was written.
        EXPECT_FALSE(vistaro_test::WriteScreenshot("image_window_rgb").empty());
    });
}

TEST_F(ImageWindows, DroppedFilesOpenInTheOrderOfTheDrop)
{
    InProgram([&] {
        auto* files = new wxString[3]; // the event owns them
        for (int i = 0; i < 3; ++i)
            files[i] = HalvesTiff("drop" + std::to_string(2 - i) + ".tif").string();
        wxDropFilesEvent drop(wxEVT_DROP_FILES, 3, files);
        // The drop goes to the main frame, which owns the drop target for image files.
        program_->Frame().HandleWindowEvent(drop);
        // They open once the drop has been handled.
        AwaitWithToolkit([] { return vistaro::ImageWindows().size() == 3; });
        const std::vector<vistaro::CImageWindow*> windows = vistaro::ImageWindows();
        ASSERT_EQ(windows.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(windows[i]->GetTitle(), "drop" + std::to_string(2 - i) + ".tif");
    });
}

TEST_F(ImageWindows, ClosingRemovesTheImageAndSaveImageWritesAFileThatLoadsAgain)
{
    InProgram([&] {
        // A wxWeakRef turns null when the window is destroyed. This lets the test see destruction
        // after the close without holding a dangling pointer.
        wxWeakRef<vistaro::CImageWindow> window = Open(HalvesTiff("halves.tif"));
        ASSERT_TRUE(window);
        // The store handle is taken while the window still lives, so the image's removal from the
        // store can be checked after the window is gone.
        const unsigned handle = Store().HandleFromDescriptor(window->GetDescriptor());
        ASSERT_TRUE(Listed(handle));

        const fs::path saved = program_->Folder() / "saved.tif";
        const int save = vistaro::GetCommandId(window->Items(), "saveimage");
        wxCommandEvent command(wxEVT_MENU, save);
        // wxTEST_DIALOG runs the menu command and answers the file dialog it opens with the given
        // path. The save happens before the macro returns.
        wxTEST_DIALOG(window->HandleWindowEvent(command), ExpectImageFileDialog(saved.string(), true));
        ASSERT_TRUE(fs::exists(saved));
        vistaro::CImageWindow* again = Open(saved);
        ASSERT_NE(again, nullptr);
        // The saved file, opened again, shows blue at the same spot as the original at zoom 1, so
        // the pixels survived the write and the reload.
        EXPECT_EQ(Pixel(*again, 40, 40), Blue);

        // The standard close id closes the window.
        wxCommandEvent close(wxEVT_MENU, wxID_CLOSE);
        window->HandleWindowEvent(close);
        // wxWidgets destroys closed top-level windows during idle processing. The weak reference
        // and the store listing change only after this call.
        wxTheApp->ProcessIdle();
        EXPECT_FALSE(window);
        EXPECT_FALSE(Listed(handle));
    });
}

TEST_F(ImageWindows, APathTypedOutsideTheShownFolderIsTheFileOpenedAndSaved)
{
    InProgram([&] {
        fs::create_directories(program_->Folder() / "typed" / "deeper");
        const fs::path typed = program_->Folder() / "typed" / "deeper" / "halves.tif";
        // Moving the fixture file into the nested folder leaves that path as the only copy. Only
        // an open of the typed path can succeed.
        fs::rename(HalvesTiff("halves.tif"), typed);
        vistaro::CImageWindow* window = Open(typed);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->GetTitle(), "halves.tif");

        const fs::path saved = program_->Folder() / "typed" / "deeper" / "saved.tif";
        wxCommandEvent command(wxEVT_MENU, vistaro::GetCommandId(window->Items(), "saveimage"));
        wxTEST_DIALOG(window->HandleWindowEvent(command), ExpectImageFileDialog(saved.string(), true));
        EXPECT_TRUE(fs::exists(saved));
        // The saved file must land at the typed path, not in the folder the dialog happened to
        // show.
        EXPECT_FALSE(fs::exists(program_->Folder() / "saved.tif")) << "the folder on show";
        // The protocol records the full typed path, followed by a newline, as the save's
        // destination.
        EXPECT_NE(program_->ProtocolText().find("image saved to " + saved.string() + "\n"), std::string::npos);
    });
}

TEST_F(ImageWindows, ANameWithoutExtensionTakesTheFiltersBeforeTheOverwriteQuestion)
{
    InProgram([&] {
        vistaro::CImageWindow* window = Open(HalvesTiff("halves.tif"));
        ASSERT_NE(window, nullptr);
        const int save = vistaro::GetCommandId(window->Items(), "saveimage");
        const fs::path typed = program_->Folder() / "out";
        // The save filter appends its extension in upper case. The overwrite question must name
        // this completed path, out.TIF, not the bare name typed.
        const fs::path written = program_->Folder() / "out.TIF";
        // The temporary stream writes the marker text and closes at the end of the statement, so
        // the file exists before the save command runs.
        std::ofstream(written) << "previous";
        // Each call builds the expected overwrite box for the completed name; only the answer
        // given differs.
        const auto question = [&written](int answer) {
            return vistaro_test::ExpectBox("File already exists!",
                                       "The file " + written.string() + " already exists.\nDo you want to replace it?",
                                       wxYES_NO | wxICON_QUESTION, answer, false);
        };

        wxCommandEvent command(wxEVT_MENU, save);
        wxTEST_DIALOG(window->HandleWindowEvent(command), ExpectImageFileDialog(typed.string(), true),
                      question(wxID_NO));
        // Answering No leaves the earlier content in place. Nothing is written under either the
        // bare or the completed name.
        EXPECT_EQ(test_support::read_file(written), "previous");
        EXPECT_FALSE(fs::exists(typed));
        EXPECT_NE(program_->ProtocolText().find("image not saved: " + written.string() + " kept\n"), std::string::npos);

        // The same command again, now answered Yes: the TIF file is replaced with the image, which
        // the reopen below confirms.
        wxTEST_DIALOG(window->HandleWindowEvent(command), ExpectImageFileDialog(typed.string(), true),
                      question(wxID_YES));
        vistaro::CImageWindow* again = Open(written);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(Pixel(*again, 40, 40), Blue);
        EXPECT_FALSE(fs::exists(typed));

        // The FITS filter gives ".FITS"; no file there, no question.
        wxTEST_DIALOG(window->HandleWindowEvent(command),
                      ExpectImageFileDialog((program_->Folder() / "fits").string(), true, 1));
        EXPECT_TRUE(fs::exists(program_->Folder() / "fits.FITS"));
        // Only the chosen filter's extension is appended; the TIF extension is not added after it.
        EXPECT_FALSE(fs::exists(program_->Folder() / "fits.FITS.TIF"));

        // A folder under the name written is called a folder, not a file to
        // replace; nothing is saved.
        const fs::path folder = program_->Folder() / "dir.TIF";
        // A directory named like the completed file occupies the name the save would write.
        fs::create_directory(folder);
        wxTEST_DIALOG(window->HandleWindowEvent(command),
                      ExpectImageFileDialog((program_->Folder() / "dir").string(), true),
                      vistaro_test::ExpectBox(
                          "Image not saved", folder.string() + " is a folder: the image cannot be saved under this name.",
                          wxOK | wxICON_WARNING, wxID_OK, false));
        // The folder stays empty, so the refused save wrote nothing into it either.
        EXPECT_TRUE(fs::is_empty(folder));
        EXPECT_NE(program_->ProtocolText().find("image not saved: " + folder.string() + " is a folder\n"),
                  std::string::npos);
    });
}

TEST_F(ImageWindows, TheBoxOfAFailedLoadOrSaveNamesTheFile)
{
    InProgram([&] {
        const fs::path picture = program_->Folder() / "picture.png";
        // The file has a PNG extension but text content, so loading it fails and the error box
        // must name it.
        std::ofstream(picture) << "not an image";
        auto* files = new wxString[1]; // the event owns them
        files[0] = picture.string();
        wxDropFilesEvent drop(wxEVT_DROP_FILES, 1, files);
        // The file opens once the drop has been handled.
        wxTEST_DIALOG(
            {
                program_->Frame().HandleWindowEvent(drop);
                wxTheApp->ProcessPendingEvents();
            },
            ExpectFileErrorBox("Unknown image format! File extension must match.",
                               "\n\nfile not loaded: " + picture.string()));
        // A failed load leaves no image window behind.
        EXPECT_TRUE(vistaro::ImageWindows().empty());

        vistaro::CImageWindow* window = Open(HalvesTiff("halves.tif"));
        ASSERT_NE(window, nullptr);
        // The parent folder "missing" is never created, so the library's save cannot write this
        // path and throws.
        const fs::path unwritable = program_->Folder() / "missing" / "saved.tif";
        const unsigned handle = Store().HandleFromDescriptor(window->GetDescriptor());
        std::exception_ptr error;
        try {
            // SaveImage is called directly rather than through the menu, so the test can capture
            // the exception and pass the same one to the error policy box.
            vistaro::GetViewManager().SaveImage(handle, unwritable.string().c_str());
        } catch (...) {
            error = std::current_exception();
        }
        ASSERT_TRUE(error);
        // The box gives the reason without the library's origin line.
        const std::string library = vistaro::ClassifyException(error).text;
        // The library's message ends with this origin line. The box must show the message without
        // it, and the protocol must keep it.
        const std::string origin = "\n(src\\imgio:CImageManager::SaveImage)";
        ASSERT_EQ(library.substr(library.size() - origin.size()), origin);
        wxTEST_DIALOG(vistaro::ShowErrorPolicyBox(error),
                      ExpectFileErrorBox(library.substr(0, library.size() - origin.size()) + "\n\nfile not saved: " +
                                             unwritable.string(),
                                         ""));
        // Unlike the box, the protocol line keeps the library's full text, origin line included.
        EXPECT_NE(program_->ProtocolText().find("image not saved to " + unwritable.string() + ": " + library + "\n"),
                  std::string::npos);
    });
}

// A file whose image the memory cannot hold (this binary refuses requests
// above boundary_test::AllocationCeiling): the box and the protocol give the
// size it needs, and the program goes on.
TEST_F(ImageWindows, AnImageTheMemoryCannotHoldIsNamedWithItsSize)
{
    InProgram([&] {
        // 30000 x 30000 x 12 samples of 32 bits in a Zstandard strip of 2 MB.
        const fs::path large = program_->Folder() / "large.tif";
        // Only the TIFF header is written, so the file stays small while describing a huge image.
        // The size needed is 30000 x 30000 pixels x 12 samples x 4 bytes = 43,200,000,000 bytes,
        // shown as 43.2 GB.
        test_support::write_tiff_header_only(large, 30000, 30000, 12, 32, COMPRESSION_ZSTD, 2000000);
        const std::string reason = "not enough memory: the image needs 43.2 GB";
        // The open command goes through its own file dialog, answered with the large file's path.
        // The memory refusal is then expected as an imaging error box.
        wxTEST_DIALOG(program_->Dispatch("openimage"), ExpectImageFileDialog(large.string(), false),
                      vistaro_test::ExpectBox("Imaging error", reason + "\n\nfile not loaded: " + large.string(),
                                              wxOK | wxICON_ERROR, wxID_OK));
        EXPECT_TRUE(vistaro::ImageWindows().empty());
        EXPECT_NE(program_->ProtocolText().find("image not loaded from " + large.string() + ": " + reason + "\n"),
                  std::string::npos)
            << program_->ProtocolText();
        // A normal open after the refusal must still succeed.
        EXPECT_NE(Open(HalvesTiff("halves.tif")), nullptr) << "the program goes on";
    });
}

TEST_F(ImageWindows, LabAndSpectralImagesShowThroughDisplayImagesThatGoWithTheWindow)
{
    InProgram([&] {
        struct Case {
            const char* title;
            test_support::test_raster raster;
            std::uint32_t displayOrg;
        };
        // An L*a*b* image is expected to get an RGB display image. A spectral image is expected to
        // get one with org_rgb_spectral.
        Case cases[] = {{"lab", test_support::lab16_patchwork(40), org_rgb},
                        {"spectral", test_support::spectral_patchwork(40), org_rgb_spectral}};
        std::vector<wxWeakRef<vistaro::CImageWindow>> windows;
        std::vector<unsigned> images;
        std::vector<unsigned> displayImages;
        for (Case& c : cases) {
            const unsigned image = StoreImage(c.raster);
            vistaro::CImageWindow* window = Show(image, c.title);
            ASSERT_EQ(window->GetTitle(), c.title);
            // The window points at the store's own descriptor for the image, compared by address.
            EXPECT_EQ(window->GetDescriptor(), &Store().GetDescriptor(image));
            const raster_descriptor_t* display = window->GetDisplayDescriptor();
            ASSERT_NE(display, nullptr) << c.title;
            EXPECT_EQ(display->channel_org, c.displayOrg);
            // The red patch at the top left shows red, the blue one blue.
            const std::uint32_t red = Pixel(*window, 20, 32);
            // The display image comes from a colour conversion, so the channels are checked
            // against loose thresholds rather than exact values: red above 200, green below 80.
            EXPECT_GT(red >> 16, 200u) << c.title;
            EXPECT_LT((red >> 8) & 0xFF, 80u) << c.title;
            const std::uint32_t blue = Pixel(*window, 100, 32);
            EXPECT_GT(blue & 0xFF, 200u) << c.title;
            EXPECT_LT(blue >> 16, 80u) << c.title;
            EXPECT_FALSE(vistaro_test::WriteScreenshot(std::string("image_window_") + c.title).empty());
            windows.emplace_back(window);
            images.push_back(image);
            // The display image's store handle is recorded while the window lives, so its removal
            // can be checked after closing.
            displayImages.push_back(Store().HandleFromDescriptor(display));
        }
        for (std::size_t i = 0; i < windows.size(); ++i) {
            // Close(true) forces the close, so an unsaved image cannot veto it with a question.
            windows[i]->Close(true);
            wxTheApp->ProcessIdle();
            EXPECT_FALSE(windows[i]);
            EXPECT_FALSE(Listed(images[i]));
            // Closing the window removes both the image and the display image made for it from the
            // store.
            EXPECT_FALSE(Listed(displayImages[i]));
        }
    });
}

TEST_F(ImageWindows, TheDemoImagesOpenOneByOneEachInItsKind)
{
    InProgram([&] {
        struct Case {
            const char* file;
            int channels;
            bool displayImage;
        };
        // Each demo file states its expected channel count and whether it needs a display image:
        // spectral and L*a*b* do, RGB and 12-channel do not.
        for (const Case& c : {Case{"patchwork_rgb.tif", 3, false}, Case{"patchwork_12_channels.tif", 12, false},
                              Case{"patchwork_spectral.tif", 36, true}, Case{"patchwork_lab.tif", 3, true}}) {
            vistaro::CImageWindow* window = Open(fs::path(VISTARO_DEMO_ROOT) / "images" / c.file);
            ASSERT_NE(window, nullptr) << c.file;
            EXPECT_EQ(window->GetTitle(), c.file);
            EXPECT_EQ(window->GetDescriptor()->channels, c.channels) << c.file;
            EXPECT_EQ(window->GetDisplayDescriptor() != nullptr, c.displayImage) << c.file;
        }
        // The last window opened holds the L*a*b* demo file. channel_org is unsigned, so org_lab
        // is cast for the comparison.
        EXPECT_EQ(vistaro::ImageWindows().back()->GetDescriptor()->channel_org, static_cast<std::uint32_t>(org_lab));
    });
}

TEST_F(ImageWindows, ADisplayImageRebuiltAfterItsImageWasReplacedShowsTheNewImage)
{
    InProgram([&] {
        const unsigned image = StoreImage(test_support::lab16_patchwork(40));
        vistaro::CImageWindow* window = Show(image, "lab");
        const unsigned firstDisplay = Store().HandleFromDescriptor(window->GetDisplayDescriptor());
        // Cropped in place: the old pixels and descriptor are gone.
        Store().CropInPlace(image, 40, 40, 119, 119);
        // RefreshHandle makes the window take up the replaced descriptor and rebuild its display
        // image. The old display image leaves the store.
        vistaro::GetViewManager().RefreshHandle(image);
        EXPECT_FALSE(Listed(firstDisplay));
        // After the crop the window points at the store's current descriptor, not the one that was
        // replaced.
        EXPECT_EQ(window->GetDescriptor(), &Store().GetDescriptor(image));
        EXPECT_EQ(window->GetDisplayDescriptor()->size.x, 80);
        // The magenta patch is now at the top left.
        const std::uint32_t magenta = Pixel(*window, 20, 32);
        EXPECT_GT(magenta >> 16, 200u);
        EXPECT_GT(magenta & 0xFF, 200u);
        EXPECT_LT((magenta >> 8) & 0xFF, 80u);
    });
}

TEST_F(ImageWindows, AnImageWithoutADisplayImageStaysInItsWindowAndGoesWithIt)
{
    InProgram([&] {
        // L*a*b* in two channels: no display image can be made of it.
        test_support::test_raster raster(8, 8, 2, 16, test_support::layout::interleaved, encoding_signed);
        raster.desc.channel_org = org_lab;
        const unsigned image = StoreImage(raster);
        // NewImageWindow returns the key that ShowImage uses to target this window. The new window
        // is the last in the list.
        const std::string key = vistaro::GetViewManager().NewImageWindow("bad");
        wxWeakRef<vistaro::CImageWindow> window = vistaro::ImageWindows().back();
        vistaro::GetViewManager().ShowImage(image, key, 0);
        // The failed conversion leaves the host without a client and the window without a display.
        // The window still holds the image's descriptor.
        EXPECT_EQ(window->Host()->client(), nullptr);
        EXPECT_FALSE(window->GetDisplay());
        EXPECT_EQ(window->GetDescriptor(), &Store().GetDescriptor(image));
        // The conversion failure is written to the protocol as a background exception; no box is
        // expected here.
        EXPECT_NE(program_->ProtocolText().find("Exception in background process: unsupported L*a*b* sample format"),
                  std::string::npos);
        window->Close(true);
        wxTheApp->ProcessIdle();
        EXPECT_FALSE(window);
        // Even without a display, closing the window releases the image from the store.
        EXPECT_FALSE(Listed(image)) << "the image went with its view";
    });
}

TEST_F(ImageWindows, MouseMovesReachTheColorimetryAndDisplayErrorsTheErrorPolicy)
{
    InProgram([&] {
        const unsigned image = StoreImage(test_support::lab16_patchwork(40));
        vistaro::CImageWindow* window = Show(image, "lab");
        vistaro_test::RecordingColorimetry colorimetry;
        colorimetry.picker = 1;
        // The recording object replaces the active colorimetry only for this move. It is reset to
        // null before the object leaves scope.
        vistaro::SetColorimetry(&colorimetry);
        Pixel(*window, 0, 0);
        wxMouseEvent move(wxEVT_MOTION);
        move.m_x = 20;
        move.m_y = 32;
        window->Host()->HandleWindowEvent(move);
        vistaro::SetColorimetry(nullptr);
        // One pointer move over the red patch delivers three L*a*b* values to the colorimetry.
        ASSERT_EQ(colorimetry.lab.size(), 3u);
        // The red patch, as stored (L* x 655.36, a* and b* x 256).
        EXPECT_NEAR(colorimetry.lab[0], 54.29, 0.01);
        EXPECT_NEAR(colorimetry.lab[1], 80.81, 0.01);
        EXPECT_NEAR(colorimetry.lab[2], 69.89, 0.01);
        EXPECT_EQ(colorimetry.mode, 0);

        // What a display callback raises reaches the box after the event.
        window->GetDisplay()->event_handler() = [](const raster_display_t&, const raster_display_event_t&) {
            throw vistaro::VistaroException("display trouble", false);
        };
        window->Host()->HandleWindowEvent(move);
        // The exception is not shown during the move itself. It reaches the error box once pending
        // events are processed.
        wxTEST_DIALOG(wxTheApp->ProcessPendingEvents(),
                      vistaro_test::ExpectBox("Error", "display trouble", wxOK | wxICON_ERROR, wxID_OK));
        // After the error box is answered, the image window is still shown.
        EXPECT_TRUE(window->IsShown());
    });
}

} // namespace

namespace {

TEST_F(ColorimetryTracking, PointerEventsOverSpectralAndLabImagesFillTheColorimetryWindow)
{
    InProgram([&] {
        // The program's global colorimetry object owns a dialog and is the active colorimetry
        // before any pointer event.
        ASSERT_NE(vistaro::g_colorimetry.Dialog(), nullptr);
        EXPECT_EQ(vistaro::GetColorimetry(), &vistaro::g_colorimetry);
        const test_support::test_raster spectral = test_support::spectral_patchwork(40);
        vistaro::CImageWindow* window = Show(StoreImage(spectral), "spectral");
        Pixel(*window, 0, 0);

        // Over the green patch (the second of the top row): the picker's 20
        // pixels around the pointer stay inside it.
        const PixelColour colour = ColourAt(spectral, 60, 10);
        const std::vector<float>& green = colour.spectrum;
        const double* xyz = colour.xyz;
        const float L = colour.L, a = colour.a, b = colour.b;
        // The chromaticity coordinates divide by X + Y + Z: x = X / sum and y = Y / sum.
        const double sum = xyz[0] + xyz[1] + xyz[2];
        Mouse(*window, wxEVT_MOTION, 60, 15);
        const std::vector<float>& strip = Tool().m_spectrum->Spectrum();
        ASSERT_EQ(strip.size(), 36u);
        for (int c = 0; c < 36; ++c)
            EXPECT_NEAR(strip[c], green[c], 1e-3) << c;
        // The fields are compared with FormatValue's output, so the test follows the tool's own
        // number formatting.
        EXPECT_EQ(Text(Tool().m_x), vistaro::FormatValue(xyz[0] / sum));
        EXPECT_EQ(Text(Tool().m_Y), vistaro::FormatValue(xyz[1]));
        EXPECT_EQ(Text(Tool().m_L), vistaro::FormatValue(L));
        EXPECT_NEAR(Tool().m_chromaticity->Point().y, xyz[1] / sum, 1e-6);
        EXPECT_GT(Tool().m_chromaticity->Point().y, 0.45) << "green";
        // No reference is set before the first click, so the reference L* field is empty.
        EXPECT_EQ(Text(Tool().m_referenceL), "");

        // A click takes the colour as the reference and collects it.
        Mouse(*window, wxEVT_LEFT_DOWN, 60, 15);
        Mouse(*window, wxEVT_LEFT_UP, 60, 15);
        EXPECT_EQ(Text(Tool().m_referenceL), vistaro::FormatValue(L));
        EXPECT_EQ(Text(Tool().m_referenceB), vistaro::FormatValue(b));
        // The click adds exactly one entry to the colorimetry history.
        EXPECT_EQ(vistaro::g_colorimetry.History().size(), 1u);

        // Over an L*a*b* image L*a*b* and delta E change; what needs a
        // spectrum shows "–", no value of the spectral image.
        vistaro::CImageWindow* labWindow = Show(StoreImage(test_support::lab16_patchwork(40)), "lab");
        Pixel(*labWindow, 0, 0);
        // In the Fields() snapshot, indices 9 to 11 hold the shown L*a*b* and index 15 the delta
        // E, as the checks below read them. Indices 12 to 14 must keep their values.
        const std::vector<std::string> before = Fields();
        Mouse(*labWindow, wxEVT_MOTION, 100, 15);
        const std::vector<std::string> after = Fields();
        // Patchwork colour 2 is the blue patch, which the pointer at x 100 lies on.
        const auto& blue = test_support::patchwork_colours()[2].lab;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(std::stod(after[9 + i]), blue[i], 0.01) << i;
        const double reference[3] = {L, a, b};
        const double shown[3] = {std::stod(after[9]), std::stod(after[10]), std::stod(after[11])};
        // Delta E is recomputed between the clicked reference and the L*a*b* shown. The field must
        // agree with it to 0.01.
        EXPECT_NEAR(std::stod(after[15]), QVEX_DeltaE(0, nullptr, reference, shown, nullptr), 0.01);
        for (int i : {12, 13, 14})
            EXPECT_EQ(after[i], before[i]) << i;
        for (const wxStaticText* field : SpectralFields())
            EXPECT_EQ(Text(field), "–");
        // Moving over the L*a*b* image adds nothing to the history; only the earlier click did.
        EXPECT_EQ(vistaro::g_colorimetry.History().size(), 1u);
        // No window manager keeps it on top here.
        Tool().Raise();
        EXPECT_FALSE(vistaro_test::WriteScreenshot("colorimetry_tracking").empty());

        // With "track spectrum" off the windows feed nothing.
        Tool().m_trackSpectrum->SetValue(false);
        Mouse(*window, wxEVT_MOTION, 20, 15);
        // With tracking off, a move over the spectral window leaves every field as it was over the
        // L*a*b* image.
        EXPECT_EQ(Fields(), after);
    });
}

// Beside the image (in the checkerboard) the picker measures only what lies
// on the image: nothing at all when its square misses it, and every value
// shows "–".
TEST_F(ColorimetryTracking, BesideTheImageOnlyThePixelsOnItAreMeasuredAndPicked)
{
    InProgram([&] {
        const test_support::test_raster spectral = test_support::spectral_patchwork(40);
        vistaro::CImageWindow* window = Show(StoreImage(spectral), "spectral");
        Pixel(*window, 0, 0);
        const fs::path picks = program_->Folder() / "picks.txt";
        // Setting a protocol file and row id 1 lets the test see whether a pick writes a line and
        // advances the row.
        Tool().m_protocolFile->SetValue(picks.string());
        Tool().m_rowId->SetValue("1");
        const std::vector<std::string> before = Fields();

        // The 120 x 120 image ends at x 119; the picker's 20 pixels around
        // (300, 60) lie wholly right of it.
        ASSERT_EQ(Tool().m_size->GetValue(), 20);
        Mouse(*window, wxEVT_MOTION, 300, 60);
        Mouse(*window, wxEVT_LEFT_DOWN, 300, 60);
        Mouse(*window, wxEVT_LEFT_UP, 300, 60);
        const std::vector<std::string> beside = Fields();
        for (int i : {12, 13, 14})
            EXPECT_EQ(beside[i], before[i]) << "no reference";
        EXPECT_EQ(Text(Tool().m_L), "–");
        EXPECT_EQ(vistaro::g_colorimetry.History().size(), 0u);
        // A pick that measured nothing creates no protocol file and leaves the row id at 1.
        EXPECT_FALSE(fs::exists(picks));
        EXPECT_EQ(Tool().m_rowId->GetValue(), "1");

        // Over the right edge: the square's part on the image lies in the
        // middle patch of the right column.
        const PixelColour colour = ColourAt(spectral, 110, 60);
        const std::vector<float>& edge = colour.spectrum;
        const float L = colour.L;
        // At x 125 the square reaches back onto the image's last columns. Those columns lie in the
        // patch that ColourAt read at (110, 60).
        Mouse(*window, wxEVT_MOTION, 125, 60);
        const std::vector<float>& strip = Tool().m_spectrum->Spectrum();
        ASSERT_EQ(strip.size(), 36u);
        for (int c = 0; c < 36; ++c)
            EXPECT_NEAR(strip[c], edge[c], 1e-3) << c;
        EXPECT_EQ(Text(Tool().m_L), vistaro::FormatValue(L));
        Mouse(*window, wxEVT_LEFT_DOWN, 125, 60);
        Mouse(*window, wxEVT_LEFT_UP, 125, 60);
        EXPECT_EQ(Text(Tool().m_referenceL), vistaro::FormatValue(L));
        EXPECT_EQ(vistaro::g_colorimetry.History().size(), 1u);
        std::ifstream lines(picks);
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        // The one protocol line has 38 tabs, so it holds 39 tab-separated fields.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 38);
        EXPECT_FALSE(std::getline(lines, line)) << "one line";
        // The written pick advances the row id from 1 to 2.
        EXPECT_EQ(Tool().m_rowId->GetValue(), "2");

        Tool().Raise();
        const auto shot = vistaro_test::WriteScreenshotShowing(
            "colorimetry_beside_image", [](const wxImage& screen) { return vistaro_test::ShowsPainted(screen, Tool()); });
        EXPECT_TRUE(shot.shown) << shot.path;
        // The protocol file setting is cleared, so the tool no longer points at this test's
        // scratch file.
        Tool().m_protocolFile->SetValue("");
    });
}

} // namespace

namespace {

// The demo tree as the program meets it: its references correct the demo
// scanner's scans, and its images and their results lie on the library's
// scales (a band of 255 is reflectance 1).
class DemoTree : public ColorimetryTracking {
protected:
    // The L* the colorimetry window shows with the pointer at (x, y).
    static double LightnessAt(vistaro::CImageWindow& window, int x, int y)
    {
        // A pixel is read first, as in the other pointer tests, before the motion event goes to
        // the window.
        Pixel(window, 0, 0);
        Mouse(window, wxEVT_MOTION, x, y);
        // std::stod throws if the field holds no number, such as "–". A pointer off the image
        // therefore fails the calling test.
        return std::stod(Text(Tool().m_L));
    }
};

TEST_F(DemoTree, ScansAreCorrectedWithTheTreesReferencesSoAWhiteSampleReadsWhite)
{
    InProgram([&] {
        // A dynamic_cast on a reference throws std::bad_cast if the scanner manager is of another
        // type. The settings below are only reachable on CScannerManager.
        auto& scanner = dynamic_cast<vistaro::CScannerManager&>(*vistaro::GetScannerManager());
        // Spectral output makes the scan come up as one window titled "image - spectral".
        scanner.Settings().m_output_spectral = 1;
        program_->Dispatch("scan_now");
        const std::vector<vistaro::CImageWindow*> windows = vistaro::ImageWindows();
        ASSERT_EQ(windows.size(), 1u);
        ASSERT_EQ(windows[0]->GetTitle(), "image - spectral");
        // The sample of reflectance 0.95 lies at the segments' left edge, where
        // the illumination falls off most; the paper (0.8) in the middle.
        EXPECT_GT(LightnessAt(*windows[0], 23, 330), 90.0);
        EXPECT_GT(LightnessAt(*windows[0], 320, 390), 85.0);
        Tool().Raise();
        EXPECT_FALSE(vistaro_test::WriteScreenshot("demo_scan_colorimetry").empty());

        // The protocol is read after the library's own lines and searched for each refusal the
        // reference correction could log.
        const std::string protocol = program_->ProtocolAfterLibraryLines();
        for (const char* refusal : {"error creating default white reference", "couldn't open file",
                                    "shading correction: size mismatch", "black reference narrower",
                                    "number of channels mismatch"})
            EXPECT_EQ(protocol.find(refusal), std::string::npos) << refusal << "\n" << protocol;
    });
}

TEST_F(DemoTree, TheTwelveChannelImageShowsAndItsSpectraReadWhiteOnTheWhitePatch)
{
    InProgram([&] {
        vistaro::GetViewManager().OpenImage(
            (fs::path(VISTARO_DEMO_ROOT) / "images" / "patchwork_12_channels.tif").c_str(), true);
        ASSERT_EQ(vistaro::ImageWindows().size(), 1u);
        vistaro::CImageWindow& twelve = *vistaro::ImageWindows()[0];
        // The white patch is the first of the third row (48 pixels a patch);
        // the window shows channel 0 as grey.
        EXPECT_GT(Pixel(twelve, 24, 120) & 0xFF, 200u);

        // Spectra by the library's multichannel transformation, as the image
        // command runs it.
        const unsigned job = QVEX_CreateJobDescriptor();
        const int request = QVEX_JobDescriptorAddRequest(job, RequestSpectral, 0, 0, 100000000, 100000000);
        // The configuration call must return 0 before the transformation runs.
        ASSERT_EQ(QVEX_SetConfigurationString("meascondition", "M2"), 0);
        QVEX_TransformMultichannel(Store().HandleFromDescriptor(twelve.GetDescriptor()), job);
        // The job's result for the spectral request is a store handle, shown in its own window so
        // the colorimetry can read it.
        vistaro::CImageWindow* spectral = Show(QVEX_JobDescriptorGetResult(job, request), "spectral");
        EXPECT_GT(LightnessAt(*spectral, 24, 120), 90.0);
        // The same row at x 120 falls on the black patch, whose L* stays below 5.
        EXPECT_LT(LightnessAt(*spectral, 120, 120), 5.0) << "the black patch";
    });
}

} // namespace

namespace {

// "save changes?" over `parent`, naming the unsaved images; answered with
// `answer`.
class ExpectSaveChanges : public wxExpectModalBase<wxMessageDialog, ExpectSaveChanges> {
public:
    ExpectSaveChanges(std::vector<std::string> titles, wxWindow* parent, int answer)
        : m_titles(std::move(titles)), m_parent(parent), m_answer(answer)
    {
    }

protected:
    int OnInvoked(wxMessageDialog* box) const override
    {
        EXPECT_EQ(box->GetMessage(), "save changes?");
        EXPECT_EQ(box->GetCaption(), "Vistaro");
        // Only the button and icon bits of the style are compared, so other style flags cannot
        // fail the check.
        EXPECT_EQ(box->GetMessageDialogStyle() & (wxYES_NO | wxCANCEL | wxICON_MASK),
                  wxYES_NO | wxCANCEL | wxICON_QUESTION);
        EXPECT_EQ(box->GetParent(), m_parent);
        // The extended message lists the titles in the given order, one per line after the
        // heading.
        std::string named = "Never saved, or changed since saved:";
        for (const std::string& title : m_titles)
            named += "\n" + title;
        EXPECT_EQ(box->GetExtendedMessage().utf8_string(), named);
        return m_answer;
    }

private:
    std::vector<std::string> m_titles;
    wxWindow* m_parent;
    int m_answer;
};

// Closing windows and the program with images never saved or changed since.
using UnsavedImages = ImageWindows;

TEST_F(UnsavedImages, AnOpenedImageClosesSilentlyACommandResultAsksFirst)
{
    InProgram([&] {
        // No dialog is expected: any would fail the test.
        wxWeakRef<vistaro::CImageWindow> opened = Open(HalvesTiff("halves.tif"));
        ASSERT_TRUE(opened);
        // An image opened from a file counts as saved, so Close() returns true without a question.
        EXPECT_TRUE(opened->Close());
        wxTheApp->ProcessIdle();
        EXPECT_FALSE(opened);

        const unsigned image = StoreImage(test_support::rgb_patchwork(8));
        wxWeakRef<vistaro::CImageWindow> result = Show(image, "converted image");
        // Close() returns false when Cancel vetoes it. The window and its image stay.
        wxTEST_DIALOG(EXPECT_FALSE(result->Close()), ExpectSaveChanges({"converted image"}, result, wxID_CANCEL));
        wxTheApp->ProcessIdle();
        ASSERT_TRUE(result) << "Cancel keeps the window";
        EXPECT_TRUE(Listed(image));
        wxTEST_DIALOG(EXPECT_TRUE(result->Close()), ExpectSaveChanges({"converted image"}, result, wxID_NO));
        wxTheApp->ProcessIdle();
        EXPECT_FALSE(result);
        // Answering No closes the window and discards its image from the store.
        EXPECT_FALSE(Listed(image)) << "No discards it";
    });
}

TEST_F(UnsavedImages, YesSavesThroughTheSaveDialogAndAChangeInPlaceAsksAgain)
{
    InProgram([&] {
        wxWeakRef<vistaro::CImageWindow> window = Show(StoreImage(test_support::rgb_patchwork(8)), "result");
        // Saved by its command, it closes silently; cropped, it asks again.
        const fs::path saved = program_->Folder() / "result.tif";
        wxTEST_DIALOG(Run(*window, "saveimage"), ExpectImageFileDialog(saved.string(), true));
        ASSERT_TRUE(fs::exists(saved));
        // A save through the command clears the unsaved state.
        EXPECT_FALSE(window->IsUnsaved());
        // The selection covers all of the 8 x 8 image, so the crop keeps width 8. It still marks
        // the image unsaved.
        window->GetDisplay()->set_selection({0, 0, 7, 7});
        Run(*window, "croptoselection");
        ASSERT_EQ(window->GetDescriptor()->size.x, 8);
        EXPECT_TRUE(window->IsUnsaved());

        // Yes, then the save dialog cancelled: the window stays.
        wxTEST_DIALOG(EXPECT_FALSE(window->Close()), ExpectSaveChanges({"result"}, window, wxID_YES),
                      wxExpectModal<wxFileDialog>("", wxID_CANCEL));
        wxTheApp->ProcessIdle();
        ASSERT_TRUE(window);

        const fs::path cropped = program_->Folder() / "cropped.tif";
        // Yes with a path saves the cropped image and lets the close proceed. The reopen shows
        // width 8.
        wxTEST_DIALOG(EXPECT_TRUE(window->Close()), ExpectSaveChanges({"result"}, window, wxID_YES),
                      ExpectImageFileDialog(cropped.string(), true));
        wxTheApp->ProcessIdle();
        EXPECT_FALSE(window);
        vistaro::CImageWindow* again = Open(cropped);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->GetDescriptor()->size.x, 8);
    });
}

TEST_F(UnsavedImages, QuitAndTheCloseBoxAskOnceForAllAndSaveEachInTurn)
{
    InProgram([&] {
        // The image opened from a file is saved, so it never appears among the titles in the
        // question.
        ASSERT_NE(Open(HalvesTiff("opened.tif")), nullptr);
        Show(StoreImage(test_support::rgb_patchwork(8)), "first");
        Show(StoreImage(test_support::rgb_patchwork(8)), "second");
        wxWindow* main = &program_->Frame();

        // Quitting asks once, over the main frame, naming every unsaved image in window order.
        wxTEST_DIALOG(program_->Dispatch("quitapplication"), ExpectSaveChanges({"first", "second"}, main, wxID_CANCEL));
        wxTheApp->ProcessIdle();
        ASSERT_NE(program_->App().MainFrameReference(), nullptr) << "Cancel keeps the program";

        // The first saved, the second's dialog cancelled: the program stays.
        const fs::path first = program_->Folder() / "first.tif";
        // After Yes each image gets its own save dialog in turn. Cancelling the second stops the
        // quit after the first was written.
        wxTEST_DIALOG(program_->Dispatch("quitapplication"), ExpectSaveChanges({"first", "second"}, main, wxID_YES),
                      ExpectImageFileDialog(first.string(), true), wxExpectModal<wxFileDialog>("", wxID_CANCEL));
        wxTheApp->ProcessIdle();
        ASSERT_NE(program_->App().MainFrameReference(), nullptr);
        EXPECT_TRUE(fs::exists(first));

        // A failed save keeps it too: the error box, and the program stays.
        const fs::path folder = program_->Folder() / "folder.tif";
        fs::create_directory(folder);
        // Only "second" is left unsaved. Its save to a folder's name fails; the empty start
        // accepts any reason, and the program stays.
        wxTEST_DIALOG(program_->Dispatch("quitapplication"), ExpectSaveChanges({"second"}, main, wxID_YES),
                      ExpectImageFileDialog(folder.string(), true),
                      ExpectFileErrorBox("", "\n\nfile not saved: " + folder.string()));
        wxTheApp->ProcessIdle();
        ASSERT_NE(program_->App().MainFrameReference(), nullptr);

        // The close box: Cancel vetoes it before the scanner shuts down; No ends.
        wxTEST_DIALOG(EXPECT_FALSE(program_->Frame().Close()), ExpectSaveChanges({"second"}, main, wxID_CANCEL));
        // A veto by Cancel comes before the scanner shutdown, whose counter stays 0.
        EXPECT_EQ(app_test::ScannerControl().shut_down, 0);
        wxTEST_DIALOG(EXPECT_TRUE(program_->Frame().Close()), ExpectSaveChanges({"second"}, main, wxID_NO));
        // Answering No lets the close proceed and shuts the scanner down exactly once.
        EXPECT_EQ(app_test::ScannerControl().shut_down, 1);
        wxTheApp->ProcessIdle();
        // The main frame reference is cleared only after idle processing destroys the frame.
        EXPECT_EQ(program_->App().MainFrameReference(), nullptr);
    });
}

} // namespace

namespace {

// Answers a dialog after handing the keyboard to the main window, as a
// window manager does when a dialog over it closes.
template <class Dialog>
class AnswerOverTheMainWindow : public wxExpectModalBase<Dialog, AnswerOverTheMainWindow<Dialog>> {
public:
    explicit AnswerOverTheMainWindow(int answer) : m_answer(answer) {}

protected:
    int OnInvoked(Dialog*) const override
    {
        // The main frame is raised and the hook waits until it is active before answering. The
        // dialog then closes with the keyboard on the main window, not the image window.
        auto* main = dynamic_cast<wxTopLevelWindow*>(vistaro::GetMainFrame().GetWindow());
        main->Raise();
        EXPECT_TRUE(vistaro_test::AwaitWithToolkit([main] { return main->IsActive(); }));
        return m_answer;
    }

private:
    int m_answer;
};

// The close box's question cancelled, or its save failed, while the keys
// were elsewhere (the manager may hand them to any window when a question or
// a box goes): once no box is up the display has the keys again.
TEST_F(DisplayKeys, AfterACancelledCloseOrAFailedSaveTheDisplayHasTheKeysAgain)
{
    InProgram([&] {
        wxWeakRef<vistaro::CImageWindow> window = Show(StoreImage(test_support::rgb_patchwork(8)), "result");
        window->Raise();
        // Key presses only reach the display of the active window, so the test waits until the
        // window is active.
        ASSERT_TRUE(AwaitWithToolkit([&window] { return window->IsActive(); }));
        // Each ZoomsTo call asks for a zoom not yet set (2, then 3, then 4). A success therefore
        // shows a key was handled, not a level already in place.
        EXPECT_TRUE(ZoomsTo(*window, 2));
        wxTEST_DIALOG(EXPECT_FALSE(window->Close()), AnswerOverTheMainWindow<wxMessageDialog>(wxID_CANCEL));
        ASSERT_TRUE(window) << "Cancel keeps the window";
        EXPECT_TRUE(ZoomsTo(*window, 3)) << "the display has the keys after Cancel";

        // Yes, and the save goes to a folder's name: it fails, its box is
        // answered.
        const fs::path folder = program_->Folder() / "folder.tif";
        fs::create_directory(folder);
        wxTEST_DIALOG(EXPECT_FALSE(window->Close()), AnswerOverTheMainWindow<wxMessageDialog>(wxID_YES),
                      ExpectImageFileDialog(folder.string(), true), AnswerOverTheMainWindow<wxMessageDialog>(wxID_OK));
        ASSERT_TRUE(window) << "a failed save keeps the window";
        EXPECT_TRUE(ZoomsTo(*window, 4)) << "the display has the keys after the failed save's box";
    });
}

TEST_F(DisplayKeys, CtrlSSavesThroughTheMenuAndTheDisplayKeepsItsKeysAfterCommandsAndDialogs)
{
    InProgram([&] {
        vistaro::CImageWindow* window = Open(HalvesTiff("halves.tif"));
        ASSERT_NE(window, nullptr);
        window->Raise();
        ASSERT_TRUE(AwaitWithToolkit([window] { return window->IsActive(); }));
        EXPECT_TRUE(ZoomsTo(*window, 2)) << "a display key";

        // The menu's accelerator, through the display.
        const fs::path saved = program_->Folder() / "saved.tif";
        const auto save = [&saved] {
            // The save lambda presses Ctrl+S and waits until the file exists. Its result tells
            // whether the accelerator saved through the menu.
            PressControl('s');
            return AwaitWithToolkit([&saved] { return fs::exists(saved); });
        };
        wxTEST_DIALOG(EXPECT_TRUE(save()), ExpectImageFileDialog(saved.string(), true));
        EXPECT_TRUE(ZoomsTo(*window, 3));

        // A crop behind the application-modal wait.
        window->GetDisplay()->set_selection({0, 0, 39, 29});
        Run(*window, "croptoselection");
        ASSERT_EQ(window->GetDescriptor()->size.x, 40);
        EXPECT_TRUE(ZoomsTo(*window, 4)) << "after a crop";

        // A dialog that left the main window active.
        wxTEST_DIALOG(Run(*window, "convertsampletype"),
                      AnswerOverTheMainWindow<vistaro::ConvertDepthDialog>(wxID_CANCEL));
        EXPECT_TRUE(ZoomsTo(*window, 5)) << "after a dialog";

        // A conversion: the new view takes the keys.
        wxTEST_DIALOG(Run(*window, "convertsampletype"), AnswerOverTheMainWindow<vistaro::ConvertDepthDialog>(wxID_OK));
        vistaro::CImageWindow* converted = vistaro::ImageWindows().back();
        // Answering OK creates a new window titled "converted image", which takes the keys.
        ASSERT_EQ(converted->GetTitle(), "converted image");
        EXPECT_TRUE(ZoomsTo(*converted, 2)) << "in the converted image";
        EXPECT_EQ(Pixel(*converted, 10, 40), Red);
        // The original window keeps zoom 5; the zoom key after the conversion went only to the new
        // view.
        EXPECT_EQ(Zoom(*window), 5);
        EXPECT_FALSE(vistaro_test::WriteScreenshot("image_window_keys").empty());
    });
}

} // namespace
