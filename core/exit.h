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
// writes a pending final log line and ends the process with the code.
[[noreturn]] void exitProgram(int code);

// Shutdown steps that other subsystems contribute (closing the link,
// sending ESC, the final log line). Each may be left unset.
struct ExitHooks {
    void (*closeLink)() = nullptr;
    void (*sendEscape)() = nullptr;
    void (*writeFinalLogLine)() = nullptr;
};
ExitHooks& exitHooks();

} // namespace vok
