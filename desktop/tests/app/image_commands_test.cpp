// The image commands in the program's image windows on the real library's
// store: conversions into new views, transformations, channel-count
// messages, crop, copy, the developer edge detection, the patch grid and
// the menu items nothing binds.
#include "gui/image_window.h"
#include "image_windows.h"
#include "conversion_answers.h"

#include <boundary_test/allocation_ceiling.h>
#include <vistaro_test/patch_grid_answer.h>
#include <vistaro_test/peak_memory.h>
#include "started_program.h"
#include <vistaro_test/real_store.h>

#include <qxapi/IApi.h>
#include <qxapi/IImageManager.h>
#include <qxapi/IImageProcessing.h>
#include <qxapi/qxapi.h>

#include <vistaro_test/screenshot.h>
#include <vistaro_test/text_table.h>
#include <test_support/patchwork.h>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/view_manager.h"
#include "core/work.h"
#include "gui/colorimetry_dialog.h"
#include "gui/colorimetry_object.h"
#include "gui/downmix_dialog.h"
#include "gui/image_command_handlers.h"
#include "gui/image_commands.h"
#include "gui/plot_window.h"
#include "gui/conversion_dialogs.h"

namespace {

using app_test::Started;
using vistaro_test::NewStoreImage;
using vistaro_test::ExpectBox;
namespace fs = std::filesystem;

using app_test::Store;

// Adds to the store an image of the given size, channel count and organisation in which every
// sample of every channel equals value, and returns the handle NewStoreImage gives back, which
// Show and the conversion tests take.
template <typename Sample>
unsigned FlatImage(int width, int height, int channels, std::uint32_t org, Sample value)
{
    return NewStoreImage<Sample>(Store(), width, height, channels, org, [value](int, int, int) { return value; });
}

// The image windows titled `title`.
std::vector<vistaro::CImageWindow*> WindowsTitled(const std::string& title)
{
    // Starts from every image window the program lists and keeps those whose title is exactly
    // title, in the order ImageWindows gave them.
    std::vector<vistaro::CImageWindow*> windows = vistaro::ImageWindows();
    // Titles are compared whole, so every window a command opened under the same title counts
    // together: a second accepted conversion makes two "converted image" windows, and the tests
    // rely on counts growing across repeated runs.
    std::erase_if(windows, [&title](vistaro::CImageWindow* window) { return window->GetTitle() != title; });
    return windows;
}

// Fixture whose helpers every test below uses from inside InProgram: Show opens a view, Run fires
// a menu command on it and HandleOf finds the image a view holds.
class ImageCommands : public app_test::DemoProgram {
protected:
    // Shows the image in a new view, as opening a file does.
    static vistaro::CImageWindow* Show(unsigned image, const std::string& title)
    {
        // The view manager's new window is known only by the key NewImageWindow returns, and
        // ShowImage and GetView both need that key.
        vistaro::IViewManager& views = vistaro::GetViewManager();
        const std::string key = views.NewImageWindow(title);
        views.ShowImage(image, key, 0);
        // Yields null when the view made for the title is not a CImageWindow, so callers assert on
        // the result before using it.
        return dynamic_cast<vistaro::CImageWindow*>(views.GetView(key));
    }

    // The command from the window's image menu.
    static void Run(vistaro::CImageWindow& window, const std::string& command)
    {
        // GetCommandId answers -1 for a command the window's items do not hold; the assertion then
        // ends only Run, not the test that called it.
        const int id = vistaro::GetCommandId(window.Items(), command);
        ASSERT_NE(id, -1) << command;
        // The event is built as a menu click would build it, with the window as its source, so the
        // window's own handlers receive it.
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(&window);
        // HandleWindowEvent dispatches synchronously, so whatever the command does, including any
        // modal dialog wxTEST_DIALOG answers, has happened when Run returns.
        window.HandleWindowEvent(event);
    }

    static unsigned HandleOf(vistaro::CImageWindow& window)
    {
        // The store maps the descriptor the window shows back to its handle; the crop test
        // compares this handle before and after to see the image changed in place.
        return Store().HandleFromDescriptor(window.GetDescriptor());
    }
};

TEST_F(ImageCommands, ConvertWithTheDialogsDefaultsMakesAnEightBitUnsignedView)
{
    InProgram([&] {
        vistaro::CImageWindow* source =
            Show(FlatImage<std::uint16_t>(8, 6, 3, org_rgb, std::uint16_t(1000)), "sixteen bit");
        ASSERT_NE(source, nullptr);
        // The dialog is dismissed with OK as it opens, so the result comes from the dialog's own
        // defaults: 8-bit unsigned samples, width and channel count kept.
        wxTEST_DIALOG(Run(*source, "convertsampletype"),
                      wxExpectDismissableModal<vistaro::ConvertDepthDialog>(wxID_OK));
        const auto converted = WindowsTitled("converted image");
        ASSERT_EQ(converted.size(), 1u);
        const raster_descriptor_t* result = converted[0]->GetDescriptor();
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->bits_per_sample, 8);
        EXPECT_EQ(result->sample_encoding, encoding_unsigned);
        EXPECT_EQ(result->size.x, 8);
        EXPECT_EQ(result->channels, 3);
        // The conversion makes a new image and view; the 16-bit source is left as it was.
        EXPECT_EQ(source->GetDescriptor()->bits_per_sample, 16) << "the source stays";

        // Cancelling the same dialog adds no window, so the count stays at the one the accepted
        // run opened.
        wxTEST_DIALOG(Run(*source, "convertsampletype"),
                      wxExpectDismissableModal<vistaro::ConvertDepthDialog>(wxID_CANCEL));
        EXPECT_EQ(WindowsTitled("converted image").size(), 1u) << "Cancel makes nothing";
    });
}

