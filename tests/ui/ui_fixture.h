// The screen and input toolkit on the test platform: fresh state, a message
// catalog with recognisable texts, the timer running on the virtual clock,
// and helpers that read the cell screen back.
#pragma once

#include "core/message_catalog.h"
#include "core/options.h"
#include "core/process.h"
#include "core/timer.h"
#include "platform/test_platform.h"
#include "store/record_access.h"
#include "store/record_store.h"
#include "support/program_fixture.h"
#include "support/start_up.h"
#include "ui/keyboard.h"
#include "ui/line_editor.h"
#include "ui/screen.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace vok::test {

class UiTest : public ::testing::Test {
  protected:
    void SetUp() override { startUpTo(Stage::Timer, tp, {messageTexts(389)}); }
    void TearDown() override { setPlatform(nullptr); }

    void useMessages(const std::map<int, std::string>& overrides) {
        catalog().loadLines(messageTexts(389, overrides));
        catalog().languageIndex = LangUK;
    }
    void enableMouse() {
        tp.mouseEnabled = true;
        initMouse();
    }
    // Text of screen row (0-based) from a 0-based column, n cells.
    std::string cells(int column, int row, int n) const {
        return tp.rowText(row).substr(column, n);
    }
    // Pushes a plain key word with its shift flags.
    void key(std::uint16_t word, std::uint8_t flags = 0) { tp.pushKey(word, flags); }
    void addCard(const std::string& line1, const std::string& number = "",
                 const std::string& label = "") {
        std::vector<std::string> f(CardFieldCount);
        f[Line1] = line1;
        f[Number1] = number;
        f[Label1] = label;
        std::string text;
        for (int i = 0; i < CardFieldCount; ++i)
            text += (i ? "\n" : "") + f[static_cast<std::size_t>(i)];
        insertSorted(text.c_str(), static_cast<std::int16_t>(allocateNumber()), 0, 0);
    }

    TestPlatform tp;
};

} // namespace vok::test
