// The demo tree as its generator writes it, moved elsewhere with the
// original gone: the program started on it reads the tree's own references.
#include "started_program.h"

#include <qxapi/qxapi.h>

#include <test_support/scratch_dir.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using app_test::Started;

TEST(DemoTreeGenerator, AMovedTreeReadsItsOwnReferences)
{
    test_support::in_fresh_process([&] {
        const test_support::scratch_dir written;
        const fs::path original = written.path() / "demo";
        const std::string command = "'" VISTARO_DEMO_TREE_TOOL "' '" + original.string() + "' >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        // The program's folder holds a copy; the original goes before it starts.
        Started program("real", {}, original);
        fs::remove_all(original);
        ASSERT_FALSE(fs::exists(original));
        ASSERT_TRUE(program.Init());

        using FindWhiteReference = unsigned (*)(const char*);
        EXPECT_NE(reinterpret_cast<FindWhiteReference>(vistaro::BindQxapiSymbol("QEVX_GetWhiteReferenceHandle"))(
                      "white target"),
                  0u);
        // A scan with the demo's settings takes the default white reference
        // from the file the tree names.
        ASSERT_EQ(QVEX_SetConfigurationString("WR_mode", "cached"), 0);
        const std::string protocol = program.ProtocolAfterLibraryLines();
        for (const char* refusal : {"couldn't open file", "error creating default white reference", "unable to load"})
            EXPECT_EQ(protocol.find(refusal), std::string::npos) << refusal << "\n" << protocol;
    });
}

} // namespace