// A conversion whose copy the memory cannot hold (this binary refuses
// requests above boundary_test::AllocationCeiling): the box and the
// protocol name the command and the size, nothing new stays, and the next
// conversion works.
TEST_F(ImageCommands, AConversionTheMemoryCannotHoldIsNamedAndTheProgramGoesOn)
{
    InProgram([&] {
        // 8000 x 8100 x 12 bytes that cost no memory: as floats, 3.1 GB.
        constexpr int Width = 8000, Height = 8100, Channels = 12;
        // Reserves 8000 x 8100 x 12 = 777,600,000 bytes; a float copy of those samples needs four
        // times that, 3,110,400,000 bytes, the 3.1 GB the message names.
        const boundary_test::ReservedMemory pixels(std::size_t{Width} * Height * Channels);
        ASSERT_NE(pixels.data(), nullptr);
        // Twelve one-byte channels per pixel, packed with no gaps, the pitches sized to fill the
        // reserved block exactly, so the library reads the reserved memory as it is.
        raster_descriptor_t d({Width, Height}, Channels);
        d.bits_per_sample = 8;
        d.channel_pitch = 8;
        d.pixel_pitch = 8 * Channels;
        d.line_pitch = d.pixel_pitch * Width;
        d.channel_org = org_multichannel;
        d.data = static_cast<unsigned char*>(pixels.data());
        // A weak reference becomes null once the window is destroyed, which lets the end of the
        // test see the window gone before pixels is released.
        wxWeakRef<vistaro::CImageWindow> source = Show(Store().AddImage(d), "large");
        ASSERT_TRUE(source);
        // The store's handle count before the command; a refused conversion must leave it
        // unchanged.
        const std::size_t images = Store().GetHandles().size();

        const std::string text = "Convert sample type: not enough memory for a 3.1 GB copy";
        // Depth answer 6 asks for the copy whose size the message reports; the error box is
        // expected next and answered OK.
        wxTEST_DIALOG(Run(*source, "convertsampletype"), app_test::AnswerDepth(6),
                      ExpectBox("Imaging error", text, wxOK | wxICON_ERROR, wxID_OK));
        // The same text reaches the protocol as a line of its own.
        EXPECT_NE(program_->ProtocolText().find(text + "\n"), std::string::npos) << program_->ProtocolText();
        EXPECT_TRUE(WindowsTitled("converted image").empty());
        EXPECT_EQ(Store().GetHandles().size(), images);

        // A small image converted right after shows the failed conversion left nothing behind that
        // stops the next one.
        vistaro::CImageWindow* small = Show(FlatImage<unsigned char>(8, 6, 3, org_rgb, 7), "small");
        ASSERT_NE(small, nullptr);
        wxTEST_DIALOG(Run(*small, "convertsampletype"), app_test::AnswerDepth(6));
        EXPECT_EQ(WindowsTitled("converted image").size(), 1u) << "the program goes on";
        // The window goes before the memory it shows.
        source->Close(true);
        wxTheApp->ProcessIdle();
        ASSERT_FALSE(source);
    });
}

// Answers the transform dialog with the two output choices and a
// measurement condition.
class AnswerTransform : public wxExpectModalBase<vistaro::TransformMCDialog, AnswerTransform> {
public:
    // The condition defaults to M2, the value the transform test then finds in the library's
    // configuration.
    AnswerTransform(int spectral, int rgb, std::string condition = "M2")
        : m_spectral(spectral), m_rgb(rgb), m_condition(std::move(condition))
    {
    }

protected:
    // Fills the dialog's two output choices by index and its condition field, then returns OK
    // without the dialog being used by hand; ChangeValue sets the text without raising a text
    // event.
    int OnInvoked(vistaro::TransformMCDialog* dialog) const override
    {
        // Also checks that the expected dialog, by its title, is the one that opened.
        EXPECT_EQ(dialog->GetTitle(), "transform multichannel");
        dialog->m_spectral->SetSelection(m_spectral);
        dialog->m_sRGB->SetSelection(m_rgb);
        dialog->m_measCondition->ChangeValue(wxString::FromUTF8(m_condition));
        return wxID_OK;
    }

private:
    int m_spectral;
    int m_rgb;
    std::string m_condition;
};

TEST_F(ImageCommands, MultichannelTransformOpensAViewPerFloatingPointOutput)
{
    InProgram([&] {
        vistaro::CImageWindow* source = Show(FlatImage<float>(16, 8, 12, org_multichannel, 120.0f), "twelve");
        ASSERT_NE(source, nullptr);
        // Each case runs the command again on the same source and the views stay open, so the
        // expected counts are cumulative: the first case adds the spectral view, the second adds
        // nothing, the third adds the sRGB view while spectral stays at one.
        const struct {
            int spectral;
            int rgb;
            std::size_t spectralViews;
            std::size_t rgbViews;
        } cases[] = {
            {3, 0, 1, 0}, // floating point / no
            {2, 1, 1, 0}, // 16bit/ch / 8bit/ch: nothing more
            {0, 3, 1, 1},
        };
        for (const auto& c : cases) {
            wxTEST_DIALOG(Run(*source, "transformmultichannel"), AnswerTransform(c.spectral, c.rgb));
            EXPECT_EQ(WindowsTitled("spectral").size(), c.spectralViews) << c.spectral << "/" << c.rgb;
            EXPECT_EQ(WindowsTitled("sRGB").size(), c.rgbViews) << c.spectral << "/" << c.rgb;
        }
        const auto spectral = WindowsTitled("spectral");
        ASSERT_EQ(spectral.size(), 1u);
        // The spectral result has 36 channels made from the source's 12, at the source's width.
        EXPECT_EQ(spectral[0]->GetDescriptor()->channels, 36);
        EXPECT_EQ(spectral[0]->GetDescriptor()->size.x, 16);
        const char* condition = nullptr;
        // The condition typed into the dialog is written to the library's configuration under
        // "meascondition"; a return of 0 means the string was found.
        ASSERT_EQ(QVEX_GetConfigurationString("meascondition", &condition), 0);
        EXPECT_STREQ(condition, "M2");
    });
}

// The error policy's box with this caption and a text holding `part`;
// answered OK.
class ExpectErrorCaption : public wxExpectModalBase<wxMessageDialog, ExpectErrorCaption> {
public:
    // With part left empty every text matches, since find of an empty string returns 0; only the
    // caption is then checked.
    explicit ExpectErrorCaption(std::string caption, std::string part = {})
        : m_caption(std::move(caption)), m_part(std::move(part))
    {
    }

protected:
    int OnInvoked(wxMessageDialog* box) const override
    {
        // The message text is carried on both expectations so a failure shows what the box said.
        const std::string text = box->GetMessage().utf8_string();
        EXPECT_EQ(box->GetCaption().utf8_string(), m_caption) << text;
        EXPECT_NE(text.find(m_part), std::string::npos) << text;
        return wxID_OK;
    }

private:
    std::string m_caption;
    std::string m_part;
};

