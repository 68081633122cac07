// Start-up, the main menu and the exit codes, end to end on the test
// platform.
#include "core/hot_keys.h"
#include "core/message_catalog.h"
#include "core/process.h"
#include "files/file_state.h"
#include "link/serial_port.h"
#include "store/record_access.h"
#include "store/record_store.h"
#include "support/golden.h"
#include "support/program_fixture.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

#include <gtest/gtest.h>

namespace vok {
namespace {

class ProgramRunTest : public test::ProgramTest {
  protected:
    // Screen as it was when the program first waited with no key left.
    std::string screenAtFirstWait() const { return waitScreens.empty() ? "" : waitScreens.front(); }
    // At each wait with no key left the screen is kept and the next key
    // of the list is typed.
    void captureWaits(std::vector<std::uint16_t> keysAfter) {
        // Screens and keys run in step: waitScreens[n] is what stood there just before key n was
        // typed. With F2, Esc, F9 the main menu is screen 0 and the records menu screen 1. Keys
        // pushed directly are used up first and leave no screen behind.
        pendingKeys = std::move(keysAfter);
        tp.onKeysExhausted = [this](TestPlatform& p) {
            waitScreens.push_back(p.screenText());
            // The screen is stored before this test, so the wait after the last key is captured
            // too.
            if (pendingKeys.empty()) {
                p.onKeysExhausted = nullptr;
                return;
            }
            p.pushKey(pendingKeys.front());
            pendingKeys.erase(pendingKeys.begin());
        };
    }
    std::vector<std::string> waitScreens;
    std::vector<std::uint16_t> pendingKeys;
};

TEST_F(ProgramRunTest, MissingMessageFileEndsWithItsText) {
    // No message file has been written, so this text cannot come from the catalogue; the program
    // has to bring it along.
    EXPECT_EQ(run({}), 1);
    EXPECT_EQ(tp.console, "File C:\\PROG\\MSGS.UK not found\n");
}

TEST_F(ProgramRunTest, UnsupportedBitRateShowsMessageAndEnds) {
    writeMessages(test::messageTexts(387, {{324, "Bit rate not supported"}}));
    captureWaits({KeySpace});
    EXPECT_EQ(run({"/b:2400"}), 1);
    EXPECT_NE(screenAtFirstWait().find("Bit rate not supported"), std::string::npos);
}

// A named file that does not exist is offered as a new card file (with
// its extension); a relative directory counts from where the program runs.
TEST_F(ProgramRunTest, NamedFilesOnTheCommandLine) {
    writeMessages(test::messageTexts(400, {{76, "Start a new card file?"}}));
    tp.files.makeDirectory("C:\\WORK");
    tp.files.makeDirectory("C:\\WORK\\SUB");
    ASSERT_TRUE(tp.files.setCurrentDirectory("C:\\WORK"));
    // One key for each wait: yes to the question, Enter, Esc, and F9 to quit from the main menu.
    captureWaits({'y', KeyEnter, KeyEsc, KeyF9});
    EXPECT_EQ(run({"/f:NEWONE"}), 0);
    // The question may come on any of the captured screens, so they are all searched.
    bool asked = false;
    for (const std::string& screen : waitScreens)
        asked = asked || screen.find("Start a new card file?") != std::string::npos;
    EXPECT_TRUE(asked);
    EXPECT_EQ(process().currentFileName, "NEWONE.VOK");
    EXPECT_EQ(process().currentFileDir, "\\WORK\\");
}

TEST_F(ProgramRunTest, ARelativeNamedFileCountsFromTheCurrentDirectory) {
    writeMessages(test::messageTexts(400));
    tp.files.makeDirectory("C:\\WORK");
    tp.writeHostFile("C:\\WORK\\SUB\\PHONES.VOK", "00001\r\nIN SUB||||||||||\r\n00001\x1A");
    // The same name in the root directory, with another text: reading AT ROOT would mean that the
    // relative path was counted from the wrong place.
    tp.writeHostFile("C:\\SUB\\PHONES.VOK", "00001\r\nAT ROOT||||||||||\r\n00001\x1A");
    ASSERT_TRUE(tp.files.setCurrentDirectory("C:\\WORK"));
    captureWaits({KeyF9});
    EXPECT_EQ(run({"/f:SUB\\PHONES"}), 0);
    // Stops the test when nothing was loaded, as the next line reads the first record.
    ASSERT_EQ(recordStore().count, 1);
    EXPECT_EQ(std::string(textOf(recordAt(0))).substr(0, 6), "IN SUB");
    EXPECT_EQ(process().currentFileDir, "\\WORK\\SUB\\");
}

TEST_F(ProgramRunTest, HelpOptionShowsTopicAndEnds) {
    writeMessages(test::messageTexts(387));
    tp.writeHostFile("C:\\PROG\\HELP-UK\\HELP.12", "TOPIC TWELVE\r\n");
    // A card file the start-up would open: the help run ends before.
    tp.writeHostFile("C:\\CARDS.VOK", "00001\r\n|A||||||||||\r\n");
    captureWaits({KeyEsc});
    EXPECT_EQ(run({"/h:12", "/f:CARDS.VOK"}), 1);
    EXPECT_NE(screenAtFirstWait().find("TOPIC TWELVE"), std::string::npos);
    EXPECT_EQ(recordStore().count, 0);
}

TEST_F(ProgramRunTest, QuitWithoutChangesEndsWithZero) {
    writeMessages(test::messageTexts(387));
    captureWaits({KeyF9});
    EXPECT_EQ(run({}), 0);
    std::string menu = screenAtFirstWait();
    // The main menu's texts, including 382 for the hand-off item, which some message files lack.
    for (int n : {346, 347, 348, 349, 350, 351, 352, 382, 353})
        EXPECT_NE(menu.find("M" + std::to_string(n)), std::string::npos) << n;
}

TEST_F(ProgramRunTest, WithoutHandOffMessageSevenItemsAndF9Beeps) {
    writeMessages(test::messageTexts(381));
    // Without the hand-off item quit moves up from F9 to F8. F9 then has no item, so it beeps once
    // and the menu stays.
    captureWaits({KeyF9, KeyF8});
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(screenAtFirstWait().find("M382"), std::string::npos);
    EXPECT_EQ(tp.beeps, 1);
}

TEST_F(ProgramRunTest, MenuLettersSelectInDisplayOrder) {
    // Without 382 the seventh letter quits.
    writeMessages(test::messageTexts(381, {{354, "ABCDEFG"}}));
    tp.pushText("g");
    EXPECT_EQ(run({}), 0);
}

TEST_F(ProgramRunTest, HandOffItemParksCardsAndEnds) {
    writeMessages(test::messageTexts(387, {{383, "Cards parked"}}));
    // With message 382 present, F8 is the hand-off. It needs no loaded card and asks nothing: the
    // file is written and the program ends with 203.
    tp.pushKey(KeyF8);
    EXPECT_EQ(run({}), 203);
    EXPECT_TRUE(tp.fileExists("C:\\PROG\\VOK_$BF.DAT"));
    EXPECT_EQ(tp.console, "\nCards parked\n\n");
}

TEST_F(ProgramRunTest, RecordsMenuOpensAndEscReturns) {
    writeMessages(test::messageTexts(387));
    captureWaits({KeyF2, KeyEsc, KeyF9});
    EXPECT_EQ(run({}), 0);
    // The records menu is the second screen, so there must be two before it is read.
    ASSERT_GE(waitScreens.size(), 2u);
    const std::string& records = waitScreens[1];
    for (int n : {332, 333, 334, 335, 336})
        EXPECT_NE(records.find("M" + std::to_string(n)), std::string::npos) << n;
}

TEST_F(ProgramRunTest, InsertReachesTheCardEditorThroughItsHotKey) {
    writeMessages(test::messageTexts(387));
    // The new card's editor is the screen after the main menu's.
    tp.pushKey(KeyIns);
    captureWaits({KeyEsc, KeyF9});
    EXPECT_EQ(run({}), 0);
    ASSERT_FALSE(waitScreens.empty());
    EXPECT_NE(screenAtFirstWait().find("M146"), std::string::npos);
}

TEST_F(ProgramRunTest, CtrlBreakInMenuReturnsToTheMenu) {
    writeMessages(test::messageTexts(387));
    // Wait 1 breaks without Shift, wait 2 with Shift, and from wait 3 on F9 quits. Exit code 0
    // shows that both breaks led back to a menu that still takes keys.
    int waits = 0;
    tp.onKeysExhausted = [&waits](TestPlatform& p) {
        ++waits;
        if (waits == 1)
            p.breakNow(false);
        else if (waits == 2)
            p.breakNow(true);
        else
            p.pushKey(KeyF9);
    };
    EXPECT_EQ(run({}), 0);
    EXPECT_GE(waits, 3);
}

// The quit question stands inside the frame below its title, and Esc puts
// the screen back as it was.
TEST_F(ProgramRunTest, QuitQuestionStandsInsideTheFrame) {
    writeMessages(test::messageTexts(387, {{330, "Leave"}, {331, "Save first? (Y/N) "}}));
    tp.writeHostFile("C:\\CARDS.VOK", "00001\r\nADAMS|||||1|||||\r\n00057\x1A");
    // Static, because the hook below captures nothing. They keep their content after the test and
    // are therefore reset before the run.
    static std::vector<std::string> rows;
    rows.clear();
    static std::string menu;
    static bool changed;
    changed = false;
    tp.onKeysExhausted = [](TestPlatform& p) {
        // The hook tells its steps apart by what is already filled: changed, then rows, then menu.
        // Waits that show neither the main menu nor the question must not count as a step, or the
        // keys would go to the wrong screen.
        if (p.screenText().find("M346") == std::string::npos &&
            p.screenText().find("Save first?") == std::string::npos)
            return; // the loader's pause ends by itself
        if (!changed) {
            // A change to save, so that quit asks.
            changed = true;
            ++recordStore().changeCount;
            p.pushKey(KeyF9);
        } else if (rows.empty()) {
            // The question is on the screen now; its rows are kept for the checks after the run,
            // and Esc takes it back.
            for (int r = 0; r < 25; ++r)
                rows.push_back(p.rowText(r));
            p.pushKey(KeyEsc);
        } else if (menu.empty()) {
            // Esc has returned to the menu. Its screen is kept, then F9 asks again and n leaves
            // without saving.
            menu = p.screenText();
            p.pushKey(KeyF9);
            p.pushText("n");
        }
    };
    EXPECT_EQ(run({"/f:CARDS.VOK"}), 0);
    EXPECT_EQ(recordStore().count, 1);
    ASSERT_EQ(rows.size(), 25u);
    int questionRow = -1;
    for (int r = 0; r < 25; ++r) {
        const std::string& row = rows[static_cast<std::size_t>(r)];
        // The left edge of the whole screen: corners in rows 0 and 24, the line under the title in
        // row 2, and the double border in the rows between.
        std::uint8_t border = r == 0    ? BoxTopLeft
                              : r == 2  ? BoxSeparatorLeft
                              : r == 24 ? BoxBottomLeft
                                        : BoxDoubleVertical;
        // The frame characters lie above 127 and may be negative in a plain char, so the cell is
        // made unsigned before it is compared.
        EXPECT_EQ(static_cast<std::uint8_t>(row[0]), border) << "row " << r << ": " << row;
        if (row.find("Save first?") != std::string::npos)
            questionRow = r;
    }
    EXPECT_EQ(questionRow, 8);
    EXPECT_NE(rows[6].find("Leave"), std::string::npos);
    EXPECT_NE(menu.find("M353"), std::string::npos); // Esc: the menu is back
    EXPECT_EQ(menu.find("Save first?"), std::string::npos);
    menu.clear();
}

// F1 on the first "open a card file" screen has a topic to show.
TEST_F(ProgramRunTest, FirstCardFileScreenHasHelp) {
    writeMessages(test::messageTexts(387));
    tp.writeHostFile("C:\\CARDS.VOK", "00001\r\n|A||||||||||\r\n");
    static int topicAtPrompt;
    // -1 means that the prompt has not been seen yet. If it never comes, the value stays and the
    // last check fails.
    topicAtPrompt = -1;
    tp.onKeysExhausted = [](TestPlatform& p) {
        // Message 74 marks the prompt. The topic is read while it is still open, then Esc leaves
        // it. The second branch waits for more than 100 idle polls before it types, so a key goes
        // only to a screen that is really waiting.
        if (topicAtPrompt < 0 && p.screenText().find("M74") != std::string::npos) {
            topicAtPrompt = keyboard().helpTopic;
            p.pushKey(KeyEsc);
        } else if (topicAtPrompt >= 0 && p.keyWaitsWithoutKey > 100) {
            // Back to the main menu, then quit.
            p.pushKey(p.screenText().find("M353") != std::string::npos ? KeyF9 : KeyEsc);
        }
    };
    EXPECT_EQ(run({}), 0);
    EXPECT_GT(topicAtPrompt, 0);
}

TEST_F(ProgramRunTest, StoreSizeFromBufferOption) {
    writeMessages(test::messageTexts(387));
    // A key typed ahead is used up by its run, so each run gets its own F9.
    tp.pushKey(KeyF9);
    ASSERT_EQ(run({"/buff:64"}), 0);
    // The option counts in units of 1024 bytes: 64 gives 65536. The second run has no option and
    // gets 192 times 1024, so the size of the first run must not carry over.
    EXPECT_EQ(storeSize(), 65536u);
    tp.pushKey(KeyF9);
    ASSERT_EQ(run({}), 0);
    EXPECT_EQ(storeSize(), 196608u);
}

TEST_F(ProgramRunTest, StoreSizeOptionBeyondMemoryFails) {
    writeMessages(test::messageTexts(387, {{344, "Record store"}}));
    // In bytes this is about 102 thousand million, more than 32 bits can hold. The request has to
    // be refused, not wrapped to a small size.
    EXPECT_EQ(run({"/buff:99999999"}), 1);
    EXPECT_EQ(tp.console, "Not enough memory for Record store\n");
}

TEST(HotKeyDispatchTest, NoPendingKeyReturnsKey) {
    // There is no fixture here, so the test clears the process state and sets the platform itself.
    test::resetProcessState();
    TestPlatform tp;
    setPlatform(&tp);
    catalog().loadLines(test::messageTexts(387));
    // With no hot key pending the argument comes back unchanged, so callers can pass every key
    // through.
    EXPECT_EQ(dispatchHotKey(0), 0);
    EXPECT_EQ(dispatchHotKey(2), 2);
    // Unknown letter: consumed, still -1.
    keyboard().pendingHotKey = '#';
    EXPECT_EQ(dispatchHotKey(2), -1);
    EXPECT_EQ(keyboard().pendingHotKey, 0);
    // Browser key mode: its own actions come back as keys.
    keyboard().pendingHotKey = hotKeyLetter(HotKeyNewCard);
    EXPECT_EQ(dispatchHotKey(KeyEnter), KeyIns);
    keyboard().pendingHotKey = hotKeyLetter(HotKeyDeleteCard);
    EXPECT_EQ(dispatchHotKey(KeyEnter), KeyDel);
    keyboard().pendingHotKey = hotKeyLetter(HotKeyBrowser);
    EXPECT_EQ(dispatchHotKey(KeyEnter), -1);
    // The platform is a local object, so the global pointer to it is cleared before it is
    // destroyed.
    setPlatform(nullptr);
}

TEST(HotKeyDispatchTest, HotKeyPressedInsideAnActionRunsNext) {
    test::resetProcessState();
    TestPlatform tp;
    setPlatform(&tp);
    catalog().loadLines(test::messageTexts(387));
    // The records menu (action 1) is open when the file menu's hot key
    // (action 4) is pressed: the records menu ends, then the file menu runs.
    std::vector<std::string> screens;
    tp.onKeysExhausted = [&screens](TestPlatform& p) {
        screens.push_back(p.screenText());
        if (screens.size() == 1)
            p.pushKey(0x2100, ShiftAlt); // Alt+F
        else if (screens.size() == 2)
            p.pushKey(KeyEsc);
        else
            p.onKeysExhausted = nullptr;
    };
    // The first action is set by hand and the second comes from the key typed while that menu is
    // open. A single call runs both, one after the other and not nested.
    keyboard().pendingHotKey = hotKeyLetter(HotKeyRecordsMenu);
    EXPECT_EQ(dispatchHotKey(0), -1);
    // Exactly two waits: the records menu does not open again after the file menu is left.
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_NE(screens[0].find("M332"), std::string::npos) << "the records menu";
    EXPECT_NE(screens[1].find("M116"), std::string::npos) << "then the file menu";
    setPlatform(nullptr);
}

} // namespace
} // namespace vok

