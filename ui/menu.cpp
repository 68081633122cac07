// Menu screens built from function-key items.
#include "ui/menu.h"

#include "core/hot_keys.h"
#include "core/message_catalog.h"
#include "core/process.h"
#include "platform/platform.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/screen.h"
#include "ui/text_format.h"

namespace vok {

namespace {
constexpr int ScanF2 = KeyF2 >> 8;
constexpr int MenuPromptRow = 19;
constexpr int MenuItemColumn = 8;
} // namespace

void openMenu(const std::string& title, int titleRow, int firstItemRow, bool exitPrompt) {
    ScreenState& s = screen();
    showScreenTitle(title, titleRow);
    s.nextFunctionKey = 2;
    keyboard().rightButtonKey = CharEsc;
    s.nextMenuRow = firstItemRow;
    showTitleWithZones(message(exitPrompt ? MsgMenuExitPrompt : MsgMenuPrompt), MenuPromptRow, -2,
                       3, {0, CharEsc});
    setCursorShape(0);
    process().fullMode = 0;
}

void addMenuItem(const std::string& text) {
    ScreenState& s = screen();
    int n = s.nextFunctionKey++;
    std::string item = formatText("[F%d] - %s", {n, text});
    if (item.size() > 79)
        item.resize(79);
    addClickZone(MenuItemColumn, s.nextMenuRow + 3, MenuItemColumn + static_cast<int>(item.size()),
                 s.nextMenuRow + 3, functionKey(n));
    writeMarkupAt(MenuItemColumn, s.nextMenuRow, item);
    ++s.nextMenuRow;
}

int menuItemOfKey(std::uint16_t key, const char* letters, int itemCount) {
    const int scan = key >> 8;
    const auto ch = upcaseChar(static_cast<std::uint8_t>(key & 0xFF));
    if ((key & 0xFF) == 0 && scan >= ScanF2 && scan < ScanF2 + itemCount)
        return scan - ScanF2;
    if (ch != 0) {
        int at = indexOfChar(letters, ch);
        if (at >= 0 && at < itemCount)
            return at;
    }
    return -1;
}

int readMenuItem(const char* letters, int itemCount) {
    for (;;) {
        KeyCode key = waitKey();
        auto ch = static_cast<std::uint8_t>(key & 0xFF);
        if (key == KeyIns) {
            keyboard().pendingHotKey = hotKeyLetter(HotKeyNewCard);
            return -1;
        }
        if (ch == CharEsc || ch == ' ')
            return -1;
        if (int item = menuItemOfKey(key, letters, itemCount); item >= 0)
            return item;
        platform().beep();
    }
}

} // namespace vok