using app_test::AnswerDepth;

TEST_F(ImageCommands, AFailedMultichannelTransformOpensNoWindow)
{
    InProgram([&] {
        // Eight-bit channels: the spectral reconstruction refuses them.
        vistaro::CImageWindow* source = Show(FlatImage<unsigned char>(16, 8, 12, org_multichannel, 120), "bytes");
        ASSERT_NE(source, nullptr);
        const std::size_t images = Store().GetHandles().size();
        // Three modals in order: the transform dialog answered for both outputs, then the error
        // box whose text must contain the library's reason.
        wxTEST_DIALOG(
            Run(*source, "transformmultichannel"), AnswerTransform(3, 3),
            ExpectErrorCaption("Imaging error",
                               "multichannel transformation failed: invalid input image, setup not supported"));
        EXPECT_TRUE(WindowsTitled("spectral").empty());
        EXPECT_TRUE(WindowsTitled("sRGB").empty());
        // Neither output's image stays in the store after the failure.
        EXPECT_EQ(Store().GetHandles().size(), images);
        // The background failure is also written to the protocol with its reason.
        EXPECT_NE(program_->ProtocolText().find("Exception in background process: invalid input image"),
                  std::string::npos);
    });
}

// A condition the library has not loaded would give all-zero spectra: the
// command refuses it before any work, and with no spectra asked for it
// does not ask.
TEST_F(ImageCommands, AnUnknownMeasurementConditionIsRefusedWithoutAWindow)
{
    InProgram([&] {
        vistaro::CImageWindow* source = Show(FlatImage<float>(16, 8, 12, org_multichannel, 120.0f), "twelve");
        ASSERT_NE(source, nullptr);
        const std::size_t images = Store().GetHandles().size();
        // One case asks only for spectra and one only for sRGB; both are refused with the same box
        // before any job starts.
        for (const auto& [spectral, rgb] : {std::pair{3, 0}, std::pair{0, 3}}) {
            wxTEST_DIALOG(Run(*source, "transformmultichannel"), AnswerTransform(spectral, rgb, "M9"),
                          ExpectBox("Error", "unknown measurement condition M9", wxOK | wxICON_ERROR, wxID_OK));
            EXPECT_TRUE(WindowsTitled("spectral").empty());
            EXPECT_TRUE(WindowsTitled("sRGB").empty());
            // No job ran, so the store holds exactly the images it held before.
            EXPECT_EQ(Store().GetHandles().size(), images) << "no job, no result";
        }
        const std::string protocol = program_->ProtocolText();
        // Two refusals write the message twice, one line after the other, in the protocol.
        EXPECT_NE(protocol.find("unknown measurement condition M9\nunknown measurement condition M9\n"),
                  std::string::npos)
            << protocol;

        // With neither output asked for the condition is not checked: only the transform dialog is
        // expected, and any further box would fail wxTEST_DIALOG.
        wxTEST_DIALOG(Run(*source, "transformmultichannel"), AnswerTransform(0, 0, "M9"));
        EXPECT_TRUE(WindowsTitled("spectral").empty());
    });
}

// A view that cannot show its image, as a window whose display image could
// not be made.
class FailingView final : public vistaro::ImageWindow {
public:
    // Every image handed to this view makes it throw the library's exception, whose text is what
    // the error box and the protocol line are checked against.
    void SetImage(const raster_descriptor_t*, unsigned) override
    {
        throw IImageManager::Exception("unknown image handle", 5);
    }
    // With no descriptor and no display this view is never taken as showing an image.
    const raster_descriptor_t* GetDescriptor() override { return nullptr; }
    const raster_descriptor_t* GetDisplayDescriptor() override { return nullptr; }
    boost::shared_ptr<raster_display_t> GetDisplay() override { return {}; }
    void OnDisplayEvent(const raster_display_t&, const raster_display_event_t&) override {}
};

// Both results get their view: the spectral one's view fails, its image
// leaves the library, and the sRGB result still opens.
TEST_F(ImageCommands, AResultWhoseViewFailsLeavesTheLibraryAndTheNextStillOpens)
{
    InProgram([&] {
        vistaro::CImageWindow* source = Show(FlatImage<float>(16, 8, 12, org_multichannel, 120.0f), "twelve");
        ASSERT_NE(source, nullptr);
        const std::size_t images = Store().GetHandles().size();
        // Lives on the stack for the whole lambda; the factory below hands out its address for the
        // spectral view.
        FailingView failing;
        // The first part of the factory decides the window per title: "spectral" gets the failing
        // view, any other title a real CImageWindow; the other two parts are left empty.
        vistaro::SetViewWindowFactory({[&failing](const std::string& title) -> vistaro::ImageWindow* {
                                           if (title == "spectral")
                                               return &failing;
                                           return new vistaro::CImageWindow(wxString::FromUTF8(title));
                                       },
                                       {},
                                       {}});
        // Both outputs are asked for; the spectral view's failure is reported in an Imaging error
        // box, and the command carries on with the sRGB result.
        wxTEST_DIALOG(Run(*source, "transformmultichannel"), AnswerTransform(3, 3),
                      ExpectErrorCaption("Imaging error", "unknown image handle"));
        // The program's image windows are installed again once the command is done, so later
        // windows are real ones and not made by the factory above.
        vistaro::InstallImageWindows();
        const auto rgb = WindowsTitled("sRGB");
        ASSERT_EQ(rgb.size(), 1u);
        ASSERT_NE(rgb[0]->GetDescriptor(), nullptr);
        EXPECT_EQ(rgb[0]->GetDescriptor()->channels, 3);
        // Of the two results only the sRGB one stays in the store; the spectral image whose view
        // failed was removed.
        EXPECT_EQ(Store().GetHandles().size(), images + 1) << "only the shown result stays";
        // The protocol names the result that was not shown and the reason its view gave.
        EXPECT_NE(program_->ProtocolText().find("spectral not shown: unknown image handle\n"), std::string::npos);
    });
}

