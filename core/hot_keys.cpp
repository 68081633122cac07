// Dispatching the pending hot key to its action.
#include "core/hot_keys.h"

#include "core/message_catalog.h"
#include "core/program.h"
#include "core/settings.h"
#include "files/card_files.h"
#include "link/backup.h"
#include "link/batch_dial.h"
#include "link/dial_out.h"
#include "link/erase.h"
#include "link/frames.h"
#include "link/link_menu.h"
#include "link/passwords.h"
#include "link/restore.h"
#include "link/send_cards.h"
#include "print/print_dialog.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "views/card_editor.h"
#include "views/index_browser.h"

#include <cstring>

namespace vok {

namespace {

constexpr int ResultDispatched = -1;

enum class KeyModeAnswer { None, Dispatched, Insert, Delete };

struct HotKeyRow {
    KeyModeAnswer keyMode; // what the browser gets back instead of the action
    void (*run)();
};

void clearWorkWindow() {
    setWindow(WindowContent);
    clearWindow();
}

void sendCardsNow() {
    sendCards(SendMode::Interactive, false);
}

// The transfer itself ends the blank-lines mode it was started with.
void sendCardsWithBlankLines() {
    frameState().blankLines2To5 = true;
    sendCardsNow();
}

// clang-format off
// action  key mode                  what it runs
const HotKeyRow kHotKeyActions[HotKeyActionCount] = {
    /*  0 */ {KeyModeAnswer::None,       [] { openOrMerge(false); }},
    /*  1 */ {KeyModeAnswer::None,       [] { recordsMenu(nullptr); }},
    /*  2 */ {KeyModeAnswer::None,       [] { printDialog(); }},
    /*  3 */ {KeyModeAnswer::None,       [] { linkMenu(0); }},
    /*  4 */ {KeyModeAnswer::None,       [] { fileMenu(FileMenuPlain, nullptr); }},
    /*  5 */ {KeyModeAnswer::None,       [] { clearWorkWindow(); sendMenu(); }},
    /*  6 */ {KeyModeAnswer::None,       [] { saveCardFile(false); }},
    /*  7 */ {KeyModeAnswer::None,       [] { clearWorkWindow(); backupOrganiser(); }},
    /*  8 */ {KeyModeAnswer::None,       sendCardsWithBlankLines},
    /*  9 */ {KeyModeAnswer::None,       sendCardsNow},
    /* 10 */ {KeyModeAnswer::None,       [] { choosePassword(); }},
    /* 11 */ {KeyModeAnswer::None,       [] { cardFileDialOut(); }},
    /* 12 */ {KeyModeAnswer::None,       [] { settingsDialog(0); }},
    /* 13 */ {KeyModeAnswer::None,       sendCardsNow},
    /* 14 */ {KeyModeAnswer::None,       [] { restoreMenu(); }},
    /* 15 */ {KeyModeAnswer::None,       [] { runCardEditor(EditorTemplate, EditorFromMenu); }},
    /* 16 */ {KeyModeAnswer::Dispatched, [] { runIndexBrowser(); }},
    /* 17 */ {KeyModeAnswer::Insert,     [] { runCardEditor(EditorNew, EditorFromBrowserInsert); }},
    /* 18 */ {KeyModeAnswer::Delete,     [] { runCardEditor(EditorDelete, EditorFromMenu); }},
    /* 19 */ {KeyModeAnswer::None,       [] { remoteTransfer(); }},
    /* 20 */ {KeyModeAnswer::None,       [] { quit(nullptr); }},
    /* 21 */ {KeyModeAnswer::None,       [] { eraseOrganiser(); }},
};
// clang-format on

} // namespace

std::uint8_t hotKeyLetter(int action) {
    const char* letters = message(MsgHotKeyLetters);
    if (action < 0 || static_cast<std::size_t>(action) >= std::strlen(letters))
        return 0;
    return static_cast<std::uint8_t>(letters[action]);
}

int dispatchHotKey(int key) {
    KeyboardState& kb = keyboard();
    if (kb.pendingHotKey == 0)
        return key;
    bool keyMode = key != 0 && key != 2;
    while (kb.pendingHotKey != 0) {
        auto c = static_cast<char>(kb.pendingHotKey & 0xFF);
        kb.pendingHotKey = 0;
        kb.keyShift = 0;
        const char* letters = message(MsgHotKeyLetters);
        const char* found = c != 0 ? std::strchr(letters, c) : nullptr;
        if (found == nullptr || found - letters >= HotKeyActionCount)
            continue;
        const HotKeyRow& row = kHotKeyActions[found - letters];
        if (keyMode) {
            switch (row.keyMode) {
            case KeyModeAnswer::Dispatched:
                return ResultDispatched;
            case KeyModeAnswer::Insert:
                return KeyIns;
            case KeyModeAnswer::Delete:
                return KeyDel;
            case KeyModeAnswer::None:
                break;
            }
        }
        row.run();
    }
    return ResultDispatched;
}

} // namespace vok
