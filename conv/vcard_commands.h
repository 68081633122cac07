// The converter's vCard bridge: a vCard file to a card file and back.
#pragma once

#include <string>
#include <vector>

namespace vokconv {

// True for the option words the bridge takes.
bool isVcardCommand(const std::string& word);
// args[0] is the option word; returns the exit status.
int runVcardCommand(const std::vector<std::string>& args);

} // namespace vokconv