// A two-channel L*a*b* image gets no display image: its window keeps the
// image, whose commands stay enabled but those on the display's selection,
// and these, invoked anyway, raise an error instead of reaching for the
// display.
TEST_F(ImageCommands, WithoutADisplayOnlyTheCommandsOnTheSelectionAreDisabled)
{
    InProgram([&] {
        vistaro::CImageWindow* lab = Show(FlatImage<std::uint16_t>(8, 6, 3, org_lab, std::uint16_t(30000)), "lab");
        // A two-channel L*a*b* image, which gets a descriptor but no display, beside a
        // three-channel one, which gets both.
        vistaro::CImageWindow* pair = Show(FlatImage<std::uint16_t>(8, 6, 2, org_lab, std::uint16_t(30000)), "pair");
        ASSERT_NE(lab, nullptr);
        ASSERT_NE(pair, nullptr);
        ASSERT_NE(pair->GetDescriptor(), nullptr);
        EXPECT_EQ(pair->GetDisplay(), nullptr);

        // Runs the update-UI handlers through the window so the menu bar's enabled states reflect
        // them before they are read.
        pair->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        lab->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        for (const char* command : {"convertsampletype", "saveimage", "transformmultichannel", "croptoselection",
                                    "copyselection", "measurepatches", "selection_profile_h", "selection_profile_v"}) {
            // Commands whose name contains "selection", plus measurepatches, work on the display's
            // selection; for example croptoselection must be disabled on the pair and
            // convertsampletype enabled.
            const bool onSelection = std::string(command).find("selection") != std::string::npos ||
                                     std::string(command) == "measurepatches";
            EXPECT_EQ(pair->GetMenuBar()->IsEnabled(vistaro::GetCommandId(pair->Items(), command)), !onSelection)
                << command;
            // The three-channel image has a display, so every command listed is enabled there.
            EXPECT_TRUE(lab->GetMenuBar()->IsEnabled(vistaro::GetCommandId(lab->Items(), command))) << command;
        }
        // Run sends the event directly, past the disabled menu items, so each selection command is
        // invoked anyway and must answer with the box instead of touching a missing display.
        for (const char* command : {"croptoselection", "copyselection", "measurepatches"})
            wxTEST_DIALOG(Run(*pair, command), ExpectBox("Error", "This window shows no image.", wxOK | wxICON_ERROR,
                                                         wxID_OK));
        // Commands that need only the image still work on the pair: answer 0 gives an 8-bit
        // conversion.
        wxTEST_DIALOG(Run(*pair, "convertsampletype"), AnswerDepth(0));
        const auto converted = WindowsTitled("converted image");
        ASSERT_EQ(converted.size(), 1u);
        ASSERT_NE(converted[0]->GetDescriptor(), nullptr);
        EXPECT_EQ(converted[0]->GetDescriptor()->bits_per_sample, 8);
    });
}

// The selection profile plots the part of the selection on the image; a
// selection wholly beside the image is refused and opens no window.
TEST_F(ImageCommands, TheSelectionProfileLeavesOutWhatLiesBesideTheImage)
{
    InProgram([&] {
        vistaro::CImageWindow* window = Show(FlatImage<std::uint8_t>(40, 30, 3, org_rgb, std::uint8_t(90)), "flat");
        ASSERT_NE(window, nullptr);
        // Collects the plot windows among the top-level windows, leaving out those already being
        // deleted, so counts before and after a command can be compared.
        const auto plots = [] {
            std::vector<vistaro::CPlotWindow*> found;
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* plot = dynamic_cast<vistaro::CPlotWindow*>(w); plot && !plot->IsBeingDeleted())
                    found.push_back(plot);
            return found;
        };
        struct Case {
            const char* what;
            const char* command;
            libutil::rectt_t<int> selection;
            std::size_t length; // 0: refused
        };
        // Selections are {x1, y1, x2, y2} with both ends inclusive on the 40 x 30 image: {30, 5,
        // 49, 9} keeps columns 30 to 39, 10 values; {0, -6, 39, 3} keeps rows 0 to 3, 4 values;
        // the last three lie wholly outside, the final one also with its ends reversed.
        const Case cases[] = {
            {"over the right edge", "selection_profile_h", {30, 5, 49, 9}, 10},
            {"over the top edge", "selection_profile_v", {0, -6, 39, 3}, 4},
            {"right of the image", "selection_profile_h", {40, 0, 60, 29}, 0},
            {"above the image", "selection_profile_v", {0, -9, 39, -1}, 0},
            {"beyond a corner, dragged backwards", "selection_profile_h", {-2, -2, -20, -20}, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // The selection is set straight on the display, as a drag would leave it.
            window->GetDisplay()->set_selection(c.selection);
            const std::size_t before = plots().size();
            if (c.length == 0) {
                wxTEST_DIALOG(Run(*window, c.command), ExpectBox("Error", "the selection lies outside the image",
                                                                 wxOK | wxICON_ERROR, wxID_OK, false));
                // A refused profile opens no plot window.
                EXPECT_EQ(plots().size(), before);
                continue;
            }
            Run(*window, c.command);
            const auto opened = plots();
            ASSERT_EQ(opened.size(), before + 1);
            // The newest plot's drawer must be a profile drawer; the reference cast throws if it
            // is not.
            const auto& profiles = dynamic_cast<vistaro::CProfileDrawer&>(opened.back()->Drawer()).Plot().profiles;
            // One profile per channel of the three-channel image, each as long as the clipped
            // selection and flat at the image's value 90.
            ASSERT_EQ(profiles.size(), 3u);
            for (const auto& profile : profiles)
                EXPECT_EQ(profile, std::vector<double>(c.length, 90.0));
        }
    });
}

// Answers the downmix dialog with its weights as they are.
class AcceptDownmix : public wxExpectModalBase<vistaro::MyDownmixDialog, AcceptDownmix> {
protected:
    int OnInvoked(vistaro::MyDownmixDialog* dialog) const override
    {
        // Accepts the weights the dialog starts with only if they pass its own validation;
        // otherwise the dialog is cancelled and no downmix runs.
        return dialog->Validate() ? wxID_OK : wxID_CANCEL;
    }
};

