// The one way the program ends after start-up.
#pragma once

namespace vok {

constexpr int ExitNormal = 0;
constexpr int ExitError = 1;
constexpr int ExitLinkFailure = 2;
constexpr int ExitSettingsHandOff = 201;
constexpr int ExitPrintHandOff = 202;
constexpr int ExitCardsHandOff = 203;

// Ends the link, sends ESC, restores the timer and the screen (not for 202),
// writes the link log's final line (exitText) when one is set and ends the
// process with the code.
[[noreturn]] void exitProgram(int code);

} // namespace vok
