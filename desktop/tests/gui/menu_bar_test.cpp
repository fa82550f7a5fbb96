#include "gui/menu_bar.h"

#include <gtest/gtest.h>

#include <wx/accel.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include <memory>

namespace {

TEST(MenuBar, MenusSubmenusItemsAndAccelerators)
{
    vistaro::MenuIds ids;
    vistaro::ItemMap items;
    const auto menus = vistaro::ParseMenu(
        R"(<menu><item caption="Empty"/><popup caption="&amp;File">
             <item caption="&amp;Open image...&#009;Ctrl+O" command="openimage"/>
             <popup caption="New"><item caption="Plot"/></popup><separator/>
             <item caption="Q&amp;uit" command="quitapplication"/></popup></menu>)",
        ids, items);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Vistaro");
    wxMenuBar* bar = vistaro::BuildMenuBar(menus);
    frame->SetMenuBar(bar);

    ASSERT_EQ(bar->GetMenuCount(), 2u);
    EXPECT_EQ(bar->GetMenuLabelText(0), "Empty");
    EXPECT_EQ(bar->GetMenu(0)->GetMenuItemCount(), 0u);
    EXPECT_EQ(bar->GetMenuLabel(1), "&File");
    const wxMenu* file = bar->GetMenu(1);
    ASSERT_EQ(file->GetMenuItemCount(), 4u);
    EXPECT_TRUE(file->FindItemByPosition(1)->IsSubMenu());
    EXPECT_TRUE(file->FindItemByPosition(2)->IsSeparator());

    const wxMenuItem* open = bar->FindItem(10000);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->GetItemLabelText(), "Open image...");
    const std::unique_ptr<wxAcceleratorEntry> accelerator(open->GetAccel());
    ASSERT_NE(accelerator, nullptr);
    EXPECT_EQ(accelerator->GetKeyCode(), 'O');
    EXPECT_EQ(accelerator->GetFlags(), wxACCEL_CTRL);
    EXPECT_EQ(bar->FindItem(10001)->GetItemLabelText(), "Plot");
    EXPECT_EQ(bar->FindItem(10002)->GetItemLabelText(), "Quit");
    frame->Destroy();
}

} // namespace