TEST_F(ImageCommands, LongConversionsRunBehindTheWaitDialog)
{
    InProgram([&] {
        // Shared with the factory's copy of the lambda, so the list stays valid as long as either
        // holds it.
        const auto waits = std::make_shared<std::vector<std::string>>();
        // Records the message of each wait a command opens, except the one for creating a display
        // image, and hands back no WaitUi.
        vistaro::SetWaitUiFactory([waits](const vistaro::WaitSpec& spec) -> std::unique_ptr<vistaro::WaitUi> {
            if (spec.message != "please wait, creating display image")
                waits->push_back(spec.message);
            return nullptr;
        });
        vistaro::CImageWindow* twelve = Show(FlatImage<float>(8, 6, 12, org_multichannel, 100.0f), "twelve");
        vistaro::CImageWindow* spectral = Show(FlatImage<float>(6, 4, 36, org_spectral, 128.0f), "spectral input");
        vistaro::CImageWindow* grey = Show(FlatImage<unsigned char>(16, 16, 1, org_grey, 90), "grey");
        ASSERT_TRUE(twelve && spectral && grey);
        wxTEST_DIALOG(Run(*twelve, "convertsampletype"), AnswerDepth(2));
        wxTEST_DIALOG(Run(*twelve, "downmix12to3"), AcceptDownmix());
        // The spectral transform of the 36-channel input needs no dialog.
        Run(*spectral, "transformspectral");
        Run(*twelve, "croptoselection");
        // Edge detection has no menu item, so it is called directly.
        vistaro::SimpleCanny(*grey);
        // The messages in the order the commands ran; the spectral transform reports "converting
        // image" like the sample-type conversion.
        EXPECT_EQ(*waits, (std::vector<std::string>{"please wait, converting image", "please wait, downmixing image",
                                                   "please wait, converting image", "please wait, cropping image",
                                                   "please wait, detecting edges"}));
        EXPECT_EQ(WindowsTitled("converted image").size(), 1u);
        EXPECT_EQ(WindowsTitled("downmix").size(), 1u);
        EXPECT_EQ(WindowsTitled("Lab 16").size(), 1u);
        // No selection was set on this window, so the crop leaves it one pixel wide.
        EXPECT_EQ(twelve->GetDescriptor()->size.x, 1) << "cropped to the empty selection's pixel";
    });
}

TEST_F(ImageCommands, SpectralToLabNeedsThirtySixChannels)
{
    InProgram([&] {
        vistaro::CImageWindow* twelve = Show(FlatImage<float>(6, 4, 12, org_multichannel, 10.0f), "twelve");
        ASSERT_NE(twelve, nullptr);
        // Twelve channels are refused with an information box and no result.
        wxTEST_DIALOG(Run(*twelve, "transformspectral"),
                      ExpectBox("Message", "operation requires a 36-channel input image", wxOK | wxICON_INFORMATION,
                                wxID_OK, false));
        EXPECT_TRUE(WindowsTitled("Lab 16").empty());

        vistaro::CImageWindow* spectral = Show(FlatImage<float>(6, 4, 36, org_spectral, 255.0f), "white");
        ASSERT_NE(spectral, nullptr);
        Run(*spectral, "transformspectral");
        const auto lab = WindowsTitled("Lab 16");
        ASSERT_EQ(lab.size(), 1u);
        // A 36-channel spectral image becomes a three-channel, 16-bit L*a*b* image in a new view
        // titled "Lab 16".
        EXPECT_EQ(lab[0]->GetDescriptor()->bits_per_sample, 16);
        EXPECT_EQ(lab[0]->GetDescriptor()->channels, 3);
    });
}

TEST_F(ImageCommands, CropCutsToTheSelectionOrToOnePixelWithoutOne)
{
    InProgram([&] {
        // Each sample is 10 * y + x, so a sample's value tells where it came from.
        vistaro::CImageWindow* window =
            Show(NewStoreImage<unsigned char>(Store(), 20, 10, 3, org_rgb,
                                              [](int x, int y, int) { return (unsigned char)(10 * y + x); }),
                 "crop");
        ASSERT_NE(window, nullptr);
        const unsigned handle = HandleOf(*window);
        // Columns 2 to 11 and rows 3 to 7, ends inclusive, give a 10 x 5 result whose first sample
        // came from (2, 3): 10 * 3 + 2 = 32.
        window->GetDisplay()->set_selection({2, 3, 11, 7});
        Run(*window, "croptoselection");
        // The crop replaces the window's image in place and keeps its handle.
        ASSERT_EQ(HandleOf(*window), handle) << "the same handle";
        EXPECT_EQ(window->GetDescriptor()->size.x, 10);
        EXPECT_EQ(window->GetDescriptor()->size.y, 5);
        EXPECT_EQ(*reinterpret_cast<unsigned char*>(access_sample_at(*window->GetDescriptor(), 0, 0, 0)), 32);
        const libutil::rectt_t<int> selection = window->GetDisplay()->get_selection();
        // The display rebuilt for the cropped image starts with no selection, so a second crop has
        // none to use.
        EXPECT_EQ(selection.x1 + selection.y1, 0) << "the rebuilt display has no selection";

        // With no selection the crop keeps a single pixel.
        Run(*window, "croptoselection");
        EXPECT_EQ(window->GetDescriptor()->size.x, 1);
        EXPECT_EQ(window->GetDescriptor()->size.y, 1);
    });
}

