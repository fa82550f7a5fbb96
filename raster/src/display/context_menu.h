// The first popup of the display's context menu (its items, ids and texts).
#pragma once

#include <cstddef>

#include <lattix/window_host.h>

namespace display {

const menu_item_t* context_menu_items();
std::size_t context_menu_size();

} // namespace display
