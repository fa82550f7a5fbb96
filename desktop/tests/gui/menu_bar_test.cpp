/*
 * Checks that menu XML read by ParseMenu, which fills the given MenuIds and ItemMap, becomes a
 * wxMenuBar through BuildMenuBar, with its labels, submenus, separators, ids and accelerators. It
 * also checks that IsMenuAccelerator matches a key event against the accelerators of a built bar.
 * Each test hangs the bar on a frame and frees the frame when done.
 */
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
    // A top-level item with no popup is expected to become an empty menu of its own, "Empty" here.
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
    // GetMenuLabel keeps the mnemonic that "&amp;" decoded into, while GetMenuLabelText strips it.
    EXPECT_EQ(bar->GetMenuLabel(1), "&File");
    const wxMenu* file = bar->GetMenu(1);
    ASSERT_EQ(file->GetMenuItemCount(), 4u);
    EXPECT_TRUE(file->FindItemByPosition(1)->IsSubMenu());
    EXPECT_TRUE(file->FindItemByPosition(2)->IsSeparator());

    // Items are expected to get ids from 10000 upward in document order, so "Plot" takes 10001
    // even though it has no command.
    const wxMenuItem* open = bar->FindItem(10000);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->GetItemLabelText(), "Open image...");
    // GetAccel hands back a newly allocated entry that the caller must delete, hence the
    // unique_ptr.
    const std::unique_ptr<wxAcceleratorEntry> accelerator(open->GetAccel());
    ASSERT_NE(accelerator, nullptr);
    EXPECT_EQ(accelerator->GetKeyCode(), 'O');
    EXPECT_EQ(accelerator->GetFlags(), wxACCEL_CTRL);
    EXPECT_EQ(bar->FindItem(10001)->GetItemLabelText(), "Plot");
    EXPECT_EQ(bar->FindItem(10002)->GetItemLabelText(), "Quit");
    // A top-level window is destroyed at idle time rather than deleted, and the bar goes with it.
    frame->Destroy();
}

TEST(MenuBar, AKeyIsAnAcceleratorWithExactlyItsModifiers)
{
    vistaro::MenuIds ids;
    vistaro::ItemMap items;
    const auto menus = vistaro::ParseMenu(
        R"(<menu><popup caption="&amp;Image"><item caption="&amp;Save image...&#009;Ctrl+S"/>
             <popup caption="Plot"><item caption="Profile&#009;Ctrl+Shift+P"/></popup></popup></menu>)",
        ids, items);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Vistaro");
    frame->SetMenuBar(vistaro::BuildMenuBar(menus));
    struct Case {
        int code;
        bool control;
        bool shift;
        bool alt;
        bool accelerator;
    };
    // Lower-case 's' matches Ctrl+S, an extra Shift or Alt does not, Ctrl+P alone misses
    // Ctrl+Shift+P, the accelerator in the nested "Plot" menu still counts, and '2' has none.
    const Case cases[] = {{'S', true, false, false, true},  {'s', true, false, false, true},
                          {'S', false, false, false, false}, {'S', true, true, false, false},
                          {'S', true, false, true, false},  {'P', true, true, false, true},
                          {'P', true, false, false, false}, {'2', true, false, false, false}};
    for (const Case& c : cases) {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = c.code;
        key.m_controlDown = c.control;
        key.m_shiftDown = c.shift;
        key.m_altDown = c.alt;
        // The streamed code and flags name the failing case.
        EXPECT_EQ(vistaro::IsMenuAccelerator(*frame->GetMenuBar(), key), c.accelerator)
            << static_cast<char>(c.code) << c.control << c.shift << c.alt;
    }
    frame->Destroy();
}

} // namespace
