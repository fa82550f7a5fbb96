// The patch-grid measurement to an output file that cannot be written, in
// the started program under a window manager: the dialog, its refusal and
// the box of a failed write shown for real and answered by real input.
#include <vistaro_test/labelled_control.h>
#include "image_windows.h"
#include "real_dialogs.h"

#include <gtest/gtest.h>

#include <test_support/file_size_limit.h>
#include <test_support/scratch_dir.h>
#include <vistaro_test/screenshot.h>
#include <vistaro_test/window_manager.h>

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <system_error>
#include <vector>

#include "gui/patch_grid_dialog.h"

namespace {

namespace fs = std::filesystem;

class PatchGridUnderAWindowManager : public app_test::ImageWindows {
protected:
    // The image (at zoom 1, from the top left) as the host paints it, below
    // the box of the pointer's position and samples, which follows the
    // pointer.
    static std::vector<std::uint32_t> PaintedImage(vistaro::CImageWindow& window)
    {
        window.Host()->Refresh();
        window.Host()->Update();
        const screen_frame_t frame = window.Host()->PaintedFrame();
        std::vector<std::uint32_t> pixels;
        for (int y = 30; y < std::min(ImageSide, frame.height); ++y)
            pixels.insert(pixels.end(), frame.pixels + y * frame.stride,
                          frame.pixels + y * frame.stride + std::min(ImageSide, frame.width));
        return pixels;
    }

    static constexpr int ImageSide = 180; // 3 x 3 patches of 60

    // The text in the field beside `label`.
    static std::string Entry(wxWindow& dialog, const wxString& label)
    {
        auto* field = dynamic_cast<wxTextCtrl*>(vistaro_test::ControlAfterLabel(&dialog, label));
        return field ? field->GetValue().utf8_string() : "(no field " + label.utf8_string() + ")";
    }

    // The patch-grid dialog and the box over it, shown for real: the dialog
    // is answered by `answer`, the box (checked for `text`, screenshot
    // `screenshot`) by Return, anything else by Escape.
    class DialogAndBox {
    public:
        using Answer = std::function<void(vistaro::PatchGridMeasurement& dialog, unsigned long window)>;

        DialogAndBox(std::string text, std::string screenshot, Answer answer)
            : m_text(std::move(text)), m_screenshot(std::move(screenshot)), m_answer(std::move(answer)),
              m_dialogs([this](wxDialog& shown, unsigned long x, const wxImage&) { Shown(shown, x); },
                        [this](unsigned long x) { Answered(x); }, [this](wxDialog& asked) { return Script(asked); })
        {
        }
        virtual ~DialogAndBox() = default;

        int Count() const { return m_dialogs.Count(); }
        bool BoxCame() const { return m_box != 0; }

        // OK of the dialog, clicked where the screen shows it.
        static void ClickOk(wxDialog& dialog, unsigned long window)
        {
            wxWindow* ok = dialog.FindWindow(wxID_OK);
            ASSERT_NE(ok, nullptr);
            const wxPoint offset = ok->GetScreenPosition() - dialog.ClientToScreen({0, 0});
            vistaro_test::ClickAt(vistaro_test::XScreenRect(window).GetPosition() + offset + ok->GetSize() / 2);
        }

    protected:
        // Before the box is looked at.
        virtual void BoxShown(wxDialog&) {}
        // A dialog answered without showing it (wxID_NONE: it shows).
        virtual int Script(wxDialog&) { return wxID_NONE; }

    private:
        void Shown(wxDialog& shown, unsigned long x)
        {
            if (auto* grid = dynamic_cast<vistaro::PatchGridMeasurement*>(&shown)) {
                m_dialog = grid;
                m_dialogWindow = x;
                return;
            }
            m_box = x;
            BoxShown(shown);
            auto* box = dynamic_cast<wxMessageDialog*>(&shown);
            ASSERT_NE(box, nullptr) << "a message box";
            EXPECT_EQ(box->GetMessage().utf8_string(), m_text);
            const vistaro_test::ProbedScreenshot shot = vistaro_test::WriteScreenshotShowing(
                m_screenshot, [x](const wxImage& screen) { return vistaro_test::ShowsPainted(screen, x); });
            EXPECT_TRUE(shot.shown) << "the box is blank or covered: " << shot.path;
        }
        void Answered(unsigned long x)
        {
            if (x == m_box)
                app_test::AnswerByKey(x, "Return");
            else if (x == m_dialogWindow && m_dialog)
                m_answer(*m_dialog, x);
            else
                app_test::AnswerEscape(x);
        }

        std::string m_text;
        std::string m_screenshot;
        Answer m_answer;
        vistaro::PatchGridMeasurement* m_dialog = nullptr;
        unsigned long m_dialogWindow = 0;
        unsigned long m_box = 0;
        app_test::RealDialogs m_dialogs;
    };

