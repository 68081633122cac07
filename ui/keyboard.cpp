// The key reader: BIOS key words, the start-up key string and mouse clicks
// become key codes with modifier flags; the global keys act while it waits.
#include "ui/keyboard.h"

#include "core/message_catalog.h"
#include "core/options.h"
#include "core/process.h"
#include "core/timer.h"
#include "platform/platform.h"
#include "ui/screen.h"

#include <cstring>
#include <iterator>
#include <optional>

namespace vok {

namespace {

constexpr std::uint8_t ExtendedMarker = 0xE0;
constexpr std::uint8_t GermanMarker = 0xF0;
constexpr std::uint8_t StartKeyControl = '^';

struct KeyFold {
    KeyCode from1, from2;
    KeyCode to;
    bool modified; // sets keyShift and keyModified
};

// clang-format off
// from              from (second)      to           shift+modified
constexpr KeyFold kFoldTable[] = {
    {0xA100, 0x7600,                     KeyPgDn,     true },   // Alt, Ctrl + PgDn
    {0x9900, 0x8400,                     KeyPgUp,     true },   // Alt, Ctrl + PgUp
    {0x7500, 0x7500,                     KeyEnd,      true },   // Ctrl + End
    {0x9700, 0x7700,                     KeyHome,     true },   // Alt, Ctrl + Home
    {0xA000, 0x9100,                     KeyDown,     true },   // Alt, Ctrl + Down
    {0x9800, 0x8D00,                     KeyUp,       true },   // Alt, Ctrl + Up
    {0x9B00, 0x7300,                     KeyLeft,     true },   // Alt, Ctrl + Left
    {0x9D00, 0x7400,                     KeyRight,    true },   // Alt, Ctrl + Right
    {0x9400, 0x9400,                     KeyTab,      true },   // Ctrl + Tab
    {0x0100, 0x01F0,                     KeyEsc,      true },   // Alt + Esc
    {0x1C00, 0x1CF0,                     KeyConfirm,  false},   // Alt + Enter
};

// Scan codes of the letters A to Z.
constexpr std::uint8_t kLetterScans[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

// German keyboards: the umlaut keys arrive with the marker F0h.
struct GermanKey {
    KeyCode from, to;
};
constexpr GermanKey kGermanKeys[] = {
    {0x1AF0, 0x1A81},   // u umlaut
    {0x27F0, 0x2794},   // o umlaut
    {0x28F0, 0x2884},   // a umlaut
};
// clang-format on

// Alt + digit keys: scan 0x78..0x80 are 1..9, 0x81 is 0.
constexpr std::uint8_t ScanAlt1 = 0x78, ScanAlt9 = 0x80, ScanAlt0 = 0x81;
constexpr std::uint8_t ScanAltIns = 0xA2, ScanCtrlIns = 0x92;
constexpr std::uint8_t ScanAltDel = 0xA3, ScanCtrlDel = 0x93;
constexpr KeyCode KeyAltTab = 0xA500, KeyShiftTab = 0x0F00, KeyUkShiftTab = 0x29AA;
constexpr KeyCode KeyAltSlashRaw = 0x3500;
constexpr KeyCode KeyCtrlEnter = 0x1C0A, KeyCtrlPadEnter = 0xE00A;
constexpr KeyCode KeyAltPadEnter = 0xA600, KeyAltPadEnter2 = 0x9F00;

std::uint8_t low(KeyCode k) {
    return static_cast<std::uint8_t>(k & 0xFF);
}
std::uint8_t high(KeyCode k) {
    return static_cast<std::uint8_t>(k >> 8);
}

bool isHotKeyLetter(std::uint8_t letter) {
    return letter != 0 && std::strchr(message(MsgHotKeyLetters), letter) != nullptr;
}

void remotePoll() {
    keyReaderCalls().remoteLoginPoll();
}

void takeStartKeysFromOptions() {
    KeyboardState& k = keyboard();
    if (k.startKeysTaken)
        return;
    k.startKeysTaken = true;
    const auto& value = optionValue(Option::Keys);
    if (value)
        k.startKeys = *value;
    k.startKeyIndex = 0;
}

// The next key of the start-up string; 0 when it has none left.
KeyCode nextStartKey() {
    KeyboardState& k = keyboard();
    while (k.startKeyIndex < k.startKeys.size()) {
        auto b = static_cast<std::uint8_t>(k.startKeys[k.startKeyIndex++]);
        if (b != StartKeyControl)
            return upcaseChar(b);
        if (k.startKeyIndex >= k.startKeys.size())
            return 0;
        auto c = static_cast<std::uint8_t>(k.startKeys[k.startKeyIndex++]);
        return static_cast<KeyCode>(upcaseChar(c) & 0x1F);
    }
    return 0;
}

// Help keys and F12: true when the key was taken by one of them.
bool runGlobalAction(KeyCode key) {
    KeyboardState& k = keyboard();
    int topic = 0;
    if (key == KeyShiftF1 && !k.inHelp)
        topic = HelpTopicShiftF1;
    else if (key == KeyF10 && !k.inHelp)
        topic = HelpTopicLog;
    else if (key == KeyAltF10 && !k.inHelp)
        topic = HelpTopicLogPrint;
    else if (key == KeyF1 && k.helpTopic != 0)
        topic = k.helpTopic;
    if (topic != 0) {
        keyReaderCalls().showHelp(topic);
        return true;
    }
    if (key == KeyF12) {
        keyReaderCalls().sendEscape();
        return true;
    }
    return false;
}

void waitForInput() {
    TimerState& t = timer();
    const KeyReaderCalls& calls = keyReaderCalls();
    while (!keyAvailable()) {
        std::uint16_t countdown = t.receiveTicks;
        remotePoll();
        t.receiveTicks = countdown;
        if (t.remoteState == 0)
            calls.endAbandonedDial();
        if (t.receiveTicks == 0) {
            calls.idleScreen();
            t.receiveTicks = IdleTicks;
        }
        showPointer();
        platform().render();
        idlePoint();
    }
}

} // namespace

KeyReaderCalls& keyReaderCalls() {
    static KeyReaderCalls calls;
    return calls;
}

KeyboardState& keyboard() {
    static KeyboardState state;
    return state;
}

void initMouse() {
    KeyboardState& k = keyboard();
    k.windowsEnhanced = false;
    k.mouseState = platform().mousePresent() ? MousePresent : MouseNone;
    k.rightButtonKey = CharEsc;
    k.previousButtons = 0;
    k.pointerShown = false;
    k.mouseKey = 0;
    k.wheelSteps = 0;
    setMousePosition(1, 1);
}

void setMousePosition(int xPixels, int yPixels) {
    KeyboardState& k = keyboard();
    bool shown = k.pointerShown;
    hidePointer();
    k.pointerColumn = xPixels / 8;
    k.pointerRow = yPixels / 8;
    if (shown)
        showPointer();
}

void showPointer() {
    KeyboardState& k = keyboard();
    if (k.mouseState == MouseNone || k.pointerShown)
        return;
    if (k.pointerColumn < 0 || k.pointerColumn >= ScreenColumns || k.pointerRow < 0 ||
        k.pointerRow >= ScreenRows)
        return;
    Cell& cell = platform().videoMemory()[static_cast<std::size_t>(k.pointerRow * ScreenColumns +
                                                                   k.pointerColumn)];
    k.pointerSavedAttr = cellAttr(cell);
    cell = makeCell(cellChar(cell), AttrPointer);
    k.pointerShown = true;
    platform().setPointerVisible(true);
}

void hidePointer() {
    KeyboardState& k = keyboard();
    if (!k.pointerShown)
        return;
    Cell& cell = platform().videoMemory()[static_cast<std::size_t>(k.pointerRow * ScreenColumns +
                                                                   k.pointerColumn)];
    cell = makeCell(cellChar(cell), k.pointerSavedAttr);
    k.pointerShown = false;
    platform().setPointerVisible(false);
}

namespace {

// One wheel notch: a line in lists and menus, a page in the help viewer.
KeyCode wheelKey(KeyboardState& k) {
    if (k.wheelSteps == 0)
        return 0;
    bool up = k.wheelSteps < 0;
    k.wheelSteps += up ? 1 : -1;
    if (k.inHelp)
        return up ? KeyPgUp : KeyPgDn;
    return up ? KeyUp : KeyDown;
}

} // namespace

KeyCode pollMouse() {
    KeyboardState& k = keyboard();
    if (k.mouseState == MouseNone)
        return 0;
    MouseReport m = platform().mouse();
    k.wheelSteps += m.wheelSteps;
    int column = m.xPixels / 8, row = m.yPixels / 8;
    if (column != k.pointerColumn || row != k.pointerRow) {
        hidePointer();
        k.pointerColumn = column;
        k.pointerRow = row;
    }
    if (m.xPixels == 0 && m.yPixels == 0)
        hidePointer();
    else
        showPointer();
    if (m.buttons == k.previousButtons)
        return wheelKey(k);
    k.previousButtons = m.buttons;
    if (m.buttons & 1)
        return zoneKeyAt(column, row);
    if (m.buttons & 2) {
        showPointer();
        return k.rightButtonKey;
    }
    return 0;
}

bool keyAvailable() {
    KeyboardState& k = keyboard();
    // A click seen by an earlier test is kept until a read takes it.
    if (k.mouseKey == 0)
        k.mouseKey = pollMouse();
    if (k.mouseKey != 0)
        return true;
    return platform().keyWaiting();
}

void setStartupKeys(const std::string& keys) {
    KeyboardState& k = keyboard();
    k.startKeys = keys;
    k.startKeyIndex = 0;
    k.startKeysTaken = true;
}

namespace {

// Inside the help viewer a hot key first closes the viewer with Esc; the
// letter waits until the viewer has returned and then becomes the hot key.
KeyCode pendHotKey(KeyboardState& k, KeyCode key) {
    if (k.inHelp) {
        k.pendingHotLetter = low(key);
        k.pendingHotKey = CharEsc;
    } else {
        k.pendingHotKey = key;
    }
    k.keyShift = ShiftEscape;
    return KeyHotKeyPending;
}

void startRead(KeyboardState& k) {
    process().fullMode = 0;
    k.pendingHotLetter = 0;
    if (k.mouseState == MouseSetupPending)
        k.mouseState = MousePresent;
    remotePoll();
    pollPoint();
}

// The next key, click or wheel notch (fromMouse) that no global action
// takes; nothing when the help viewer closed on a hot key, which is then
// pending.
std::optional<KeyCode> takeTypedKey(KeyboardState& k, bool& fromMouse) {
    timer().receiveTicks = IdleTicks;
    for (;;) {
        waitForInput();
        pollPoint();
        fromMouse = k.mouseKey != 0;
        KeyCode key = fromMouse ? k.mouseKey : platform().takeKey();
        k.mouseKey = 0;
        k.pendingHotLetter = 0;
        bool acted = runGlobalAction(key);
        if (k.pendingHotLetter != 0) {
            k.pendingHotKey = k.pendingHotLetter;
            k.keyModified = k.keyShift = ShiftEscape;
            return std::nullopt;
        }
        if (!acted)
            return key;
    }
}

// Alt+F8 hands off; Alt+F4 asks to quit (true: read again) unless the
// first window is in use.
bool runLeaveKey(KeyCode key) {
    if (key == KeyAltF8)
        keyReaderCalls().handOff();
    if (key == KeyAltF4 && !slotInUse(0)) {
        keyReaderCalls().quitPrompt();
        return true;
    }
    return false;
}

void takeModifiers(KeyboardState& k, std::uint8_t flags) {
    k.capsLock = flags & ShiftCapsLock;
    k.keyShift = (flags & (ShiftLeft | ShiftRight)) ? 1 : 0;
    k.keyVariant = flags & ShiftAlt;
    k.keyCtrl = flags & ShiftCtrl;
}

// Tab, Ins, Del and Enter with a modifier: the plain key with the modifier
// in keyVariant, keyShift or as the confirm key.
KeyCode foldVariants(KeyboardState& k, KeyCode key) {
    if (low(key) == ExtendedMarker)
        key &= 0xFF00;
    if (key == KeyAltTab) {
        key = KeyTab;
        k.keyVariant = 1;
    } else if (key == KeyShiftTab || key == KeyUkShiftTab) {
        key = KeyTab;
        k.keyVariant = 2;
    } else if (key == KeyAltSlashRaw) {
        key = KeyAltSlash;
        k.keyVariant = 1;
    } else if (high(key) == ScanAltIns || high(key) == ScanCtrlIns || high(key) == ScanAltDel ||
               high(key) == ScanCtrlDel) {
        k.keyShift = high(key);
        key = (high(key) == ScanAltIns || high(key) == ScanCtrlIns) ? KeyIns : KeyDel;
        k.keyCtrl = 0;
    }
    if ((key == KeyEnter && k.keyCtrl) || key == KeyCtrlEnter || key == KeyCtrlPadEnter) {
        key = KeyConfirm;
        k.keyCtrl = 0;
    } else if (key == KeyAltPadEnter || key == KeyAltPadEnter2) {
        key = KeyConfirm;
        k.keyVariant = 0;
    }
    return key;
}

// The cursor keys with Alt or Ctrl through the fold table; folded tells
// whether a row marked the key as modified.
KeyCode foldModifiedKeys(KeyboardState& k, KeyCode key, bool& folded) {
    k.keyModified = 0;
    folded = false;
    for (const KeyFold& row : kFoldTable) {
        if (key != row.from1 && key != row.from2)
            continue;
        if (row.modified) {
            k.keyShift = 1;
            k.keyModified = 1;
            folded = true;
        }
        return row.to;
    }
    return key;
}

KeyCode germanKey(KeyCode key) {
    for (const GermanKey& g : kGermanKeys)
        if (key == g.from)
            return g.to;
    return key;
}

// Shift with Esc marks the escape; Shift+Enter confirms.
KeyCode applyShift(KeyboardState& k, KeyCode key) {
    if (k.keyShift == 0)
        return key;
    if (low(key) == CharEsc)
        k.keyShift = ShiftEscape;
    return key == KeyEnter ? KeyConfirm : key;
}

bool isAltDigitScan(std::uint8_t scan) {
    return scan == ScanAlt0 || (scan >= ScanAlt1 && scan <= ScanAlt9);
}

KeyCode altDigit(KeyboardState& k, std::uint8_t scan) {
    std::uint8_t digit = scan == ScanAlt0 ? '0' : static_cast<std::uint8_t>(scan - 0x47);
    k.keyModified = digit;
    return digit;
}

// Alt + a letter key: the key with its letter, kept in keyModified; 0 for
// another scan code.
KeyCode altLetter(KeyboardState& k, std::uint8_t scan) {
    for (int i = 0; i < 26; ++i) {
        if (kLetterScans[i] != scan)
            continue;
        auto letter = static_cast<std::uint8_t>('A' + i);
        auto key = static_cast<KeyCode>(scan << 8 | letter);
        k.keyModified = key;
        return key;
    }
    return 0;
}

// Ctrl turns control characters back into their letters. Keys that the fold
// table produced and Esc keep their codes, so Ctrl+Tab stays Tab and
// Ctrl+Esc stays Esc.
KeyCode applyCtrl(const KeyboardState& k, KeyCode key, bool folded) {
    std::uint8_t ch = low(key);
    if (k.keyCtrl && ch != 0 && ch < 0x20 && !folded && key != KeyEsc)
        return static_cast<KeyCode>(key | 0x40);
    return key;
}

} // namespace

KeyCode readKey() {
    KeyboardState& k = keyboard();
    takeStartKeysFromOptions();
    for (;;) {
        startRead(k);
        if (KeyCode start = nextStartKey()) {
            k.keyShift = k.keyModified = k.keyVariant = k.keyCtrl = 0;
            return start;
        }
        bool fromMouse = false;
        std::optional<KeyCode> typed = takeTypedKey(k, fromMouse);
        if (!typed)
            return KeyHotKeyPending;
        KeyCode key = *typed;
        // A click or a wheel notch has no modifiers of the key before it.
        std::uint8_t flags = fromMouse ? 0 : platform().shiftFlags();
        if (runLeaveKey(key))
            continue;

        takeModifiers(k, flags);
        key = foldVariants(k, key);
        bool folded = false;
        key = foldModifiedKeys(k, key, folded);
        if (catalog().languageIndex == LangGR && low(key) == GermanMarker) {
            key = germanKey(key);
            if (isHotKeyLetter(low(key)))
                return pendHotKey(k, key);
        }
        key = applyShift(k, key);
        if ((flags & ShiftAlt) && low(key) == 0) {
            std::uint8_t scan = high(key);
            if (isAltDigitScan(scan))
                return altDigit(k, scan);
            if (KeyCode letter = altLetter(k, scan)) {
                key = letter;
                if (isHotKeyLetter(low(key)))
                    return pendHotKey(k, key);
            }
        }
        return applyCtrl(k, key, folded);
    }
}

KeyCode waitKey() {
    for (;;) {
        KeyCode key = readKey();
        if (key != keyboard().mouseState)
            return key;
    }
}

KeyCode readConsoleKey() {
    while (!platform().keyWaiting()) {
        platform().render();
        idlePoint();
    }
    KeyCode word = platform().takeKey();
    std::uint8_t ch = low(word);
    if (ch != 0 && ch != ExtendedMarker)
        return ch;
    return static_cast<KeyCode>(word & 0xFF00);
}

int pollKey(int mode) {
    KeyboardState& k = keyboard();
    remotePoll();
    pollPoint();
    if (k.mouseKey == 0)
        k.mouseKey = pollMouse();
    if (!platform().keyWaiting() && k.mouseKey == 0) {
        showPointer();
        platform().render();
        return 0;
    }
    KeyCode key = k.mouseKey != 0 ? k.mouseKey : readConsoleKey();
    k.mouseKey = 0;
    if (key == KeyF1 && k.helpTopic != 0)
        keyReaderCalls().showHelp(k.helpTopic);
    if (optionGiven(Option::Simulated) && (key == 'P' || key == 'p'))
        readConsoleKey();
    if (mode == 0)
        return key;
    if ((key & 0x7F) == CharEsc)
        return 1;
    if ((key & 0x7F) == ' ')
        return 2;
    return 0;
}

void setKeyboardRate(std::uint16_t setting) {
    keyboard().keyboardRate = setting;
}

} // namespace vok
