#include "artwork/guide_text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "core/menu_model.h"
#include "core/resources.h"

namespace {

using vistaro::MenuNode;

// A caption as the menu shows it: without the mnemonic, the accelerator and
// the dots of an item that opens a dialog.
std::string Shown(const std::string& caption)
{
    std::string shown;
    for (const char c : caption.substr(0, caption.find('\t')))
        if (c != '&')
            shown += c;
    if (shown.size() >= 3 && shown.compare(shown.size() - 3, 3, "...") == 0)
        shown.erase(shown.size() - 3);
    while (!shown.empty() && shown.back() == ' ')
        shown.pop_back();
    return shown;
}

std::string Accelerator(const std::string& caption)
{
    const std::size_t tab = caption.find('\t');
    return tab == std::string::npos ? "" : caption.substr(tab + 1);
}

// The menu bars of the main window, the image windows and the plot windows.
std::vector<MenuNode> ProgramMenus()
{
    vistaro::RegisterResources();
    std::vector<MenuNode> menus;
    for (const char* name : {"menu_enduser.xml", "menu_image.xml", "menu_plot.xml"}) {
        vistaro::MenuIds ids;
        vistaro::ItemMap items;
        for (MenuNode& menu : vistaro::ParseMenu(vistaro::GetResource(name), ids, items))
            menus.push_back(std::move(menu));
    }
    return menus;
}

bool WordEndsAt(const std::string& text, std::size_t at)
{
    return at == text.size() || !std::isalnum(static_cast<unsigned char>(text[at]));
}

// The entry of `nodes` whose caption the text shows at `at` (the longest),
// or null.
const MenuNode* EntryAt(const std::vector<MenuNode>& nodes, const std::string& text, std::size_t at)
{
    const MenuNode* found = nullptr;
    for (const MenuNode& node : nodes) {
        const std::string caption = Shown(node.caption);
        if (caption.empty() || text.compare(at, caption.size(), caption) != 0 || !WordEndsAt(text, at + caption.size()))
            continue;
        if (!found || caption.size() > Shown(found->caption).size())
            found = &node;
    }
    return found;
}

// Follows the path from the " > " at `at` down the entries of `nodes`; the
// end of the path, or npos where the text names an entry they lack. A key
// in brackets right after an item, "(Ctrl+S", must be the item's own.
std::size_t Follow(const std::vector<MenuNode>& nodes, const std::string& text, std::size_t at,
                   std::vector<std::string>& wrongKeys)
{
    at += 3;
    const MenuNode* entry = EntryAt(nodes, text, at);
    if (!entry)
        return std::string::npos;
    at += Shown(entry->caption).size();
    if (entry->kind == MenuNode::Kind::Popup && text.compare(at, 3, " > ") == 0)
        return Follow(entry->children, text, at, wrongKeys);
    if (text.compare(at, 2, " (") == 0) {
        const std::string key = text.substr(at + 2, text.find_first_of(",)", at) - at - 2);
        if (key.find('+') != std::string::npos && key != Accelerator(entry->caption))
            wrongKeys.push_back(Shown(entry->caption) + " (" + key + ")");
    }
    return at;
}

// Every "Menu > entry > ..." of the guide must be in the program's menus, as
// the menus spell it.
TEST(GuideText, EveryMenuPathItNamesIsAMenuEntryOfTheProgram)
{
    const std::vector<MenuNode> menus = ProgramMenus();
    std::vector<std::string> unknown;
    std::vector<std::string> wrongKeys;
    for (const guide::Section& section : guide::GuideText)
        for (const guide::Block& block : section.blocks) {
            const std::string text = block.text;
            std::size_t next = 0;
            for (std::size_t at = text.find(" > "); at != std::string::npos; at = text.find(" > ", next)) {
                // The menu's name ends before the first " > ".
                std::size_t end = std::string::npos;
                for (const MenuNode& menu : menus) {
                    const std::string name = Shown(menu.caption);
                    if (at < name.size() || text.compare(at - name.size(), name.size(), name) != 0 ||
                        (at > name.size() && std::isalnum(static_cast<unsigned char>(text[at - name.size() - 1]))))
                        continue;
                    end = Follow(menu.children, text, at, wrongKeys);
                    if (end != std::string::npos)
                        break;
                }
                if (end == std::string::npos) {
                    const std::size_t from = text.rfind(' ', at == 0 ? 0 : at - 1);
                    unknown.push_back(text.substr(from == std::string::npos ? 0 : from + 1, 60));
                    end = at + 3;
                }
                next = end;
            }
        }
    EXPECT_EQ(unknown, std::vector<std::string>{});
    EXPECT_EQ(wrongKeys, std::vector<std::string>{});
}

} // namespace