    vistaro_test::WindowManager manager_;
};

// OK is clicked; the box names the file and the system's reason and is
// answered with Return; the dialog is still up with the entries, and is
// cancelled. Nothing is drawn, written, stored or printed.
TEST_F(PatchGridUnderAWindowManager, AnOutputFileThatCannotBeWrittenIsNamedWithTheReasonAndTheDialogStays)
{
    InProgram([&] {
        ASSERT_TRUE(vistaro_test::WindowManagerRuns());
        vistaro::CImageWindow* window = Show(StoreImage(test_support::rgb_patchwork(60)), "grid");
        ASSERT_EQ(vistaro_test::AwaitManaged({&program_->Frame(), window}), "");
        IConfiguration& configuration = program_->App().Configuration();
        configuration.Set("patchgridmeasurement.m_columns", "3");
        configuration.Set("patchgridmeasurement.m_rows", "2");
        // A read-only folder gets the same box, with its own reason (the
        // core test of the output file).
        const struct {
            std::string name;
            fs::path path;
            int error;
        } cases[] = {
            {"folder", program_->Folder(), EISDIR},
            {"missing_folder", program_->Folder() / "missing" / "grid.txt", ENOENT},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            configuration.Set("patchgridmeasurement.m_outputfile", c.path.string());
            const std::string refusal = "output file: " + c.path.string() +
                                        " cannot be written: " + std::generic_category().message(c.error);
            const std::vector<std::uint32_t> before = PaintedImage(*window);
            const std::string protocol = program_->ProtocolText();

            int dialogAnswers = 0;
            DialogAndBox dialogs(refusal, "patch_grid_unwritable_" + c.name,
                                 [&](vistaro::PatchGridMeasurement& dialog, unsigned long x) {
                                     if (++dialogAnswers == 1) {
                                         DialogAndBox::ClickOk(dialog, x);
                                         return;
                                     }
                                     // Back from the box: the dialog with what was entered.
                                     EXPECT_TRUE(dialogs.BoxCame()) << "no box came";
                                     EXPECT_EQ(Entry(dialog, "output file"), c.path.string());
                                     EXPECT_EQ(Entry(dialog, "columns"), "3");
                                     EXPECT_EQ(Entry(dialog, "rows"), "2");
                                     const vistaro_test::ProbedScreenshot shot = vistaro_test::WriteScreenshotShowing(
                                         "patch_grid_unwritable_" + c.name + "_dialog_stays",
                                         [x](const wxImage& screen) { return vistaro_test::ShowsPainted(screen, x); });
                                     EXPECT_TRUE(shot.shown) << "the dialog is not in front: " << shot.path;
                                     app_test::AnswerEscape(x);
                                 });
            testing::internal::CaptureStdout();
            Run(*window, "measurepatches");
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "nothing on standard output";
            EXPECT_EQ(dialogs.Count(), 2) << "the dialog and the box, each shown for real";
            EXPECT_EQ(dialogAnswers, 2) << "OK, then Escape after the box";

            const std::vector<std::uint32_t> after = PaintedImage(*window);
            EXPECT_FALSE(after.empty());
            EXPECT_TRUE(after == before) << "no grid drawn";
            EXPECT_FALSE(fs::is_regular_file(c.path)) << "nothing written";
            EXPECT_EQ(configuration.Get("patchgridmeasurement.m_append", "unset"), "unset") << "nothing stored";
            EXPECT_EQ(program_->ProtocolText(), protocol);
        }
    });
}

// The disk fills as the results are written (a limit of the file size
// stands in for it), after the earlier results were to be replaced: the box
// names the file and the system's reason, and the earlier results stay
// whole. Nothing is drawn or stored.
TEST_F(PatchGridUnderAWindowManager, AFullDiskKeepsTheEarlierResultsAndTheBoxSaysWhy)
{
    InProgram([&] {
        ASSERT_TRUE(vistaro_test::WindowManagerRuns());
        vistaro::CImageWindow* window = Show(StoreImage(test_support::rgb_patchwork(60)), "grid");
        ASSERT_EQ(vistaro_test::AwaitManaged({&program_->Frame(), window}), "");
        const std::string earlier = "earlier results\n";
        const fs::path path = program_->Folder() / "grid.txt";
        std::ofstream(path) << earlier;
        IConfiguration& configuration = program_->App().Configuration();
        configuration.Set("patchgridmeasurement.m_columns", "3");
        configuration.Set("patchgridmeasurement.m_rows", "3");
        configuration.Set("patchgridmeasurement.m_outputfile", path.string());
        const std::string failure =
            "patch grid results not written to " + path.string() + ": " + std::generic_category().message(EFBIG);
        const std::vector<std::uint32_t> before = PaintedImage(*window);

        // "The file ... already exists. Do you want to replace it?": yes, and
        // from then on the disk is full, until the box is up.
        class FullDisk final : public DialogAndBox {
        public:
            FullDisk(const std::string& failure, std::size_t limit)
                : DialogAndBox(failure, "patch_grid_full_disk", &DialogAndBox::ClickOk), m_limit(limit)
            {
            }
            std::optional<test_support::file_size_limit> full;

        private:
            void BoxShown(wxDialog& box) override
            {
                full.reset(); // room again, for the screenshot
                EXPECT_EQ(box.GetTitle().utf8_string(), "Error");
            }
            int Script(wxDialog& asked) override
            {
                auto* question = dynamic_cast<wxMessageDialog*>(&asked);
                if (!question || !question->GetMessage().Contains("already exists"))
                    return wxID_NONE;
                full.emplace(m_limit);
                return wxID_YES;
            }
            std::size_t m_limit;
        } dialogs(failure, earlier.size());
        Run(*window, "measurepatches");
        dialogs.full.reset();
        EXPECT_EQ(dialogs.Count(), 2) << "the dialog and the box, each shown for real";
        EXPECT_TRUE(dialogs.BoxCame()) << "no box came";

        EXPECT_EQ(test_support::read_file(path), earlier);
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(program_->Folder()))
            if (entry.path().filename().string().starts_with(".grid.txt."))
                names.push_back(entry.path().filename().string());
        EXPECT_TRUE(names.empty()) << "a temporary file left: " << names.front();
        EXPECT_NE(program_->ProtocolText().find(failure + "\n"), std::string::npos);
        EXPECT_TRUE(PaintedImage(*window) == before) << "no grid drawn";
        EXPECT_EQ(configuration.Get("patchgridmeasurement.m_append", "unset"), "unset") << "nothing stored";
    });
}

} // namespace
