// The program reaches the dialogs through its call tables: "/h:" shows a
// help topic at start, F1 and Shift+F1 open help, F10 the link log, the
// settings and print items of the main menu open their dialogs.
#include "core/wiring.h"

#include "core/exit.h"
#include "support/program_fixture.h"
#include "ui/keyboard.h"

#include <gtest/gtest.h>

namespace vok::test {
namespace {

class WiringTest : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        writeMessages(messageTexts(389, {{327, "!\xCD [Home] [End] [PgUp] [PgDn] \xCD"},
                                         {352, "|S|ettings"},
                                         {359, "PSDWRLO"}}));
        wireSubsystems();
    }
    void helpFile(int topic, const std::string& text) {
        tp.writeHostFile("C:\\PROG\\HELP-UK\\HELP." + std::to_string(topic), text);
    }
    bool sawOnScreen(const std::string& text) { return seen.find(text) != std::string::npos; }
    void recordScreens() {
        tp.onKeysExhausted = [this](TestPlatform& p) {
            seen += p.screenText();
            if (next >= keys.size())
                throw TestPlatform::NoMoreKeys{};
            p.pushKey(keys[next++]);
        };
    }
    std::string seen;
    std::vector<std::uint16_t> keys;
    std::size_t next = 0;
};

TEST_F(WiringTest, StartUpOptionHShowsTheTopicAndEnds) {
    helpFile(12, "TOPIC TWELVE TEXT\r\n");
    keys = {KeyEsc};
    recordScreens();
    EXPECT_EQ(run({"/h:12"}), ExitError);
    EXPECT_TRUE(sawOnScreen("TOPIC TWELVE TEXT"));
}

TEST_F(WiringTest, HelpKeysAndTheSettingsItemFromTheMainMenu) {
    helpFile(1, "MAIN MENU HELP\r\n");
    helpFile(999, "GENERAL HELP\r\n");
    helpFile(46, "SETTINGS HELP\r\n");
    // F1 on the main menu, Shift+F1, then F7 (settings) with F1 inside,
    // back out and quit.
    keys = {KeyF1, KeyEsc, KeyShiftF1, KeyEsc, KeyF7, KeyF1, KeyEsc, KeyEsc, KeyF9};
    recordScreens();
    EXPECT_EQ(run({"/np"}), ExitNormal);
    EXPECT_TRUE(sawOnScreen("MAIN MENU HELP"));
    EXPECT_TRUE(sawOnScreen("GENERAL HELP"));
    EXPECT_TRUE(sawOnScreen("SETTINGS HELP"));
    EXPECT_TRUE(sawOnScreen("Settings"));
}

} // namespace
} // namespace vok::test
