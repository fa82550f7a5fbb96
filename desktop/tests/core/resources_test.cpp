/*
 * Checks embedded resources. Each registered text must equal its source file byte for byte, and an
 * unknown name gives an empty text. The release text is built from two resources. Menu XML is
 * parsed into items whose command ids come from a counter starting at 10000 and carried in a
 * MenuIds object, so menus parsed with the same object continue one numbering. SetUp registers the
 * resources before every case.
 */
#include "core/resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/menu_model.h"

namespace {

using vistaro::GetResource;

class Resources : public ::testing::Test {
protected:
    void SetUp() override { vistaro::RegisterResources(); }
};

// Reads the named file from the VISTARO_RESOURCES folder. A missing file yields an empty string.
std::string SourceFile(const std::string& name)
{
    std::ifstream in(std::filesystem::path(VISTARO_RESOURCES) / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(Resources, EveryFileByteForByteAndUnknownNamesEmpty)
{
    for (const char* name : {"menu_enduser.xml", "menu.xml", "menu_image.xml", "menu_plot.xml", "current_release",
                             "svnversion"})
        EXPECT_EQ(GetResource(name), SourceFile(name)) << name;
    EXPECT_EQ(GetResource("svnversion"), "154M\n");
    EXPECT_EQ(GetResource("menu_script.xml"), "");
}

TEST_F(Resources, ReleaseTextFromTheLastNonEmptyLine)
{
    // The release line, the version in parentheses and a blank line come first, followed by
    // further text.
    EXPECT_EQ(vistaro::GetReleaseText().substr(0, 15), "1.7.0 (154M)\n\nC");
    // current_release gives 1.8.1, with the trailing blank lines skipped. svnversion's "\n20\n1\n"
    // shows as 201, its line breaks dropped. An empty release leaves nothing before " (201)".
    vistaro::g_resources["current_release"] = "Releases\r1.0\n1.8.1\n\n\n";
    vistaro::g_resources["svnversion"] = "\n20\n1\n";
    EXPECT_EQ(vistaro::GetReleaseText().substr(0, 13), "1.8.1 (201)\n\n");
    vistaro::g_resources["current_release"] = "";
    EXPECT_EQ(vistaro::GetReleaseText().substr(0, 6), " (201)");
}

struct MenuCase {
    const char* name;
    std::size_t items;
    int firstId;
    int lastId;
};

TEST_F(Resources, MenuTextsBuiltFirstTakeTheirIds)
{
    // Each menu is parsed with fresh ids, so numbering starts at 10000 and runs without gaps; for
    // example, 28 items take 10000..10027.
    const MenuCase cases[] = {
        {"menu_enduser.xml", 11, 10000, 10010}, {"menu.xml", 28, 10000, 10027}, {"menu_image.xml", 18, 10000, 10017},
        {"menu_plot.xml", 5, 10000, 10004}};
    for (const MenuCase& c : cases) {
        vistaro::MenuIds ids;
        vistaro::ItemMap items;
        const std::vector<int> built = vistaro::MenuIdsOf(vistaro::ParseMenu(GetResource(c.name), ids, items));
        ASSERT_EQ(built.size(), c.items) << c.name;
        EXPECT_EQ(built.front(), c.firstId) << c.name;
        EXPECT_EQ(built.back(), c.lastId) << c.name;
    }
}

TEST_F(Resources, EndUserAndDeveloperCommandIds)
{
    // ids is shared by both parses, so the developer menu continues after the end-user menu's
    // 10000..10010 from 10011: openimage is its second item at 10012.
    vistaro::MenuIds ids;
    vistaro::ItemMap enduser;
    vistaro::ParseMenu(GetResource("menu_enduser.xml"), ids, enduser);
    // Ids 10004, 10005 and 10007 exist but are not checked. testfunction5 is not in the end-user
    // menu, so the lookup gives -1.
    const std::pair<const char*, int> words[] = {{"openimage", 10000}, {"saveimage", 10001}, {"quitapplication", 10002},
                                                 {"scan_now", 10003}, {"configurescanners", 10006},
                                                 {"showcolorimetry", 10008}, {"showmanualvistaro", 10009},
                                                 {"showsplash", 10010}, {"testfunction5", -1}};
    for (const auto& [word, id] : words)
        EXPECT_EQ(vistaro::GetCommandId(enduser, word), id) << word;
    EXPECT_EQ(vistaro::GetWindowClass(enduser, "saveimage"), "ImageWindow");

    vistaro::ItemMap developer;
    vistaro::ParseMenu(GetResource("menu.xml"), ids, developer);
    EXPECT_EQ(vistaro::GetCommandId(developer, "openimage"), 10012) << "the counter goes on";
    EXPECT_EQ(vistaro::GetCommandId(developer, "testfunction5"), 10011 + 23);
    EXPECT_EQ(vistaro::GetCommandId(developer, "showsplash"), 10011 + 17);
}

TEST_F(Resources, ImageMenuItemsBelongToTheImageWindowButTheLast)
{
    vistaro::MenuIds ids;
    vistaro::ItemMap items;
    vistaro::ParseMenu(GetResource("menu_image.xml"), ids, items);
    ASSERT_EQ(items.size(), 18u);
    for (const auto& [id, info] : items)
        EXPECT_EQ(info.windowclass, id == 10017 ? "" : "ImageWindow") << info.command;
    EXPECT_EQ(items.at(10017).command, "measurepatches");
    EXPECT_EQ(vistaro::GetCommandId(items, "copyselection"), 10012);
}

} // namespace
