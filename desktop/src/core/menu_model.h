// Menus as data: the model of a menu text, the program's menu ids and the
// command dispatch of a frame. The windows layer turns a model into the
// toolkit's menu bar.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vistaro {

// The program's menu ids, handed out from 10000 one per menu item built.
// Past 20000 (the dispatch range's end) the lowest id released by a
// destroyed frame is reused; with none left, Next throws VistaroException
// "no free menu ids: close some windows".
class MenuIds {
public:
    static constexpr int First = 10000;
    static constexpr int Last = 20000;

    int Next();
    void Release(const std::vector<int>& ids);
    int Counter() const { return m_counter; }

private:
    int m_counter = First;
    std::set<int> m_released;
};

struct MenuItemInfo {
    std::string windowclass;
    std::string command;
};
using ItemMap = std::map<int, MenuItemInfo>;

struct MenuNode {
    enum class Kind { Popup, Item, Separator };
    Kind kind = Kind::Item;
    std::string caption; // UTF-8, "&" mnemonic, tab before the accelerator
    int id = -1;         // items in a popup; -1 for an empty top-level menu
    std::vector<MenuNode> children;
};

// The menu bar's entries: popups, and items outside any popup, which become
// empty top-level menus. A `popup` or `item` without `caption` ends the walk
// there, silently, keeping what was built. A text that does not parse
// throws VistaroException "error parsing menu: <n>" (origin menu, line 190).
// Items in popups take ids from `ids`; their `command` and `windowclass`
// (when either is present) go into `items`.
std::vector<MenuNode> ParseMenu(const std::string& text, MenuIds& ids, ItemMap& items);

// Every id the nodes hold.
std::vector<int> MenuIdsOf(const std::vector<MenuNode>& nodes);

// The lowest id whose item has the command, or -1.
int GetCommandId(const ItemMap& items, const std::string& command);
// The windowclass of that item, or empty.
std::string GetWindowClass(const ItemMap& items, const std::string& command);

// The command part of every frame: its item map and the functions bound to
// its ids.
class WindowClass {
public:
    explicit WindowClass(std::string className) : m_className(std::move(className)) {}
    virtual ~WindowClass() = default;

    // Runs the function bound to the id; an unbound id throws
    // VistaroException "Unconnected menu command. Check XML resource!".
    virtual void DispatchCommand(int id);

    // Binds the function to the id of the command word (-1 when the menu
    // lacks it: stored there and never run).
    void BindCommand(const std::string& command, std::function<void()> function);
    bool IsBound(int id) const { return id != -1 && m_commands.count(id) != 0; }

    const std::string& ClassName() const { return m_className; }
    ItemMap& Items() { return m_items; }
    const ItemMap& Items() const { return m_items; }

private:
    std::string m_className;
    std::map<int, std::function<void()>> m_commands;
    ItemMap m_items;
};

} // namespace vistaro
