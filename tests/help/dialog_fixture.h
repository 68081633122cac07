// The core's dialogs and printing on the test platform: fresh state, a
// catalog whose structured texts (setting choices, key bars, formats) are
// given and the rest recognisable, the timer on the virtual clock, a small
// record store, and a key script that records the screen at every wait.
#pragma once

#include "core/critical_error.h"
#include "core/message_catalog.h"
#include "core/options.h"
#include "core/process.h"
#include "core/settings.h"
#include "core/timer.h"
#include "link/link_log.h"
#include "link/serial_port.h"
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
#include <vector>

namespace vok::test {

inline std::map<int, std::string> dialogMessages() {
    return {
        {53, "|F1| Help"},
        {61, " [Space] "},
        {169, "ALCT"},
        {173, ".TAB"},
        {174, "Printing to [%s]"},
        {325, "|Space| more"},
        {326, "|Last page|"},
        {327, "!\xCD [Home] first \xCD [End] last \xCD [PgUp] back \xCD [PgDn] next \xCD"},
        {352, "|S|ettings"},
        {388, "[%s] not written"},
        {392, "NO PRINTER: SET VOKPC_PRINTER"},
        {355, "Port = \xFE"
              "COM1\xFE \xFE"
              "COM2\xFE \xFE"
              "AUTO\xFE \xFE"
              "COM3\xFE \xFE"
              "COM4\xFE"},
        {356, "Speed = \xFE"
              "9600\xFE \xFE"
              "19200\xFE \xFE"
              "38400\xFE \xFE"
              "57600\xFE \xFE"
              "115200\xFE"},
        {357, "Display = \xFE"
              "COLOUR\xFE \xFE"
              "MONO\xFE \xFE"
              "LCD\xFE"},
        {358, "Dial wait = \xFE"
              "7\xFE \xFE"
              "8\xFE \xFE"
              "9\xFE \xFE"
              "10\xFE \xFE"
              "20\xFE \xFE"
              "30\xFE"},
        {359, "PSDWRLO"},
        {360, "Choices:"},
        {361, "Your choice:"},
        {362, "Not a choice"},
        {363, "Remote = \xFE"
              "OFF\xFE \xFE"
              "ON\xFE"},
        {364, "Printer = \xFE"
              "LPT1\xFE \xFE"
              "LPT2\xFE \xFE"
              "LPT3\xFE"},
        {365, "Outside set-up {|none|}"},
        {366, "VOKPC Link"},
        {388, "[%s] could not be written"},
    };
}

class DialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        startUpTo(Stage::Timer, platformUnderTest(),
                  {messageTexts(400, dialogMessages()), "\\DATA\\", 256 * 1024});
        process().helpPathPrefix = "C:\\PROG\\HELP-UK\\HELP.";
    }
    void TearDown() override {
        closeSecondaryList();
        setPlatform(nullptr);
    }

    // The platform the fixture runs on; a test may give its own.
    virtual TestPlatform& platformUnderTest() { return tp; }

    // Answers every key wait with the next key of the script and keeps the
    // screen as it was at that wait; a wait beyond the script fails.
    void script(std::vector<std::uint16_t> keys) {
        scriptKeys = std::move(keys);
        nextKey = 0;
        screens.clear();
        platformUnderTest().onKeysExhausted = [this](TestPlatform& p) {
            screens.push_back(p.screenText());
            if (nextKey >= scriptKeys.size())
                throw TestPlatform::NoMoreKeys{};
            p.pushKey(scriptKeys[nextKey++]);
        };
    }

    // A card from its fields in order (Line1 ... Label3).
    int addCard(const std::vector<std::string>& fields) {
        std::string text;
        for (int i = 0; i < CardFieldCount; ++i) {
            if (i)
                text += "\n";
            if (static_cast<std::size_t>(i) < fields.size())
                text += fields[static_cast<std::size_t>(i)];
        }
        return insertSorted(text.c_str(), allocateNumber(), 0, 0);
    }

    // Content-window row n (1-based) of a recorded screen.
    static std::string contentRow(const std::string& screenText, int n) {
        std::size_t row = static_cast<std::size_t>(4 + n - 1);
        std::size_t at = 0;
        for (std::size_t r = 0; r < row && at != std::string::npos; ++r)
            at = screenText.find('\n', at) + 1;
        return screenText.substr(at, 80);
    }

    TestPlatform tp;
    std::vector<std::uint16_t> scriptKeys;
    std::size_t nextKey = 0;
    std::vector<std::string> screens;
};

// A key word for a character.
inline std::uint16_t ch(char c) {
    return biosWordForChar(c);
}

} // namespace vok::test
