// The link's tests start the link the way the program does (messages,
// tick handler, the link's hooks, COM1 selected) on the test platform with
// in-memory serial lines and a clock that can be set.
#pragma once

#include "fake_line.h"
#include "support/program_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace vok::test {

class ClockPlatform : public TestPlatform {
  public:
    DosDateTime localDateTime() override;
    bool fixedTime = false;
    // With runningTime, now is the time at virtual tick 0 and the clock
    // goes on with the ticks.
    bool runningTime = false;
    DosDateTime now;
};

// Message texts with formats like the shipped file's, recognisable in
// assertions.
std::map<int, std::string> linkMessages();

class LinkTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // The state a card transfer starts from: the link's messages with
    // these texts over them, the program directory, no passwords, a fresh
    // transfer, exchange and store, the fastest speed code, and unattended
    // (questions answer no, pauses end at once).
    void startTransfers(const std::map<int, std::string>& texts);
    // The log file's contents (empty when it does not exist).
    std::string logText(const std::string& dosPath = "C:\\CARDS\\PHONES.LOG");

    ClockPlatform tp;
    FakePorts ports{tp};
    std::shared_ptr<PeerLine> com1;
};

} // namespace vok::test
