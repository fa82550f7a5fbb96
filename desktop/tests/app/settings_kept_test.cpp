// The settings file as the program keeps it beside a second copy of the
// program and in a folder that cannot be written, and the start without the
// English locale.
#include <test_support/permissions_apply.h>
#include <vistaro_test/await.h>
#include <vistaro_test/child_process.h>
#include <vistaro_test/modal_expectations.h>
#include <vistaro_test/screenshot.h>
#include <vistaro_test/window_manager.h>

#include <dlfcn.h>
#include <locale.h>
#include <sys/wait.h>

#include <wx/msgdlg.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "gui/colorimetry_dialog.h"
#include "gui/colorimetry_object.h"
#include "real_dialogs.h"
#include "started_program.h"

// Locales the system is to lack, as on a machine that has German alone: the
// names that begin so are refused, whether set or made.
std::vector<std::string> LocalesMissing;

namespace {

bool LocaleMissing(const char* locale)
{
    if (locale)
        for (const std::string& missing : LocalesMissing)
            if (std::string_view(locale).substr(0, missing.size()) == missing)
                return true;
    return false;
}

template <typename F>
F NextDefinition(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" __attribute__((visibility("default"))) char* setlocale(int category, const char* locale)
{
    static const auto real = NextDefinition<char* (*)(int, const char*)>("setlocale");
    return LocaleMissing(locale) ? nullptr : real(category, locale);
}

extern "C" __attribute__((visibility("default"))) locale_t newlocale(int mask, const char* locale, locale_t base)
{
    static const auto real = NextDefinition<locale_t (*)(int, const char*, locale_t)>("newlocale");
    if (!LocaleMissing(locale))
        return real(mask, locale, base);
    errno = ENOENT;
    return nullptr;
}

namespace {
namespace fs = std::filesystem;
using app_test::Started;

std::string SettingElement(const std::string& name, const std::string& value)
{
    return "<parameter name=\"" + name + "\" value=\"" + value + "\"/>";
}

// Two copies of the program on one settings file, each under a window
// manager: the other copy (the program, in a process of its own) starts as
// this one does, which then shows the colorimetry window the file keeps
// hidden and quits; the other copy, which changed only the scanner it
// chose, quits last. The file keeps this copy's change, the other copy's
// scanner and what neither changed; neither copy says a word.
TEST(SettingsOfTwoCopies, TheCopyThatQuitsLastKeepsWhatTheOtherWrote)
{
    test_support::in_fresh_process([&] {
        vistaro_test::StartTestWaits(2 * vistaro_test::TestWaitBudget);
        vistaro_test::WindowManager manager;
        ASSERT_TRUE(vistaro_test::WindowManagerRuns());
        Started program("ok", {});
        program.WriteConfiguration(SettingElement("earlier", "1") + SettingElement("colorimetry:visible", "0"));

        // The same folders (the variables Started set), its protocol to a
        // file; it reads the settings long before this copy writes them.
        const fs::path protocol = program.Folder() / "other copy.log";
        vistaro_test::ChildProcess::Options options;
        options.output = protocol.string();
        options.environment = {{"VISTARO_PROTOCOL_STDERR", "1"}};
        vistaro_test::ChildProcess other({VISTARO_PROGRAM}, options);
        ASSERT_TRUE(other.Started());
        ASSERT_TRUE(program.Init());
        // A whole start of the program, the library's included: longer than
        // one step.
        unsigned long otherWindow = 0;
        EXPECT_TRUE(vistaro_test::AwaitWithToolkit(
            [&] {
                for (const unsigned long window : vistaro_test::StackingOrder())
                    if (window != vistaro_test::XWindowOf(program.Frame()) &&
                        vistaro_test::XWindowTitle(window) == "Vistaro")
                        otherWindow = window;
                return otherWindow && vistaro_test::Viewable(otherWindow) &&
                       test_support::read_file(protocol).find("Init complete.") != std::string::npos;
            },
            3 * vistaro_test::WaitLimit))
            << "the other copy did not start: " << test_support::read_file(protocol);
        ASSERT_NE(otherWindow, 0u);

        ASSERT_EQ(program.App().Configuration().Get("colorimetry:visible", ""), "0");
        program.Dispatch("showcolorimetry");
        vistaro::CColorimetryDialog* colorimetry = vistaro::g_colorimetry.Dialog();
        ASSERT_NE(colorimetry, nullptr);
        EXPECT_EQ(vistaro_test::AwaitManaged({colorimetry}), "");
        const vistaro_test::ProbedScreenshot both = vistaro_test::WriteScreenshotShowing(
            "settings_two_copies", [&](const wxImage& screen) { return vistaro_test::ShowsPainted(screen, *colorimetry); });
        EXPECT_TRUE(both.shown) << "this copy's colorimetry window is not on the screen: " << both.path;
        EXPECT_TRUE(vistaro_test::Viewable(otherWindow)) << "the other copy's main window, under this copy's";
        {
            const vistaro_test::FailingHook<wxTestingModalHook> noBox;
            program.Dispatch("quitapplication");
        }
        program.End(true);
        EXPECT_NE(program.ConfigurationFile().find(SettingElement("colorimetry:visible", "1")), std::string::npos);

        vistaro_test::CloseXWindow(otherWindow);
        const std::optional<int> status = other.WaitFor(2 * vistaro_test::WaitLimit); // its whole end
        ASSERT_TRUE(status) << "the other copy did not end at the close request";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
        const std::string otherProtocol = test_support::read_file(protocol);
        EXPECT_EQ(otherProtocol.find("Unable to write"), std::string::npos) << otherProtocol;

        const std::string written = program.ConfigurationFile();
        EXPECT_NE(written.find(SettingElement("colorimetry:visible", "1")), std::string::npos)
            << "this copy's change is lost:\n" << written;
        EXPECT_NE(written.find(SettingElement("use_scanner", "Demo scanner")), std::string::npos)
            << "the other copy's change is missing:\n" << written;
        EXPECT_NE(written.find(SettingElement("earlier", "1")), std::string::npos) << written;
    });
}

// A settings folder that cannot be made (a home folder that cannot be
// written) or cannot be written (vistaro.xml in it can): the program starts
// (with the defaults, or with what the file holds), a box in front of the
// operator names the folder and the system's reason, and so does the
// protocol. At Quit a folder that is there is named again; one that is not
// is not (said once). Nothing is written. Permissions refuse the superuser
// too.
struct FolderCase {
    const char* name;
    bool folderThere;
};

void PrintTo(const FolderCase& c, std::ostream* out)
{
    *out << c.name;
}

class SettingsFolderNotWritable : public ::testing::TestWithParam<FolderCase> {};

TEST_P(SettingsFolderNotWritable, IsSaidAtStartNamingTheFolderAndTheReason)
{
    const bool folderThere = GetParam().folderThere;
    test_support::in_fresh_process([&] {
        vistaro_test::WindowManager manager;
        ASSERT_TRUE(vistaro_test::WindowManagerRuns());
        Started program("ok", {});
        const fs::path folder = program.Folder() / "Velmora" / "Vistaro";
        const std::string stored = "<Configuration>" + SettingElement("colorimetry:visible", "0") + "</Configuration>";
        if (folderThere)
            program.WriteConfigurationFile(stored);
        const test_support::unwritable_folder unwritable(folderThere ? folder : program.Folder());
        const test_support::permissions_apply plainRights;

        std::vector<std::string> boxes; // title: text
        wxDialog* shown = nullptr;
        app_test::RealDialogs dialogs(
            [&](wxDialog& dialog, unsigned long window, const wxImage& screen) {
                shown = &dialog;
                auto* box = dynamic_cast<wxMessageDialog*>(&dialog);
                ASSERT_NE(box, nullptr);
                boxes.push_back((box->GetCaption() + ": " + box->GetMessage()).utf8_string());
                if (boxes.size() == 1) {
                    EXPECT_TRUE(vistaro_test::ShowsPainted(screen, window)) << "the box is not on the screen";
                    EXPECT_TRUE(vistaro_test::WritePng(screen, vistaro_test::ScreenshotPath(
                                                                   std::string("settings_not_kept_") + GetParam().name)));
                }
            },
            [&](unsigned long) {
                if (shown)
                    vistaro_test::EndModalDialog(*shown);
                shown = nullptr;
            });
        const auto said = [&boxes] {
            std::string all;
            for (const std::string& box : boxes)
                all += "\n" + box;
            return all;
        };
        ASSERT_TRUE(program.Init()) << "boxes:" << said();
        const std::string denied = std::error_code(EACCES, std::generic_category()).message();
        const std::string told =
            folderThere ? "The settings folder " + folder.string() + " cannot be written: " + denied +
                              ".\nThe settings of this run will not be kept."
                        : "The settings folder " + folder.string() + " cannot be created: " + denied +
                              ".\nThe program starts with the default settings; the settings of this run will not "
                              "be kept.";
        ASSERT_EQ(boxes.size(), 1u) << "boxes:" << said();
        EXPECT_EQ(boxes[0], "Settings not kept: " + told);
        EXPECT_NE(program.ProtocolText().find(told + "\n"), std::string::npos) << program.ProtocolText();
        EXPECT_EQ(vistaro::g_colorimetry.Dialog()->IsShown(), !folderThere) << "the file read when it is there";

        program.Dispatch("quitapplication");
        program.End(true);
        std::vector<std::string> expected = {"Settings not kept: " + told};
        if (folderThere)
            expected.push_back("Settings not saved: Unable to write configuration to the folder " + folder.string() +
                               ": " + denied + "\nThe settings of this run are lost.");
        EXPECT_EQ(boxes, expected);
        if (folderThere) {
            EXPECT_EQ(program.ConfigurationFile(), stored);
        } else {
            EXPECT_FALSE(fs::exists(program.Folder() / "Velmora"));
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Folders, SettingsFolderNotWritable,
                         ::testing::Values(FolderCase{"HomeNotWritable", false},
                                           FolderCase{"FolderNotWritable", true}),
                         [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

// A machine without the English locale: the protocol says what that means
// in words an operator can use, numbers are written as in English, and texts
// convert as UTF-8 unless C.UTF-8 is missing too, which it then says.
struct LocaleCase {
    const char* name;
    std::vector<std::string> missing;
    const char* said;
    bool utf8; // texts convert as UTF-8
};

void PrintTo(const LocaleCase& c, std::ostream* out)
{
    *out << c.name;
}

class WithoutEnglishLocale : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(WithoutEnglishLocale, TheProtocolSaysWhatItMeans)
{
    const LocaleCase& c = GetParam();
    test_support::in_fresh_process([&] {
        LocalesMissing = c.missing;
        Started program("ok", {});
        ASSERT_TRUE(program.Init());
        const std::string protocol = program.ProtocolText();
        EXPECT_EQ(protocol.rfind(std::string(c.said) + "\nusing existing QxApi installation", 0), 0u) << protocol;
        EXPECT_EQ(wxString::Format("%g", 0.5), "0.5");
        const std::string accented = "r\xc3\xa9" "f\xc3\xa9rence";
        EXPECT_EQ(wxString::FromUTF8(accented).ToStdString() == accented, c.utf8) << "texts by the locale";
        LocalesMissing.clear();
    });
}

INSTANTIATE_TEST_SUITE_P(
    Machines, WithoutEnglishLocale,
    ::testing::Values(LocaleCase{"GermanAlone", {"en", "En"}, "English locale not installed; numbers use the C conventions",
                                 true},
                      LocaleCase{"WithoutUtf8", {"en", "En", "C.UTF-8"},
                                 "English locale not installed; numbers use the C conventions, and texts outside "
                                 "ASCII do not convert",
                                 false}),
    [](const ::testing::TestParamInfo<LocaleCase>& info) { return std::string(info.param.name); });

} // namespace
