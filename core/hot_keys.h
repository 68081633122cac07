// Hot keys: Alt + a letter of message 0 jumps from any dialog to one of 22
// actions once control is back in a loop that dispatches them.
#pragma once

#include <cstdint>

namespace vok {

constexpr int HotKeyActionCount = 22;
constexpr int HotKeyRecordsMenu = 1;
constexpr int HotKeyBrowser = 16;
constexpr int HotKeyNewCard = 17;
constexpr int HotKeyDeleteCard = 18;
constexpr int HotKeyQuit = 20;

// Key 0 (before the main menu is drawn) or 2 (after each main-menu key):
// runs the pending actions and returns -1, or the key when none is pending.
// Any other key (the browser's key mode) returns -1, 5200h or 5300h at once
// for the browser's own actions.
int dispatchHotKey(int key);

// The letter of hot-key action i (message 0), 0 when the list is shorter.
std::uint8_t hotKeyLetter(int action);

} // namespace vok
