// Command line of the organiser emulator.
#pragma once

#include "tools/vokorg/line.h"

#include <string>
#include <vector>

namespace vok::org {

struct Options {
    std::string stateDir = "vokorg-state";
    std::string device;   // empty: open a pty
    std::string pathFile; // empty: do not write one
    LineFormat format = LineFormat::SevenEven;
    long memoryBytes = -1; // -1: keep the state's value
    Switches switches;
    std::vector<RemoteOrganiser> remotes; // --remote, --dial, --verdict, --stray
    bool throttle = false;
    bool exitAfterEot = false;
    bool syncState = false;
    bool help = false;
};

// Parses the arguments after the program name; false with a message on bad input.
bool parseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

// The text of --help.
const char* helpText();

} // namespace vok::org
