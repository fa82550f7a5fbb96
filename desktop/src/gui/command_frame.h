// Frames whose menu is built from a menu text and whose commands are
// dispatched through WindowClass.
#pragma once

#include <wx/frame.h>

#include <string>
#include <vector>

#include "core/menu_model.h"

class wxUpdateUIEvent;

namespace vistaro {

// A toolkit frame with the command part: menu and update-UI events of the
// ids 10000 to 20000 are dispatched, and an item (or a tool of its id) is
// enabled when a function is bound to the id (IsCommandEnabled). The window is created
// by the derived class. The menu's ids go back to `ids` when the frame goes.
class CommandFrame : public wxFrame, public WindowClass {
public:
    CommandFrame(std::string className, MenuIds& ids);
    ~CommandFrame() override;

    // Builds the menu bar from the text (its ids from the counter), records
    // the items and installs the bar.
    void InstallMenu(const std::string& menuText);

protected:
    // The update-UI rule: bound ids are enabled.
    virtual bool IsCommandEnabled(int id) { return IsBound(id); }

private:
    void OnMenuCommand(wxCommandEvent& event);
    void OnUpdateCommandUI(wxUpdateUIEvent& event);

    MenuIds& m_ids;
    std::vector<int> m_menuIds;
};

} // namespace vistaro
