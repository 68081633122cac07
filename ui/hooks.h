// Calls from the screen and input toolkit into subsystems that build on it:
// help, the link, the card views and the program core. Each entry starts as
// a harmless default (nothing happens, nothing is found) and is replaced by
// its owner at start-up, so the toolkit runs on its own in tests.
#pragma once

#include <string>

namespace vok {

struct UiHooks {
    // Help viewer: shows a topic; true when the topic's help file exists.
    void (*showHelp)(int topic) = nullptr;
    bool (*helpExists)(int topic) = nullptr;
    // The hand-off item (Alt+F8) and the quit prompt (Alt+F4).
    void (*handOff)() = nullptr;
    void (*quitPrompt)() = nullptr;
    // Link: the remote log-in poll run from every key wait, the ESC byte
    // (F12, abandoned dial connections), the dial flags, the transfer mode
    // and the trace switch of the message boxes.
    void (*remoteLoginPoll)() = nullptr;
    void (*sendEscape)() = nullptr;
    bool (*dialActive)() = nullptr;   // dialConnected or dialWaiting
    void (*endDial)() = nullptr;      // clears both flags
    void (*clearFullMode)() = nullptr;
    void (*setLinkTrace)(bool on) = nullptr;
    // Dialling: the next telephone number of a card into errorText (empty:
    // none), and the next card with a dial-marked number (-1: none).
    void (*nextDialNumber)(int position) = nullptr;
    int (*nextDialCard)(int start, int row, int pair) = nullptr;
    // Batch run: the idle display after the idle countdown.
    void (*idleScreen)(int mode) = nullptr;
    // Settings dialog: forgets its option rows when a menu opens.
    void (*resetOptionRows)() = nullptr;
    // Card views: list search, the card-field character filter (0 =
    // refused), the card box of the preview and the cell of an editing
    // position (column and line of the card window).
    int (*searchCards)(const char* text, int start, int direction) = nullptr;
    int (*filterFieldChar)(int ch, int position, int field) = nullptr;
    void (*drawCardBox)(int position, int numberOffset) = nullptr;
    void (*positionToField)(int editPosition, int& column, int& line) = nullptr;
    // Card files: the current file kind (0 card files, 3 CSV).
    int (*fileKind)() = nullptr;
};

UiHooks& uiHooks();

} // namespace vok
