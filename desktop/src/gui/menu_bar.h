// The toolkit's menu bar built from a menu model.
#pragma once

#include <vector>

#include "core/menu_model.h"

class wxKeyEvent;
class wxMenuBar;

namespace vistaro {

// Popups become menus (nested popups submenus), items in popups normal
// items with their ids (a tab in the caption installs the accelerator),
// items outside popups empty menus titled with their caption.
wxMenuBar* BuildMenuBar(const std::vector<MenuNode>& menus);

// Whether the key with its Ctrl, Alt and Shift states is the accelerator of
// an item of the bar.
bool IsMenuAccelerator(const wxMenuBar& bar, const wxKeyEvent& key);

} // namespace vistaro
