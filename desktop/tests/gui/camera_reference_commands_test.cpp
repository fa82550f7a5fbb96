/*
 * Tests the black- and white-reference commands on images put in the store. The black reference
 * asks for the camera dynamics, asks before replacing an existing file or folder, writes the
 * library's reference file of column means to the 8- or 16-bit path that the configured output
 * mode selects, and puts each outcome in the protocol. The white-reference dialog writes its
 * profile on every OK while it stays open, refuses a bad row range, and shows an error box where
 * the file cannot be written. Each modal box is answered by an expectation passed to wxTEST_DIALOG
 * in the order the boxes come.
 */
#include "gui/camera_reference_commands.h"

#include <vistaro_test/modal_expectations.h>
#include "stored_image.h"

#include <wx/checkbox.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <qxapi/IImageManager.h>
#include <qxapi/qxapi.h>

#include <test_support/raster_fixture.h>
#include <test_support/reference_files.h>
#include <test_support/scratch_dir.h>

#include <cerrno>
#include <fstream>
#include <system_error>

#include "core/error_policy.h"
#include "vistaro_test/protocol_lines.h"
#include "vistaro_test/screenshot.h"

namespace {

namespace fs = std::filesystem;
using vistaro_test::ExpectBox;
using vistaro_test::ExpectMessage;
using gui_test::Store;
using gui_test::StoredImage;
using test_support::layout;
using test_support::test_raster;

// Answers the black-reference dialog with a choice of "camera dynamics".
class ChooseDynamics : public wxExpectModalBase<vistaro::CreateBlackReferenceDialog, ChooseDynamics> {
public:
    // The choice is the entry set in the camera dynamics box; the answer is the id the dialog
    // returns, OK or Cancel.
    ChooseDynamics(int choice, int answer) : m_choice(choice), m_answer(answer) {}

protected:
    int OnInvoked(vistaro::CreateBlackReferenceDialog* dialog) const override
    {
        EXPECT_EQ(dialog->GetTitle(), "Create black reference from image");
        // The box must start at its first entry before the test changes it.
        EXPECT_EQ(dialog->CameraDynamicsBox()->GetSelection(), 0);
        dialog->CameraDynamicsBox()->SetSelection(m_choice);
        return m_answer;
    }

private:
    int m_choice;
    int m_answer;
};

// The text must match the command's box character for character, the path in the middle.
ExpectBox OverwriteQuestion(const fs::path& path, int answer)
{
    return ExpectBox("File already exists!",
                     "The black reference file already exists in " + path.string() +
                         "\nDo you want to overwrite the black reference file? \n\nClick 'Yes' to overwrite. Click "
                         "'No' to canel and exit.",
                     wxYES_NO | wxICON_INFORMATION, answer);
}

// Three channels of 8 bits with the column means 10 + x, 20 + x, 30 + x.
test_raster DarkScan()
{
    // Four columns, two rows, three channels of 8 bits, interleaved.
    test_raster raster(4, 2, 3, 8, layout::interleaved);
    // Row 0 lies one above and row 1 one below, so each column's mean is exactly 10 * (c + 1) + x:
    // channel 0, column 2 holds 13 and 11, mean 12.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c)
                *raster.at(x, y, c) = static_cast<unsigned char>(10 * (c + 1) + x + (y == 0 ? 1 : -1));
    return raster;
}

// Each test gets its own scratch tree; the QxApi folder is made so the reference can be written
// there, while the reference files themselves do not exist yet.
struct BlackReferenceFolders {
    test_support::scratch_dir root;
    // Members are initialised in declaration order, so root exists before these paths are built
    // from it.
    fs::path configuration = root.path() / "Velmora" / "Vistaro";
    fs::path eightBit = root.path() / "Velmora" / "QxApi" / "blackref.8.current";
    fs::path sixteenBit = root.path() / "Velmora" / "QxApi" / "blackref.16.current";
    BlackReferenceFolders() { fs::create_directories(root.path() / "Velmora" / "QxApi"); }
};

TEST(BlackReferenceCommand, AsksBeforeReplacingAndWritesTheLibrarysReference)
{
    BlackReferenceFolders folders;
    StoredImage scan(DarkScan());
    // Three channels of four columns; the means run 10 to 13, 20 to 23 and 30 to 33, as DarkScan
    // makes them.
    const std::string expected = test_support::black_reference_file(
        3, 4, {10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33});

    const std::string written = "black reference written to " + folders.eightBit.string() + "\n";
    // Empties the protocol, so each later take holds only what one command wrote.
    vistaro_test::TakeProtocol();

    // Cancel: no file, the folder stays empty, and nothing goes to the protocol.
    wxTEST_DIALOG(vistaro::RunBlackReferenceCommand(nullptr, scan.handle, folders.configuration, Store()),
                  ChooseDynamics(1, wxID_CANCEL));
    EXPECT_TRUE(fs::is_empty(folders.eightBit.parent_path()));
    EXPECT_EQ(vistaro_test::TakeProtocol(), "");

    wxTEST_DIALOG(vistaro::RunBlackReferenceCommand(nullptr, scan.handle, folders.configuration, Store()),
                  ChooseDynamics(1, wxID_OK));
    EXPECT_EQ(test_support::read_file(folders.eightBit), expected);
    EXPECT_EQ(vistaro_test::TakeProtocol(), written);

    // An existing file makes the command ask; No keeps "previous" and the protocol says the file
    // was kept.
    std::ofstream(folders.eightBit) << "previous";
    wxTEST_DIALOG(vistaro::RunBlackReferenceCommand(nullptr, scan.handle, folders.configuration, Store()),
                  ChooseDynamics(1, wxID_OK), OverwriteQuestion(folders.eightBit, wxID_NO));
    EXPECT_EQ(test_support::read_file(folders.eightBit), "previous");
    EXPECT_EQ(vistaro_test::TakeProtocol(),
              "black reference not written to " + folders.eightBit.string() + ": the file was kept\n");

    wxTEST_DIALOG(vistaro::RunBlackReferenceCommand(nullptr, scan.handle, folders.configuration, Store()),
                  ChooseDynamics(1, wxID_OK), OverwriteQuestion(folders.eightBit, wxID_YES));
    EXPECT_EQ(test_support::read_file(folders.eightBit), expected);
    EXPECT_EQ(vistaro_test::TakeProtocol(), written);
}

TEST(BlackReferenceCommand, CurrentOutputModeChoosesTheSixteenBitFileAndAFolderThereStillAsks)
{
    BlackReferenceFolders folders;
    StoredImage scan(DarkScan());
    // The configured output mode chooses the 16-bit file in place of the 8-bit one.
    ASSERT_EQ(QVEX_SetConfigurationString("camoutputmode", "16bit/ch (even)"), 0);
    // A folder at the target path still counts as present, so the overwrite question comes; No
    // leaves the folder standing.
    fs::create_directory(folders.sixteenBit);
    wxTEST_DIALOG(vistaro::RunBlackReferenceCommand(nullptr, scan.handle, folders.configuration, Store()),
                  ChooseDynamics(0, wxID_OK), OverwriteQuestion(folders.sixteenBit, wxID_NO));
    EXPECT_TRUE(fs::is_directory(folders.sixteenBit));
    fs::remove(folders.sixteenBit);

    // Every second column: columns 0 and 2.
    wxTEST_DIALOG(vistaro::RunBlackReferenceCommand(nullptr, scan.handle, folders.configuration, Store()),
                  ChooseDynamics(0, wxID_OK));
    // Dynamics choice 0 in this mode keeps columns 0 and 2: three channels of two columns, means
    // 10 and 12, 20 and 22, 30 and 32.
    EXPECT_EQ(test_support::read_file(folders.sixteenBit), test_support::black_reference_file(3, 2, {10, 12, 20, 22, 30, 32}));
    EXPECT_FALSE(fs::exists(folders.eightBit));
}

TEST(BlackReferenceCommand, UnsuitableImageIsAnImagingErrorAndWritesNothing)
{
    BlackReferenceFolders folders;
    // A single channel, which the black reference refuses.
    StoredImage grey(test_raster(4, 2, 1, 8, layout::interleaved, 0, 3, 10));
    vistaro_test::TakeProtocol();
    std::exception_ptr error;
    // The exception is caught around wxTEST_DIALOG so that it can be classified after the dialog's
    // expectation has run.
    try {
        wxTEST_DIALOG(vistaro::RunBlackReferenceCommand(nullptr, grey.handle, folders.configuration, Store()),
                      ChooseDynamics(2, wxID_OK));
    } catch (...) {
        error = std::current_exception();
    }
    ASSERT_TRUE(error);
    // The refusal is classified with the title "Imaging error", and nothing is written to either
    // file.
    EXPECT_EQ(vistaro::ClassifyException(error).title, "Imaging error");
    EXPECT_TRUE(fs::is_empty(folders.eightBit.parent_path()));
    // The protocol names the 16-bit path and carries the same text that ClassifyException gives
    // for the error.
    EXPECT_EQ(vistaro_test::TakeProtocol(), "black reference not written to " + folders.sixteenBit.string() + ": " +
                                                vistaro::ClassifyException(error).text + "\n");
}

// The white-reference dialog with its controls reachable.
class WhiteReferenceDialog : public vistaro::MyCreateWhiteReferenceDialog {
public:
    using MyCreateWhiteReferenceDialog::MyCreateWhiteReferenceDialog;
    // True when either source radio button is set; the dialog opens with neither.
    bool EitherSourceSelected() const { return m_useActiveImage->GetValue() || m_useOtherImage->GetValue(); }
    // Sets the row fields and the entire-image check directly, as typed by the operator.
    void SetRange(const char* start, const char* end, bool entire)
    {
        m_startRowText->SetValue(start);
        m_endRowText->SetValue(end);
        m_entireImageCheck->SetValue(entire);
    }
};

test_raster BrightImage(int height)
{
    // Six columns; every sample of row y is 100 + y in all three channels, so rows a to b - 1
    // average 100 + (a + b - 1) / 2.
    test_raster raster(6, height, 3, 8, layout::interleaved);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 6; ++x)
            for (int c = 0; c < 3; ++c)
                *raster.at(x, y, c) = static_cast<unsigned char>(100 + y);
    return raster;
}

