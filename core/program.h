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

} // namespace vok
