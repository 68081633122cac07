// Menu screens built from function-key items.
#include "ui/menu.h"

#include "core/message_catalog.h"
#include "core/process.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/text_format.h"

namespace vok {

namespace {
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

} // namespace vok