TEST(WhiteReferenceCommand, EveryOkWritesTheProfileAndTheDialogStaysOpen)
{
    test_support::scratch_dir folder;
    const fs::path profile = folder.path() / "wr0001.xml";
    StoredImage image(BrightImage(20));
    // The handle is cast to int, the type the dialog's constructor takes.
    WhiteReferenceDialog dialog(static_cast<int>(image.handle), nullptr, profile, Store());
    EXPECT_EQ(dialog.GetTitle(), "Create white reference from image");
    dialog.Show();
    // Fills the controls from the dialog's data before Validate reads them back.
    dialog.TransferDataToWindow();
    EXPECT_FALSE(dialog.EitherSourceSelected());
    EXPECT_FALSE(vistaro_test::WriteScreenshot("white_reference_dialog").empty());

    // Rows 0..19 average to 109.5.
    vistaro_test::TakeProtocol();
    // Validate does the OK's work: it writes the file yet returns false, which keeps the dialog
    // open for the next reference.
    EXPECT_FALSE(dialog.Validate());
    // Rows 0 to 19: 100 + 19 / 2 = 109.5.
    EXPECT_NE(test_support::read_file(profile).find(">109.5\t109.5\t"), std::string::npos) << test_support::read_file(profile);
    EXPECT_EQ(vistaro_test::TakeProtocol(), "white reference written to " + profile.string() + "\n");

    fs::remove(profile);
    // Start 10 after end 5 is refused with the invalid-range message, and no file is written.
    dialog.SetRange("10", "5", false);
    wxTEST_DIALOG(EXPECT_FALSE(dialog.Validate()), ExpectMessage(vistaro::InvalidRowRangeText));
    EXPECT_FALSE(fs::exists(profile));
    EXPECT_EQ(vistaro_test::TakeProtocol(),
              "white reference not written to " + profile.string() + ": the row range is invalid\n");

    // A row that is no whole number is named, not read as its first digits.
    dialog.SetRange("2,5", "4", false);
    wxTEST_DIALOG(EXPECT_FALSE(dialog.Validate()),
                  ExpectMessage("start row: \"2,5\" is not a whole number from \u22122147483648 to 2147483647"));
    EXPECT_FALSE(fs::exists(profile));

    // Rows 2 and 3 only.
    dialog.SetRange("2", "4", false);
    // Rows 2 and 3: (102 + 103) / 2 = 102.5, so the end row is not included.
    EXPECT_FALSE(dialog.Validate());
    EXPECT_NE(test_support::read_file(profile).find(">102.5\t102.5\t"), std::string::npos) << test_support::read_file(profile);

    // An end of -1 is not refused: the profile holds the mean of all 20 rows, 109.5, not that of
    // rows 10 to 19, 114.5.
    dialog.SetRange("10", "-1", false);
    EXPECT_FALSE(dialog.Validate());
    EXPECT_NE(test_support::read_file(profile).find(">109.5\t"), std::string::npos);
}

