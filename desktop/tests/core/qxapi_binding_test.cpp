// The binding of libqxapi.so.0 against the fake library's variants. Every
// test checks in a fresh process, where the library starts unbound.
#include "core/qxapi_binding.h"

#include <gtest/gtest.h>

#include <qxapi/IImageManager.h>
#include <qxapi/qxapi.h>
#include <qxapi/qxapi_exception.h>

#include <test_support/fresh_process.h>
#include <test_support/scratch_dir.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include <vistaro_test/fake_installation.h>

namespace {
namespace fs = std::filesystem;
using vistaro_test::Installation;
using test_support::scoped_env;
using test_support::scratch_dir;
using test_support::in_fresh_process;

// The same text is thrown whichever function failed to bind.
const std::string ModuleLoadError = "module load error: libqxapi.so.0\nfile: vistaro, line: 114";

// Returns the message of the VistaroException that call throws, which must not be fatal. If
// nothing is thrown, it returns a marker text so the comparison fails readably; other exception
// types propagate.
template <typename Call>
std::string ModuleLoadErrorOf(Call call)
{
    try {
        call();
    } catch (const vistaro::VistaroException& error) {
        EXPECT_FALSE(error.fatal);
        return error.what();
    }
    return "(nothing thrown)";
}

TEST(QxapiBinding, WithoutInstallationTheLibraryIsMissing)
{
    in_fresh_process([] {
        // Settings text without an InstallPath entry counts as no installation.
        Installation none("Other=1\n");
        EXPECT_EQ(vistaro::PreloadInstalledQxapi(), "No QxApi installation found\n");
        EXPECT_EQ(ModuleLoadErrorOf([] { QVEX_Initialize(); }), ModuleLoadError);
        // After the first failure the library stays unbound, so a different function fails with
        // the same text.
        EXPECT_EQ(ModuleLoadErrorOf([] { QVEXPRIVATE(1); }), ModuleLoadError) << "every later call fails alike";
    });
}

TEST(QxapiBinding, UnreadableSettingLogsNothing)
{
    in_fresh_process([] {
        scratch_dir folder;
        // The setting names a folder, not a readable file, and preload logs nothing.
        scoped_env variable("QUORVEX_MACHINE_SETTINGS", folder.path().c_str());
        EXPECT_EQ(vistaro::PreloadInstalledQxapi(), "");
    });
}

TEST(QxapiBinding, InstallationWithoutTheLibraryLogsThreeLines)
{
    in_fresh_process([] {
        scratch_dir empty;
        // The install path exists but is empty, so the library file below QxapiLibraryFolder is
        // missing.
        Installation broken("InstallPath=" + empty.path().string() + "\n");
        const std::string path = (empty.path() / vistaro::QxapiLibraryFolder / "libqxapi.so.0").string();
        EXPECT_EQ(vistaro::PreloadInstalledQxapi(),
                  "Unable to load file " + path + "\ndefaulting to include API DLL\ncorrupt installation?\n");
        EXPECT_EQ(ModuleLoadErrorOf([] { QVEX_DeInitialize(); }), ModuleLoadError);
    });
}

// Global because CollectLine is handed over as a plain function pointer and cannot capture.
std::vector<std::string> collected;
void CollectLine(unsigned, const char* text)
{
    collected.emplace_back(text);
}

TEST(QxapiBinding, PreloadedLibraryIsBoundBySoname)
{
    in_fresh_process([] {
        Installation installed = Installation::Of("ok");
        // This result has no trailing newline, unlike the failure logs.
        EXPECT_EQ(vistaro::PreloadInstalledQxapi(), "using existing QxApi installation");
        EXPECT_EQ(QVEX_AddLogSinkFunction(&CollectLine), 0);
        EXPECT_EQ(QVEX_Initialize(), 0);
        // The library reports its own initialization through the sink added before it.
        EXPECT_EQ(collected, std::vector<std::string>{"QxApi init complete"});
        EXPECT_EQ(QVEX_DeInitialize(), 0);
        // A function the loaded variant does not export fails with the module load error, while
        // the ones it has keep working.
        EXPECT_EQ(ModuleLoadErrorOf([] { QVEX_GetImageType(1, nullptr); }), ModuleLoadError)
            << "a function the library lacks";
    });
}

// The library's exceptions thrown through its private interface are caught
// by their own types in the program, which does not link the library.
TEST(QxapiBinding, LibraryExceptionsThroughThePrivateInterface)
{
    in_fresh_process([] {
        Installation installed = Installation::Of("ok");
        vistaro::PreloadInstalledQxapi();
        // The private entry point with 1 returns the image manager as an untyped pointer.
        auto* manager = static_cast<IImageManager*>(QVEXPRIVATE(1));
        ASSERT_NE(manager, nullptr);
        manager->SilenceTIFFWarnings();
        EXPECT_EQ(manager->GetImageLabel(0), "silenced");
        try {
            manager->LoadImage("image.xyz", nullptr);
            ADD_FAILURE() << "nothing thrown";
        } catch (const IImageManager::Exception& error) {
            // Both the code and the message of the exception cross the library boundary intact.
            EXPECT_EQ(error.code, 8);
            EXPECT_EQ(std::string(error.what()), "Unknown image format! File extension must match.");
        }
        try {
            manager->SaveImage(1, "image.tif", nullptr);
            ADD_FAILURE() << "nothing thrown";
        } catch (const qxapi::Exception& error) {
            EXPECT_EQ(std::string(error.what()), "fake library failure");
        }
    });
}

TEST(QxapiBinding, MissingFunctionIsAModuleLoadError)
{
    in_fresh_process([] {
        Installation installed = Installation::Of("without_private");
        EXPECT_EQ(vistaro::PreloadInstalledQxapi(), "using existing QxApi installation");
        // A missing export does not stop the others from binding.
        EXPECT_EQ(QVEX_Initialize(), 0) << "present functions still bind";
        EXPECT_EQ(ModuleLoadErrorOf([] { QVEXPRIVATE(1); }), ModuleLoadError);
    });
}

// One library variant and its expected outcome. result stays -1 when an exception is expected,
// because the assignment is never reached.
struct InitializeCase {
    const char* variant;
    int result; // when nothing is thrown
    const char* thrown;
};

// Makes gtest print the variant name instead of the struct's raw bytes.
void PrintTo(const InitializeCase& c, std::ostream* os)
{
    *os << c.variant;
}

class ScriptedInitialize : public ::testing::TestWithParam<InitializeCase> {};

TEST_P(ScriptedInitialize, ResultOrTheLibrarysException)
{
    in_fresh_process([this] {
        Installation installed = Installation::Of(GetParam().variant);
        vistaro::PreloadInstalledQxapi();
        std::string thrown = "none";
        int result = -1;
        // The store's exception type is tried before the library's general one, so each case is
        // labelled by the first handler that matches.
        try {
            result = QVEX_Initialize();
        } catch (const IImageManager::Exception& error) {
            thrown = std::string("store: ") + error.what();
        } catch (const qxapi::Exception& error) {
            thrown = std::string("library: ") + error.what();
        }
        EXPECT_EQ(thrown, GetParam().thrown);
        EXPECT_EQ(result, GetParam().result);
    });
}

// Each instance is named after its variant, such as .../failing.
INSTANTIATE_TEST_SUITE_P(Variants, ScriptedInitialize,
                         ::testing::Values(InitializeCase{"ok", 0, "none"}, InitializeCase{"failing", 3, "none"},
                                           InitializeCase{"store_error", -1, "store: fake store failure"},
                                           InitializeCase{"library_error", -1, "library: fake library failure"}),
                         [](const auto& info) { return std::string(info.param.variant); });

} // namespace