namespace vok {
namespace {

// A port that exists and stays silent.
class QuietDevice : public SerialDevice {
  public:
    bool configure(int, LineFormat) override { return true; }
    // Both transmitter bits are set, so code that waits to send goes on at once. The data-ready
    // bit is not, so there is never a byte to fetch.
    std::uint8_t lineStatus() override { return LsrHoldingEmpty | LsrTransmitterEmpty; }
    std::uint8_t readByte() override { return 0; }
    void writeByte(std::uint8_t) override {}
    void setModemControl(std::uint8_t) override {}
};

struct SerialStartCase {
    std::vector<std::string> args;
    std::vector<std::string> markers;
    bool com2Exists;
    // Counted from 0, as is the number after /p: 1 is COM2. A number out of range or a port that
    // is absent falls back to 0.
    int portIndex;
    // False when a marker file fixes the port or when there is no second port to try. Choosing the
    // port with /p: leaves it true.
    bool tryOtherPort;
    // In the table below 7 stands for 9600, 8 for 19200 and 11 for 115200, which is also the
    // default.
    int speedCode;
};

class SerialStartTest : public test::ProgramTest,
                        public ::testing::WithParamInterface<SerialStartCase> {};

TEST_P(SerialStartTest, PortAndSpeedFromMarkersAndOptions) {
    const SerialStartCase& c = GetParam();
    writeMessages(test::messageTexts(387));
    // COM1 is present in all cases and COM2 only where the case says so. Ports, device factory and
    // marker files have to be in place before the run, which looks for them while starting.
    tp.serialPorts[0] = true;
    tp.serialPorts[1] = c.com2Exists;
    tp.serialFactory = [](int) { return std::make_unique<QuietDevice>(); };
    for (const auto& m : c.markers)
        tp.writeHostFile("C:\\PROG\\" + m, "");
    tp.pushKey(KeyF9);
    ASSERT_EQ(run(c.args), 0);
    // The rate cases set option against marker: /b:96 with OPT_B384 gives 7, so the command line
    // wins. 96 and 9600 mean the same rate.
    EXPECT_EQ(serialPort().portIndex, c.portIndex);
    EXPECT_EQ(serialPort().tryOtherPort, c.tryOtherPort);
    EXPECT_EQ(serialPort().linkSpeedCode, c.speedCode);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Start, SerialStartTest, ::testing::Values(
    //              args          markers              COM2   port  other  speed
    SerialStartCase{{},           {},                  true,  0,    true,  11},
    SerialStartCase{{},           {},                  false, 0,    false, 11},
    SerialStartCase{{},           {"OPT_C1"},          true,  1,    false, 11},
    SerialStartCase{{"/p:1"},     {},                  true,  1,    true,  11},
    SerialStartCase{{"/p:4"},     {},                  true,  0,    true,  11},
    SerialStartCase{{"/p:2"},     {},                  true,  0,    true,  11}, // COM3 absent
    SerialStartCase{{},           {"OPT_B192"},        true,  0,    true,  8},
    SerialStartCase{{"/b:96"},    {"OPT_B384"},        true,  0,    true,  7},
    SerialStartCase{{"/b:9600"},  {},                  true,  0,    true,  7},
    SerialStartCase{{"/b:115200"},{"OPT_B96"},         true,  0,    true,  11}));
// clang-format on

// The main menu as a whole screen, every cell.
TEST_F(ProgramRunTest, MainMenuScreen) {
    writeMessages(test::messageTexts(387));
    // The comparison is made inside the wait, while the menu is still on the screen. The hook then
    // removes itself and types F9, so the run can end.
    tp.onKeysExhausted = [](TestPlatform& p) {
        test::expectGoldenScreen(p, "main_menu");
        p.onKeysExhausted = nullptr;
        p.pushKey(KeyF9);
    };
    EXPECT_EQ(run({}), 0);
}

} // namespace
} // namespace vok
