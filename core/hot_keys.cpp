// Dispatching the pending hot key to its action.
#include "core/hot_keys.h"

#include "core/message_catalog.h"
#include "core/program.h"
#include "core/services.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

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

// clang-format off
// action  key mode                  what it runs
const HotKeyRow kHotKeyActions[HotKeyActionCount] = {
    /*  0 */ {KeyModeAnswer::None,       [] { if (auto f = coreServices().openOrMerge) f(false); }},
    /*  1 */ {KeyModeAnswer::None,       [] { recordsMenu(nullptr); }},
    /*  2 */ {KeyModeAnswer::None,       [] { if (auto f = coreServices().printDialog) f(); }},
    /*  3 */ {KeyModeAnswer::None,       [] { if (auto f = coreServices().linkMenu) f(); }},
    /*  4 */ {KeyModeAnswer::None,       [] { if (auto f = coreServices().fileMenu) f(1, nullptr); }},
    /*  5 */ {KeyModeAnswer::None,       [] { clearWorkWindow(); if (auto f = coreServices().transferMenu) f(); }},
    /*  6 */ {KeyModeAnswer::None,       [] { if (auto f = coreServices().saveCardFile) f(); }},
    /*  7 */ {KeyModeAnswer::None,       [] { clearWorkWindow(); if (auto f = coreServices().receiveCards) f(); }},
    /*  8 */ {KeyModeAnswer::None,       [] { if (auto f = coreServices().sendCards) f(true); }},
    /*  9 */ {KeyModeAnswer::None,       [] { if (auto f = coreServices().sendCards) f(false); }},
    /* 10 */ {KeyModeAnswer::None,       [] { if (auto f = coreServices().passwordDialog) f(); }},
    /* 11 */ {KeyModeAnswer::None,       [] { if (auto f = coreServices().cardFileDialOutWithLog) f(); }},
    /* 12 */ {KeyModeAnswer::None,       [] { if (auto f = coreServices().settingsDialog) f(0); }},
    /* 13 */ {KeyModeAnswer::None,       [] { if (auto f = coreServices().sendCards) f(false); }},
    /* 14 */ {KeyModeAnswer::None,       [] { if (auto f = coreServices().restoreOrganiser) f(); }},
    /* 15 */ {KeyModeAnswer::None,       [] { if (auto f = coreServices().cardEditor) f(2, -1); }},
    /* 16 */ {KeyModeAnswer::Dispatched, [] { if (auto f = coreServices().indexBrowser) f(); }},
    /* 17 */ {KeyModeAnswer::Insert,     [] { if (auto f = coreServices().cardEditor) f(0, -2); }},
    /* 18 */ {KeyModeAnswer::Delete,     [] { if (auto f = coreServices().cardEditor) f(-1, -1); }},
    /* 19 */ {KeyModeAnswer::None,       [] { if (auto f = coreServices().dialOut) f(); }},
    /* 20 */ {KeyModeAnswer::None,       [] { quit(nullptr); }},
    /* 21 */ {KeyModeAnswer::None,       [] { if (auto f = coreServices().eraseOrganiser) f(); }},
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
