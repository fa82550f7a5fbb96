/*
 * Tests two helpers for the camera's black reference. One decides whether its samples are 16-bit,
 * from a dynamics choice or, for the current library settings, from the library's output-mode
 * text. The other builds the path of its file relative to the configuration folder.
 */
#include "core/camera_reference_black.h"

#include <gtest/gtest.h>

#include <test_support/scratch_dir.h>

namespace {

using vistaro::CameraDynamics;

// Both forced choices ignore the mode text. Under CurrentApiSettings the three 16bit/ch modes give
// 16-bit and "8bit/ch" gives 8-bit. A missing mode also gives 8-bit, while the upper-case spelling
// of the 8-bit mode gives 16-bit.
TEST(BlackReference, SampleDepthFromTheChoiceAndTheLibrarysOutputMode)
{
    struct Case {
        CameraDynamics dynamics;
        std::optional<std::string> mode;
        bool sixteenBit;
    };
    const Case cases[] = {
        {CameraDynamics::CurrentApiSettings, "16bit/ch (avg)", true},
        {CameraDynamics::CurrentApiSettings, "16bit/ch (even)", true},
        {CameraDynamics::CurrentApiSettings, "16bit/ch (odd)", true},
        {CameraDynamics::CurrentApiSettings, "8bit/ch", false},
        {CameraDynamics::CurrentApiSettings, "8BIT/CH", true}, // case-sensitive
        {CameraDynamics::CurrentApiSettings, std::nullopt, false},
        {CameraDynamics::Force8Bit, "16bit/ch (avg)", false},
        {CameraDynamics::Force16Bit, "8bit/ch", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vistaro::BlackReferenceIsSixteenBit(c.dynamics, c.mode), c.sixteenBit)
            << static_cast<int>(c.dynamics) << " " << c.mode.value_or("(none)");
}

TEST(BlackReference, FileBesideTheConfigurationFolder)
{
    test_support::scratch_dir root;
    const std::filesystem::path config = root.path() / "Velmora" / "Vistaro";
    // The file lies in a sibling folder of the configuration folder, and its name carries the
    // depth: blackref.8.current or blackref.16.current.
    EXPECT_EQ(vistaro::BlackReferencePath(config, false), root.path() / "Velmora" / "QxApi" / "blackref.8.current");
    // A trailing separator on the configuration path leads to the same file.
    EXPECT_EQ(vistaro::BlackReferencePath(config / "", true),
              root.path() / "Velmora" / "QxApi" / "blackref.16.current");
    // The library's own folder in another case is the same folder.
    std::filesystem::create_directories(root.path() / "Velmora" / "qxapi");
    // Once a sibling folder exists whose name differs only in case, the path takes that existing
    // folder's spelling.
    EXPECT_EQ(vistaro::BlackReferencePath(config, true), root.path() / "Velmora" / "qxapi" / "blackref.16.current");
}

} // namespace
