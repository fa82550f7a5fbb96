#include "gui/menu_bar.h"

#include <wx/menu.h>

namespace vistaro {

namespace {

void Fill(wxMenu& menu, const std::vector<MenuNode>& nodes)
{
    for (const MenuNode& node : nodes) {
        switch (node.kind) {
        case MenuNode::Kind::Popup: {
            auto* submenu = new wxMenu;
            Fill(*submenu, node.children);
            menu.AppendSubMenu(submenu, wxString::FromUTF8(node.caption));
            break;
        }
        case MenuNode::Kind::Item:
            menu.Append(node.id, wxString::FromUTF8(node.caption));
            break;
        case MenuNode::Kind::Separator:
            menu.AppendSeparator();
            break;
        }
    }
}

} // namespace

wxMenuBar* BuildMenuBar(const std::vector<MenuNode>& menus)
{
    auto* bar = new wxMenuBar;
    for (const MenuNode& node : menus) {
        auto* menu = new wxMenu;
        Fill(*menu, node.children);
        bar->Append(menu, wxString::FromUTF8(node.caption));
    }
    return bar;
}

} // namespace vistaro
