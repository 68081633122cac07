// Keyboard and mouse input: BIOS key words, the start-up key string and
// mouse clicks become one stream of 16-bit key codes. The reader folds the
// modified navigation and Enter keys into a few codes plus modifier flags,
// recognises Alt+letter hot keys and runs the global actions (help, the
// hand-off item, the quit prompt, the remote poll, the idle display) while
// it waits.
#pragma once

#include <cstdint>
#include <string>

namespace vok {

// Scan code x 256 + character; extended keys have character 0.
using KeyCode = std::uint16_t;

constexpr KeyCode KeyEsc = 0x011B;
constexpr KeyCode KeyEnter = 0x1C0D;
constexpr KeyCode KeyConfirm = 0xE00D; // Enter with a modifier, keypad Enter
constexpr KeyCode KeyTab = 0x0F09;
constexpr KeyCode KeySpace = 0x3920;
constexpr KeyCode KeyBackspace = 0x0E08;
constexpr KeyCode KeyF1 = 0x3B00;
constexpr KeyCode KeyF2 = 0x3C00;
constexpr KeyCode KeyF3 = 0x3D00;
constexpr KeyCode KeyF4 = 0x3E00;
constexpr KeyCode KeyF5 = 0x3F00;
constexpr KeyCode KeyF6 = 0x4000;
constexpr KeyCode KeyF7 = 0x4100;
constexpr KeyCode KeyF8 = 0x4200;
constexpr KeyCode KeyF9 = 0x4300;
constexpr KeyCode KeyF10 = 0x4400;
constexpr KeyCode KeyF12 = 0x8600;
constexpr KeyCode KeyShiftF1 = 0x5400;
constexpr KeyCode KeyAltF4 = 0x6B00;
constexpr KeyCode KeyAltF8 = 0x6F00;
constexpr KeyCode KeyAltF10 = 0x7100;
constexpr KeyCode KeyUp = 0x4800;
constexpr KeyCode KeyDown = 0x5000;
constexpr KeyCode KeyLeft = 0x4B00;
constexpr KeyCode KeyRight = 0x4D00;
constexpr KeyCode KeyPgUp = 0x4900;
constexpr KeyCode KeyPgDn = 0x5100;
constexpr KeyCode KeyHome = 0x4700;
constexpr KeyCode KeyEnd = 0x4F00;
constexpr KeyCode KeyIns = 0x5200;
constexpr KeyCode KeyDel = 0x5300;
constexpr KeyCode KeyAltSlash = 0x352F;
// Returned when a hot key was pressed: its code waits in pendingHotKey.
constexpr KeyCode KeyHotKeyPending = 0x001B;
// 0xC000 + n: entry n of a clicked list.
constexpr KeyCode KeyListEntry = 0xC000;

// Function key Fn (n = 1 ... 10).
constexpr KeyCode functionKey(int n) {
    return static_cast<KeyCode>((0x3B + n - 1) << 8);
}

constexpr std::uint8_t CharEsc = 27;
constexpr std::uint8_t CharBell = 7;

// Values of keyShift and mouseState with a meaning of their own.
constexpr int ShiftEscape = 27;
constexpr int MouseNone = 0;
constexpr int MousePresent = 1;
constexpr int MouseSetupPending = 999;

// Idle countdown of the key wait: about 345 seconds.
constexpr int IdleTicks = 6276;

// Help topics of the global help keys.
constexpr int HelpTopicShiftF1 = 999;
constexpr int HelpTopicLog = 1000;
constexpr int HelpTopicLogPrint = 1001;

// Typematic settings callers hand to setKeyboardRate.
constexpr std::uint16_t RateMenu = 0x0204;
constexpr std::uint16_t RateQuestion = 0x031E;
constexpr std::uint16_t RateAfterQuestion = 0x0103;
constexpr std::uint16_t RateExit = 0x0203;

struct KeyboardState {
    // Modifier flags of the last key read.
    int keyShift = 0;
    int keyModified = 0;
    int keyVariant = 0;
    int keyCtrl = 0;
    int capsLock = 0;
    // Hot keys.
    KeyCode pendingHotKey = 0;
    std::uint8_t pendingHotLetter = 0;
    int inHelp = 0;
    int helpTopic = 0;
    // Mouse.
    int mouseState = MouseNone;
    bool pointerShown = false;
    int pointerColumn = -1, pointerRow = -1;
    std::uint8_t pointerSavedAttr = 0;
    int previousButtons = 0;
    KeyCode rightButtonKey = CharEsc;
    KeyCode mouseKey = 0;
    // Wheel notches not yet delivered as keys (negative: up).
    int wheelSteps = 0;
    bool windowsEnhanced = false;
    // The start-up key string of "/k:" and how much of it is delivered.
    std::string startKeys;
    std::size_t startKeyIndex = 0;
    bool startKeysTaken = false;
    std::uint16_t keyboardRate = 0;
};

KeyboardState& keyboard();

// The calls the key reader makes up into the program while it waits for a
// key, and the message boxes' trace keys. Each entry starts as a call that
// does nothing (no help file, nothing to poll), so the toolkit runs on its
// own in tests; wireSubsystems (core/wiring.cpp) sets every entry at start.
// clang-format off
struct KeyReaderCalls {
    // F1, Shift+F1, F10, Alt+F10: the help viewer (core/help_viewer).
    void (*showHelp)(int topic)       = [](int) {};
    bool (*helpExists)(int topic)     = [](int) { return false; };
    // Alt+F4 and Alt+F8: quit and the hand-off item (core/program).
    void (*quitPrompt)()              = [] {};
    void (*handOff)()                 = [] {};
    // Every wait: the remote log-in poll and the end of an abandoned dial
    // connection (link/dial_out).
    void (*remoteLoginPoll)()         = [] {};
    void (*endAbandonedDial)()        = [] {};
    // After the idle countdown: the idle display (link/batch_dial).
    void (*idleScreen)()              = [] {};
    // F12: ESC to the organiser (link/serial_port).
    void (*sendEscape)()              = [] {};
    // '0' and '9' in a message box: the link's trace off and on
    // (link/serial_port).
    void (*setLinkTrace)(bool on)     = [](bool) {};
};
// clang-format on

KeyReaderCalls& keyReaderCalls();

// Start-up: mouse driver check and reset, pointer at the top left.
void initMouse();
void setMousePosition(int xPixels, int yPixels);
void showPointer();
void hidePointer();
// Key code of a new click (left: the zone's key, right: rightButtonKey),
// else of one wheel notch (Up or Down, PgUp or PgDn in the help viewer),
// 0 when the buttons did not change and the wheel did not turn.
KeyCode pollMouse();
// True when a mouse key or a keyboard key is waiting.
bool keyAvailable();
// The start-up key string; taken from the "/k:" option by the first read
// when not set before.
void setStartupKeys(const std::string& keys);
// Blocking read of one key code with the global actions and the folding.
KeyCode readKey();
// readKey repeated while it returns the value of mouseState.
KeyCode waitKey();
// 0 when nothing waits; mode 0 the key, mode 1: 1 Esc, 2 Space, 0 other.
int pollKey(int mode);
// The next console key: the character, or scan x 256 for an extended key.
KeyCode readConsoleKey();
// Keeps the typematic setting (the terminal's own repeat rate applies).
void setKeyboardRate(std::uint16_t setting);

} // namespace vok