TEST(WhiteReferenceCommand, UnwritableFileShowsTheErrorBox)
{
    test_support::scratch_dir folder;
    // The folder "missing" is never made, so the write fails with ENOENT.
    const fs::path profile = folder.path() / "missing" / "wr0001.xml";
    StoredImage image(BrightImage(4));
    WhiteReferenceDialog dialog(static_cast<int>(image.handle), nullptr, profile, Store());
    dialog.TransferDataToWindow();
    vistaro_test::TakeProtocol();
    // The system's message for ENOENT, the same text in the box and in the protocol.
    const std::string reason = std::error_code(ENOENT, std::generic_category()).message();
    wxTEST_DIALOG(EXPECT_FALSE(dialog.Validate()),
                  ExpectBox("Error", "couldn't write the white reference file " + profile.string() + ": " + reason,
                            wxOK | wxICON_ERROR, wxID_OK));
    EXPECT_EQ(vistaro_test::TakeProtocol(), "white reference not written to " + profile.string() + ": " + reason + "\n");
}

// Presses OK once (the file is written, the dialog would stay), then Cancel.
class PressOkThenCancel : public wxExpectModalBase<vistaro::MyCreateWhiteReferenceDialog, PressOkThenCancel> {
protected:
    // Runs inside the command's modal loop: Validate, the OK, writes the file and returns false,
    // then Cancel ends the dialog.
    int OnInvoked(vistaro::MyCreateWhiteReferenceDialog* dialog) const override
    {
        dialog->TransferDataToWindow();
        EXPECT_FALSE(dialog->Validate());
        return wxID_CANCEL;
    }
};

TEST(WhiteReferenceCommand, CommandDialogAnsweredOkThenCancel)
{
    test_support::scratch_dir folder;
    const fs::path profile = folder.path() / "wr0001.xml";
    StoredImage image(BrightImage(2));
    wxTEST_DIALOG(vistaro::RunWhiteReferenceCommand(nullptr, static_cast<int>(image.handle), profile, Store()),
                  PressOkThenCancel());
    // The profile's header for BrightImage(2): three channels, six columns.
    EXPECT_NE(test_support::read_file(profile).find("<white_reference channels=\"3\" columns=\"6\">"), std::string::npos);
}

} // namespace
