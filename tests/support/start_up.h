// The program's start-up for tests, in the order runProgram follows: a
// fixture names the last stage it needs and gets every stage before it, so
// no fixture resets or wires anything by hand.
#pragma once

#include "platform/test_platform.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vok::test {

enum class Stage {
    State,    // every piece of state afresh, on the test platform
    Messages, // + the message texts (UK, country 44)
    Store,    // + the record store
    Timer,    // + the tick handler
    Wired,    // + the key reader's and the tick's calls into the program
};

struct StartUp {
    std::vector<std::string> messages; // the catalog's texts, from message 0
    std::string dataDir = "\\";        // browse and card-file directory on C:
    std::uint32_t storeBytes = 64 * 1024;
};

// Fresh state with C:\PROG\ as the program directory and dataDir (created)
// as the directory of the card files, then each stage up to last.
void startUpTo(Stage last, TestPlatform& tp, const StartUp& with);

} // namespace vok::test
