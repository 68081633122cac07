// Menu screens: a title, function-key items F2, F3 ... in display order, each
// with its click zone, and the prompt line with the exit item.
#pragma once

#include <string>

namespace vok {

// Starts a menu: title on titleRow, items from firstItemRow, the prompt with
// (exitPrompt) or without the exit item; right click becomes Esc.
void openMenu(const std::string& title, int titleRow, int firstItemRow, bool exitPrompt);
// Adds "[Fn] - text" on the next item row with the key of Fn.
void addMenuItem(const std::string& text);

} // namespace vok
