// The terminal's optional features that the program switches on while it
// runs, and the questions that find out which it has: a keyboard mode in
// which Ctrl+Enter, Ctrl+Tab and Alt+Fn arrive as themselves (the kitty
// keyboard protocol where the terminal answers its query, else xterm's
// modifyOtherKeys, which tmux with extended-keys and most xterm-like
// terminals take and the others ignore), and one more row for a window of
// 80 x 24 (the xterm window operation). Every terminal answers the device
// attributes query after the questions sent before it, so that answer ends
// the wait. The texts here are pure, so they are tested from tables.
#pragma once

#include <string>

namespace vok {

enum class KeyboardMode { Legacy, ModifyOtherKeys, Kitty };

// What the terminal said to the start-up questions.
struct ProbeAnswer {
    bool complete = false; // the device attributes came back
    bool kitty = false;    // the kitty keyboard query was answered
};

// The start-up questions: the kitty keyboard query, the window size
// request when growTo is set (rows x columns), then device attributes.
std::string probeQueries(int growRows, int growColumns);
// Takes the terminal's answers out of bytes, from anywhere in them, into
// answer; what stays is what the user typed meanwhile. A cut answer at the
// end stays too, until more bytes come.
void takeProbeAnswers(std::string& bytes, ProbeAnswer& answer);

// Undoes what a terminal in its shell mode did to typed bytes: a carriage
// return made a line feed (ICRNL), a line feed made a carriage return
// (INLCR).
void undoInputTranslation(std::string& bytes, bool crToNewline, bool newlineToCr);

// Switches the keyboard mode on and back to what it was before.
const char* keyboardModeOn(KeyboardMode mode);
const char* keyboardModeOff(KeyboardMode mode);
// Asks the terminal to make its window rows x columns large.
std::string windowSizeRequest(int rows, int columns);

} // namespace vok
