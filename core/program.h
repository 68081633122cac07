// The body of the program: start-up in its fixed order, the main menu loop
// to which every operation returns, the records menu, quitting and the
// hand-off item.
#pragma once

#include <string>
#include <vector>

namespace vok {

// Runs the program on the platform set with setPlatform; returns the exit
// code (every end goes through exitProgram or an early start-up failure).
int runProgram(const std::vector<std::string>& words);

void recordsMenu(const char* title);
// With a title only offers to save and returns; without one ends.
void quit(const char* title);
void handOff();
// True when the store differs from its file in a way quitting asks about.
bool cardsNeedSaving();
// The terminal is gone: the unsaved cards are parked as the hand-off parks
// them (exit code 203), otherwise the program ends with 1. Never returns.
[[noreturn]] void endForLostTerminal();

} // namespace vok
