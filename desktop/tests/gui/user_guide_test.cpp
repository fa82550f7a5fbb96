#include "gui/user_guide.h"

#include "modal_expectations.h"

#include <test_support/scratch_dir.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vistaro_test/protocol_lines.h"

namespace {

using gui_test::ExpectBox;

class UserGuide : public ::testing::Test {
protected:
    void SetUp() override
    {
        vistaro::SetDocumentLauncher([this](const std::filesystem::path& path) {
            launched_.push_back(path);
            return viewer_;
        });
    }
    void TearDown() override { vistaro::SetDocumentLauncher({}); }

    test_support::scratch_dir folder_;
    std::vector<std::filesystem::path> launched_;
    bool viewer_ = true;
};

TEST_F(UserGuide, PresentGuideGoesToTheLauncher)
{
    const std::filesystem::path guide = folder_.write_file("doc/vistaro_guide.pdf", "%PDF-1.4\n");
    vistaro::ShowUserGuide(folder_.path());
    EXPECT_EQ(launched_, std::vector<std::filesystem::path>{guide});
}

TEST_F(UserGuide, WithoutAViewerThePathIsLoggedAndShown)
{
    const std::filesystem::path guide = folder_.write_file("doc/vistaro_guide.pdf", "%PDF-1.4\n");
    viewer_ = false;
    wxTEST_DIALOG(vistaro::ShowUserGuide(folder_.path()),
                  ExpectBox("Vistaro guide", "No program could open the guide. It is the file\n" + guide.string(),
                            wxOK | wxICON_INFORMATION, wxID_OK));
    EXPECT_EQ(launched_, std::vector<std::filesystem::path>{guide});
    EXPECT_EQ(vistaro_test::TakeProtocol(), "no viewer for document file: " + guide.string() + "\n");
}

TEST_F(UserGuide, TheBuildPutsTheGuideBesideTheProgram)
{
    vistaro::ShowUserGuide(VISTARO_PROGRAM_DIR);
    ASSERT_EQ(launched_.size(), 1u);
    EXPECT_EQ(launched_[0], std::filesystem::path(VISTARO_PROGRAM_DIR) / "doc" / "vistaro_guide.pdf");
    std::ifstream guide(launched_[0], std::ios::binary);
    std::string head(5, '\0');
    guide.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");
}

TEST_F(UserGuide, MissingGuideIsLoggedAndBoxed)
{
    wxTEST_DIALOG(vistaro::ShowUserGuide(folder_.path()),
                  ExpectBox("Error", "Unable to open document. Check installation.", wxOK | wxICON_ERROR, wxID_OK));
    EXPECT_TRUE(launched_.empty());
    EXPECT_EQ(vistaro_test::TakeProtocol(), "unable to open document file: " + (folder_.path() / "doc" / "vistaro_guide.pdf").string() + "\n");
}

} // namespace
