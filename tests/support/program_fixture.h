// A program on the test platform: fresh process state, a message file in
// the program directory and the helpers the end-to-end tests share.
#pragma once

#include "platform/test_platform.h"
#include "support/state_reset.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vok::test {

// Message texts 0..highest: recognisable defaults ("M<n>"), the letter
// lists the program needs, and any overrides.
std::vector<std::string> messageTexts(int highest,
                                      const std::map<int, std::string>& overrides = {});
// The texts as a message file (one quoted line each, comment lines between).
std::string messageFile(const std::vector<std::string>& texts);

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Writes C:\PROG\MSGS.UK with the given texts.
    void writeMessages(const std::vector<std::string>& texts);
    // Runs the program with these words after its own path.
    int run(const std::vector<std::string>& args);

    TestPlatform tp;
};

} // namespace vok::test