// The selection's samples as text on the clipboard, made behind the wait
// box: integer samples as decimals, a 16-bit L*a*b* image's a* and b* signed;
// a selection beside the image and an image of other samples are refused,
// the clipboard left as it was.
TEST_F(ImageCommands, CopySelectionPutsTheValuesOnTheClipboardBehindTheWaitBox)
{
    InProgram([&] {
        const auto waits = std::make_shared<std::vector<std::string>>();
        vistaro::SetWaitUiFactory([waits](const vistaro::WaitSpec& spec) -> std::unique_ptr<vistaro::WaitUi> {
            if (spec.message != "please wait, creating display image")
                waits->push_back(spec.message);
            return nullptr;
        });
        // Reads the clipboard's text with its trailing CR and LF removed; an unopenable clipboard
        // or one without text reads as "(nothing)". Text made only of line ends becomes empty, as
        // find_last_not_of then gives npos and npos + 1 is 0.
        const auto clipboard = [] {
            wxClipboardLocker lock;
            wxTextDataObject data;
            if (!lock || !wxTheClipboard->GetData(data))
                return std::string("(nothing)");
            const std::string text = data.GetText().utf8_string();
            return text.substr(0, text.find_last_not_of("\r\n") + 1);
        };
        // Each case gives either the text the clipboard must then hold or the error box's text,
        // with the clipboard left as it was; the caption is Error unless a case names another.
        const struct {
            const char* what;
            std::function<unsigned()> image;
            libutil::rectt_t<int> selection;
            const char* text;  // on the clipboard, or
            const char* error; // the box's text, the clipboard unchanged
            const char* caption = "Error";
        } cases[] = {
            {"grey", [] { return NewStoreImage<unsigned char>(Store(), 4, 3, 1, org_grey,
                                                              [](int x, int y, int) { return (unsigned char)(10 * y + x); }); },
             {1, 1, 2, 2}, "11\t12\n21\t22", nullptr},
            {"16-bit L*a*b*",
             [] {
                 // L* 0xC000 + x (unsigned), a* -256 - y, b* 512 (signed)
                 return NewStoreImage<std::int16_t>(Store(), 3, 2, 3, org_lab, [](int x, int y, int c) {
                     // Stored in signed 16-bit samples, 0xC000 + x keeps its bits, and L* reads
                     // back unsigned as 49152 + x while a* and b* read back signed.
                     return static_cast<std::int16_t>(c == 0 ? 0xC000 + x : c == 1 ? -256 - y : 512);
                 });
             },
             {1, 0, 2, 1}, "49153\t-256\t512\t49154\t-256\t512\n49153\t-257\t512\t49154\t-257\t512", nullptr},
            {"beside the image", [] { return FlatImage<unsigned char>(4, 3, 1, org_grey, 7); }, {4, 0, 9, 2}, nullptr,
             "the selection lies outside the image"},
            {"16-bit signed grey", [] { return FlatImage<std::int16_t>(4, 3, 1, org_grey, std::int16_t(-5)); },
             {0, 0, 1, 1}, nullptr, "sample format not supported", "API error"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            vistaro::CImageWindow* window = Show(c.image(), c.what);
            ASSERT_NE(window, nullptr);
            window->GetDisplay()->set_selection(c.selection);
            const std::string before = clipboard();
            // Cleared per case so each successful copy must open exactly one wait, the copying
            // one.
            waits->clear();
            if (c.text) {
                Run(*window, "copyselection");
                EXPECT_EQ(clipboard(), c.text);
                EXPECT_EQ(*waits, std::vector<std::string>{"please wait, copying selection as text"});
            } else {
                wxTEST_DIALOG(Run(*window, "copyselection"), ExpectErrorCaption(c.caption, c.error));
                EXPECT_EQ(clipboard(), before);
            }
        }
    });
}

// A whole 36-band float image: the library writes its text once and hands
// it on (its peak is the text, measured in a process of its own that keeps
// what it is given), and the clipboard keeps it as it came.
TEST_F(ImageCommands, CopySelectionOfALargeImageMakesItsTextOnce)
{
    InProgram([&] {
        constexpr int Width = 200, Height = 200, Bands = 36;
        // "123.5" and a tab or line end: 6 bytes a value.
        constexpr long long TextBytes = 6LL * Width * Height * Bands;
        vistaro::CImageWindow* window = Show(FlatImage<float>(Width, Height, Bands, org_spectral, 123.5f), "large");
        ASSERT_NE(window, nullptr);
        window->GetDisplay()->set_selection({0, 0, Width - 1, Height - 1});
        const unsigned image = HandleOf(*window);

        // The library's share: a sink that keeps nothing of the text.
        const long long growth = vistaro_test::PeakGrowthInChild([image] {
            // Static so the sink lambda, which captures nothing, can record the length it was
            // given.
            static long long received = 0;
            auto* api = static_cast<IApi*>(QVEXPRIVATE(0));
            // The sink only notes the length and keeps none of the text, so the measured growth is
            // the library's own.
            api->SetClipboardSink([](std::string_view text) {
                received = static_cast<long long>(text.size());
                return true;
            });
            api->GetImageProcessing()->CopyRegionToClipboard(image, {0, 0, Width - 1, Height - 1});
            if (received != TextBytes)
                throw std::runtime_error("not the whole text");
        });
        ASSERT_GE(growth, 0) << "the copy failed";
        // The limit is the text plus a quarter plus 4 MiB: 10,800,000 + 4,194,304 = 14,994,304
        // bytes.
        EXPECT_LT(growth, TextBytes * 5 / 4 + (4LL << 20)) << "the text is " << TextBytes << " bytes";

        const long long before = vistaro_test::ResidentBytes();
        Run(*window, "copyselection");
        const long long held = vistaro_test::ResidentBytes() - before;
        // Where freed memory stays resident the measurement cannot separate what the clipboard
        // keeps, so the bound is checked only elsewhere: 12,960,000 + 8,388,608 = 21,348,608
        // bytes.
        if (!vistaro_test::FreedMemoryStaysResident) {
            EXPECT_LT(held, TextBytes * 3 / 2 + (8LL << 20)) << "the clipboard holds more than the text";
        }
        wxClipboardLocker lock;
        ASSERT_FALSE(!lock);
        wxTextDataObject data;
        ASSERT_TRUE(wxTheClipboard->GetData(data));
        // The clipboard's text length less one equals the text the library wrote.
        EXPECT_EQ(static_cast<long long>(data.GetTextLength()) - 1, TextBytes);
    });
}

TEST_F(ImageCommands, EdgeDetectionReplacesThePixelsInPlace)
{
    InProgram([&] {
        // A bright square on black: edges along its border, nothing inside.
        const auto square = [](int x, int y, int) {
            // Pixels 8 to 23 in both directions are 200, the rest 0, so the left border lies
            // between columns 7 and 8.
            const bool inside = x >= 8 && x < 24 && y >= 8 && y < 24;
            return (unsigned char)(inside ? 200 : 0);
        };
        vistaro::CImageWindow* window =
            Show(NewStoreImage<unsigned char>(Store(), 32, 32, 1, org_grey, square), "edges");
        ASSERT_NE(window, nullptr);
        // A developer command: bound, but no menu item reaches it.
        EXPECT_EQ(vistaro::GetCommandId(window->Items(), "simplecanny"), -1);
        vistaro::SimpleCanny(*window);
        // Read after the call, since the command replaces the window's image.
        const raster_descriptor_t& image = *window->GetDescriptor();
        const auto at = [&](int x, int y) {
            return *reinterpret_cast<unsigned char*>(access_sample_at(image, x, y, 0));
        };
        EXPECT_EQ(at(16, 16), 0) << "inside";
        EXPECT_EQ(at(2, 2), 0) << "outside";
        int edge = 0;
        // Columns 6 to 9 on row 16 span the left border; at least one of them must be a full 255
        // edge pixel.
        for (int x = 6; x < 10; ++x)
            edge += at(x, 16) == 255;
        EXPECT_GT(edge, 0) << "the left border";
    });
}

// A window whose image counts as saved becomes unsaved through an in-place
// command only when the command changed the image.
TEST_F(ImageCommands, AnInPlaceCommandMarksTheImageUnsavedOnlyWhenItChangedIt)
{
    InProgram([&] {
        const auto grey = [] { return FlatImage<unsigned char>(20, 10, 1, org_grey, 90); };
        // Each case names the command, the selection to set, any error text and whether the image
        // must end up unsaved; the caption defaults to the Imaging error box.
        const struct {
            const char* name;
            std::function<unsigned()> image;
            const char* command;
            libutil::rectt_t<int> selection;
            const char* error; // part of the error's text, when the command fails
            bool changed;
            const char* caption = "Imaging error"; // of the error's box
        } cases[] = {
            {"crop to a selection", grey, "croptoselection", {2, 3, 11, 7}, nullptr, true},
            {"crop to a selection wholly outside", grey, "croptoselection", {-30, -30, -20, -20},
             "the selection lies outside the image", false, "Error"},
            {"crop to a selection over the whole image", grey, "croptoselection", {-5, -5, 40, 40}, nullptr, false},
            {"edges of an 8-bit image", grey, "simplecanny", {}, nullptr, true},
            {"edges of a float image", [] { return FlatImage<float>(20, 10, 1, org_grey, 90.0f); }, "simplecanny",
             {}, "", false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            vistaro::CImageWindow* window = Show(c.image(), c.name);
            ASSERT_NE(window, nullptr);
            // Every case starts from a window whose image counts as saved, so only the command can
            // make it unsaved.
            window->SetUnsaved(false); // as if saved
            window->GetDisplay()->set_selection(c.selection);
            // Commands with a menu item run as the menu would run them, their failures answered
            // through the error box.
            if (vistaro::GetCommandId(window->Items(), c.command) != -1) {
                if (c.error) {
                    wxTEST_DIALOG(Run(*window, c.command), ExpectErrorCaption(c.caption, c.error));
                } else {
                    Run(*window, c.command);
                }
            } else {
                // A developer command without a menu item: its table entry.
                const auto& commands = vistaro::ImageCommands();
                const auto entry = std::find_if(commands.begin(), commands.end(), [&](const auto& command) {
                    return std::string(command.command) == c.command;
                });
                ASSERT_NE(entry, commands.end());
                if (c.error)
                    EXPECT_ANY_THROW(entry->handler(*window));
                else
                    entry->handler(*window);
            }
            // Unsaved only when the command actually changed the pixels: a refused crop, a crop to
            // the whole image and a failed edge detection leave it saved.
            EXPECT_EQ(window->IsUnsaved(), c.changed);
            // Cleared again so closing finds nothing unsaved, and Close is expected to succeed.
            window->SetUnsaved(false);
            EXPECT_TRUE(window->Close());
        }
    });
}

TEST_F(ImageCommands, PatchGridOnTheDemoSpectralImageWritesEachPatchsSpectrumAndLab)
{
    InProgram([&] {
        // The demo's 3 x 3 patchwork of 36-band spectra, measured on a 3 x 3 grid.
        vistaro::GetViewManager().OpenImage((program_->Folder() / "images" / "patchwork_spectral.tif").c_str(), true);
        const auto windows = WindowsTitled("patchwork_spectral.tif");
        ASSERT_EQ(windows.size(), 1u);
        vistaro::CImageWindow* window = windows[0];
        const fs::path path = program_->Folder() / "patches.txt";
        wxTEST_DIALOG(Run(*window, "measurepatches"),
                      vistaro_test::AnswerPatchGrid(
                          window,
                          [&](vistaro::PatchGridMeasurement& dialog) {
                              // The dialog's fields are set and then moved into its controls, so
                              // OK takes these values.
                              dialog.m_columns = 3;
                              dialog.m_rows = 3;
                              dialog.m_outputfile = path.string();
                              dialog.m_hull = true; // no colorimetry tool in this program: nothing handed over
                              dialog.TransferDataToWindow();
                          },
                          wxID_OK));
        // One row per patch of the 3 x 3 grid, 36 spectral values followed by L*, a* and b*, 39
        // columns in all.
        const auto rows = vistaro_test::ReadTabFile(path);
        ASSERT_EQ(rows.size(), 9u);
        // The fixture's spectra at one pixel per patch: patch p at (p % 3, p / 3).
        const test_support::test_raster spectra = test_support::spectral_patchwork(1);
        for (int p = 0; p < 9; ++p) {
            ASSERT_EQ(rows[p].size(), 39u) << "patch " << p;
            for (int band = 0; band < 36; ++band) {
                float value = 0;
                // The fixture stores each band as a float on a 0 to 255 scale; the file holds it
                // divided by 255.
                std::memcpy(&value, spectra.at(p % 3, p / 3, band), sizeof value);
                EXPECT_NEAR(rows[p][band], value / 255.0, 1e-5) << "patch " << p << ", band " << band;
            }
        }
        // The black patch reflects a flat 2 %: neutral, L* = 116 * 0.02^(1/3) - 16.
        EXPECT_NEAR(rows[8][36], 15.487, 0.01);
        // A flat spectrum is neutral, so a* and b* are near zero.
        EXPECT_NEAR(rows[8][37], 0.0, 0.01);
        EXPECT_NEAR(rows[8][38], 0.0, 0.01);
        // The dialog's values are kept in the program's configuration under the dialog's name, the
        // flag stored as "1".
        EXPECT_EQ(program_->App().Configuration().Get("patchgridmeasurement.m_columns", ""), "3");
        EXPECT_EQ(program_->App().Configuration().Get("patchgridmeasurement.m_hull", ""), "1");
        EXPECT_FALSE(vistaro_test::WriteScreenshot("patch_grid_window").empty());
    });
}

TEST_F(ImageCommands, ThePatchGridDialogOpensWholeAndCentredAfterTheColorimetryWindowClosed)
{
    InProgram([&] {
        vistaro::CImageWindow* window = Show(FlatImage<unsigned char>(64, 48, 3, org_rgb, 200), "grid");
        ASSERT_NE(window, nullptr);
        // The colorimetry window on screen, then closed by its close box: a
        // window manager then takes the frame of the next window for none.
        vistaro::CColorimetryDialog* colorimetry = vistaro::g_colorimetry.Dialog();
        ASSERT_NE(colorimetry, nullptr);
        // Shown through the program's own command if it is not on screen yet, then raised so the
        // screenshot can find it painted.
        if (!colorimetry->IsShown())
            program_->Dispatch("showcolorimetry");
        colorimetry->Raise();
        EXPECT_TRUE(vistaro_test::WriteScreenshotShowing("patch_grid_colorimetry_before", [&](const wxImage& screen) {
                        return vistaro_test::ShowsPainted(screen, *colorimetry);
                    }).shown);
        // Closed as its close box closes it; the patch-grid dialog is opened only after this.
        EXPECT_TRUE(colorimetry->Close());
        // As long as an operator takes to reach the menu: the window manager lets
        // the closed window go.
        EXPECT_FALSE(vistaro_test::WriteScreenshot("patch_grid_colorimetry_closed").empty());

        // The command's dialog, shown by its own modal loop: looked at once it
        // paints, then cancelled.
        bool looked = false;
        // Queued before Run, whose modal loop processes it while the patch-grid dialog is open;
        // this is the only way the test reaches the dialog while it is shown.
        wxTheApp->CallAfter([&] {
            wxDialog* modal = nullptr;
            // The last modal dialog among the top-level windows is taken as the one on screen.
            for (wxWindow* top : wxTopLevelWindows)
                if (auto* shown = dynamic_cast<wxDialog*>(top); shown && shown->IsModal())
                    modal = shown;
            auto* dialog = dynamic_cast<vistaro::PatchGridMeasurement*>(modal);
            auto* ok = dialog ? dynamic_cast<wxButton*>(dialog->FindWindow(wxID_OK)) : nullptr;
            auto* cancel = dialog ? dynamic_cast<wxButton*>(dialog->FindWindow(wxID_CANCEL)) : nullptr;
            // Without the dialog or both its buttons the test fails, and any modal found is ended
            // so that Run can return.
            if (!ok || !cancel) {
                ADD_FAILURE() << "no patch-grid dialog with its buttons";
                if (modal)
                    modal->EndModal(wxID_CANCEL);
                return;
            }
            looked = true;
            const vistaro_test::ProbedScreenshot shot =
                vistaro_test::WriteScreenshotShowing("patch_grid_after_colorimetry", [&](const wxImage& screen) {
                    return vistaro_test::ShowsPainted(screen, *dialog) && vistaro_test::ShowsPainted(screen, *ok, 5) &&
                           vistaro_test::ShowsPainted(screen, *cancel, 5);
                });
            EXPECT_FALSE(shot.path.empty());
            EXPECT_TRUE(shot.shown) << "the dialog or a button label is blank on screen";

            // Its given size or more, room for all its controls, its buttons
            // whole and labelled, centred on the image window.
            EXPECT_GE(dialog->GetSize().x, 538);
            EXPECT_GE(dialog->GetSize().y, 420);
            const wxSize client = dialog->GetClientSize();
            // The sizer's minimum is the room all controls need; the client area must hold it.
            const wxSize needed = dialog->GetSizer()->GetMinSize();
            EXPECT_GE(client.x, needed.x);
            EXPECT_GE(client.y, needed.y);
            for (const auto& [button, label] : {std::pair{ok, "OK"}, std::pair{cancel, "Cancel"}}) {
                EXPECT_EQ(button->GetLabelText(), label);
                EXPECT_GE(button->GetSize().y, button->GetBestSize().y) << label;
                // Each button is at least its best height, with its bottom inside the client area.
                EXPECT_LE(button->GetRect().GetBottom(), client.y) << label;
            }
            // The client area's centre in screen coordinates: its origin converted to the screen,
            // plus half its size.
            const wxPoint centre = wxRect(dialog->ClientToScreen(wxPoint(0, 0)), client).GetPosition() + client / 2;
            const wxRect parent = window->GetScreenRect();
            const wxPoint parentCentre = parent.GetPosition() + parent.GetSize() / 2;
            // Within 40 pixels of the image window's centre in each direction.
            EXPECT_LE(std::abs(centre.x - parentCentre.x), 40) << "dialog centre x " << centre.x;
            EXPECT_LE(std::abs(centre.y - parentCentre.y), 40) << "dialog centre y " << centre.y;
            // Ending the modal lets Run return; looked then shows the queued check ran inside the
            // dialog's loop.
            dialog->EndModal(wxID_CANCEL);
        });
        Run(*window, "measurepatches");
        EXPECT_TRUE(looked);
    });
}

TEST_F(ImageCommands, BoundCommandsAreEnabledAndUnboundOnesNot)
{
    InProgram([&] {
        vistaro::CImageWindow* window = Show(FlatImage<unsigned char>(4, 4, 3, org_rgb, 0), "menu");
        ASSERT_NE(window, nullptr);
        // The update-UI handlers must run before the menu bar's enabled states mean anything.
        window->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        const auto enabled = [&](const char* command) {
            return window->GetMenuBar()->IsEnabled(vistaro::GetCommandId(window->Items(), command));
        };
        for (const char* command : {"convertsampletype", "transformmultichannel", "transformspectral",
                                    "croptoselection", "copyselection", "measurepatches"})
            EXPECT_TRUE(enabled(command)) << command;
        // These commands are in the menu but no handler binds them, so they stay disabled.
        for (const char* command : {"createdemap", "copyselectionca", "copyselectionra"})
            EXPECT_FALSE(enabled(command)) << command;
    });
}

} // namespace
