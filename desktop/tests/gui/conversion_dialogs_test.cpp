// The sample-type conversion's dialog: its copy mode, which nothing reads.
#include "gui/conversion_dialogs.h"

#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/radiobox.h>

namespace {

TEST(ConvertDepthDialog, CopyModeIsGreyedOnCreateCopyAndSaysItIsNotUsed)
{
    vistaro::ConvertDepthDialog convert(nullptr, "convert image depth");
    EXPECT_FALSE(convert.m_copyMode->IsEnabled());
    EXPECT_EQ(convert.m_copyMode->GetStringSelection(), "create copy");
    EXPECT_EQ(convert.m_copyMode->GetToolTipText(),
              "Not used: the conversion always opens a copy in a new window; the original stays.");
    EXPECT_TRUE(convert.m_depth->IsEnabled());
}

} // namespace
