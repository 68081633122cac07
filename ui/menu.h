// Menu screens: a title, function-key items F2, F3 ... in display order, each
// with its click zone, and the prompt line with the exit item.
#pragma once

#include <cstdint>
#include <string>

namespace vok {

// Starts a menu: title on titleRow, items from firstItemRow, the prompt with
// (exitPrompt) or without the exit item; right click becomes Esc.
void openMenu(const std::string& title, int titleRow, int firstItemRow, bool exitPrompt);
// Adds "[Fn] - text" on the next item row with the key of Fn.
void addMenuItem(const std::string& text);

// The item of a menu of itemCount items that a key picks: F2, F3 ... pick
// items 0, 1 ..., and a letter (either case) picks the item at its position
// in letters. -1 when the key picks none.
int menuItemOfKey(std::uint16_t key, const char* letters, int itemCount);
// Reads keys until one picks an item; -1 leaves the menu: Esc, Space, or
// Insert, which leaves the new-card hot key pending. Other keys beep.
int readMenuItem(const char* letters, int itemCount);

} // namespace vok
