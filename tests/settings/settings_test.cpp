// The settings: readers of the marker files, the change handlers (clicked
// and typed), the dialog's rows and click zones, and the hand-off row.
#include "core/settings.h"

#include "core/exit.h"
#include "core/recovery.h"
#include "help/dialog_fixture.h"
#include "platform/test_platform.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace vok::test {
namespace {

using ::testing::HasSubstr;

// A display adapter that can show monochrome text.
class MonoCapablePlatform : public TestPlatform {
  public:
    // True only while the screen is in mode 7, so a caller has to switch the mode first and ask
    // afterwards.
    bool monochromeAdapter() override { return videoModeValue == 7; }
};

// Runs the dialog tests on a platform that can show monochrome. The settings are held as marker
// files in the program directory, so most tests lay down markers, call a reader or change handler,
// and compare the names that remain.
class SettingsTest : public DialogTest {
  protected:
    TestPlatform& platformUnderTest() override { return mono; }

    void SetUp() override {
        DialogTest::SetUp();
        mono.files.makeDirectory("C:\\PROG");
        // COM1 and COM2 exist; COM3 and COM4 do not until a test switches them on.
        mono.serialPorts[0] = mono.serialPorts[1] = true;
        mono.serialFactory = [](int) { return std::unique_ptr<SerialDevice>(new NullDevice); };
    }

    // The file is empty because its name alone carries the setting.
    void marker(const std::string& name) { mono.writeHostFile("C:\\PROG\\" + name, ""); }

    // Sorted, so the expected lists in the tests must be written in alphabetical order.
    std::vector<std::string> markers() {
        std::vector<std::string> names;
        for (const DirEntry& e : mono.findFiles("C:\\PROG\\OPT_*", false))
            names.push_back(e.name);
        std::sort(names.begin(), names.end());
        return names;
    }

    // Reports room to send but no received data, so code that waits for the transmitter goes on
    // and reading finds a silent line.
    struct NullDevice : SerialDevice {
        bool configure(int, LineFormat) override { return true; }
        std::uint8_t lineStatus() override { return LsrTransmitterEmpty | LsrHoldingEmpty; }
        std::uint8_t readByte() override { return 0; }
        void writeByte(std::uint8_t) override {}
        void setModemControl(std::uint8_t) override {}
    };

    MonoCapablePlatform mono;
};

using Names = std::vector<std::string>;

TEST_F(SettingsTest, WithoutMarkersEverySettingReadsItsDefault) {
    // Port index 4 stands for automatic, which is a different number from its place on the row;
    // portChoiceOfIndex converts between the two.
    EXPECT_EQ(readPortSetting(), 4);
    EXPECT_EQ(portChoiceOfIndex(readPortSetting()), PortChoiceAutomatic);
    EXPECT_EQ(readSpeedSetting(), 4);
    EXPECT_EQ(readDisplaySetting(), 0);
    EXPECT_EQ(readDialLimitSetting(), 2);
    EXPECT_EQ(readRemoteSetting(), 0);
    EXPECT_EQ(readPrinterSetting(), 0);
}

TEST_F(SettingsTest, ReadersTakeTheFirstMarkerOfAFamily) {
    // The markers are written out of order to show that the reader's own order decides: OPT_C1
    // wins over OPT_C3, OPT_MONO over OPT_LCD and OPT_LPT2 over OPT_LPT3.
    for (const char* m : {"OPT_C3", "OPT_C1", "OPT_B384", "OPT_B192", "OPT_LCD", "OPT_MONO",
                          "OPT_DT9", "OPT_DT30", "OPT_REM", "OPT_LPT3", "OPT_LPT2"})
        marker(m);
    EXPECT_EQ(readPortSetting(), 1);
    // The row reads COM1 COM2 AUTO COM3 COM4. AUTO takes place 2, so port index 3, which is COM4,
    // is choice 4.
    EXPECT_EQ(portChoiceOfIndex(3), 4);
    EXPECT_EQ(readSpeedSetting(), 1);
    EXPECT_EQ(readDisplaySetting(), 1);
    EXPECT_EQ(readDialLimitSetting(), 2) << "OPT_DT9 means the default";
    EXPECT_EQ(readRemoteSetting(), 1);
    EXPECT_EQ(readPrinterSetting(), 1);
}

TEST_F(SettingsTest, ChangesWriteAndDeleteTheMarkers) {
    using Change = void (*)(int, int);
    // choice is the place on the setting's row, counted from zero. For the port, choice 3 is COM3,
    // whose marker is OPT_C2 because markers number the ports from zero and have no entry for
    // automatic. A default choice leaves no marker.
    struct Case {
        const char* what;
        Names before;
        Change change;
        int choice;
        Names after;
    };
    // clang-format off
    const Case cases[] = {
        {"COM3 replaces COM1",       {"OPT_C0"},              changePort,      3, {"OPT_C2"}},
        {"automatic only deletes",   {"OPT_C2"},              changePort,      2, {}},
        {"COM2",                     {},                      changePort,      1, {"OPT_C1"}},
        {"115200 has no marker",     {"OPT_B96"},             changeSpeed,     4, {}},
        {"9600",                     {},                      changeSpeed,     0, {"OPT_B96"}},
        {"stray markers go too",     {"OPT_B96", "OPT_B384"}, changeSpeed,     1, {"OPT_B192"}},
        {"monochrome",               {},                      changeDisplay,   1, {"OPT_MONO"}},
        {"LCD replaces monochrome",  {"OPT_MONO"},            changeDisplay,   2, {"OPT_LCD"}},
        {"colour",                   {"OPT_LCD"},             changeDisplay,   0, {}},
        {"dial limit 20",            {},                      changeDialLimit, 4, {"OPT_DT20"}},
        {"dial limit back to 9",     {"OPT_DT20"},            changeDialLimit, 2, {}},
        {"remote on",                {},                      changeRemote,    1, {"OPT_REM"}},
        {"remote off",               {"OPT_REM"},             changeRemote,    0, {}},
        {"LPT3",                     {},                      changePrinter,   2, {"OPT_LPT3"}},
        {"LPT2 replaces LPT3",       {"OPT_LPT3"},            changePrinter,   1, {"OPT_LPT2"}},
        {"LPT1 has no marker",       {"OPT_LPT2"},            changePrinter,   0, {}},
    };
    // clang-format on
    mono.serialPorts[2] = true;
    for (const Case& c : cases) {
        // Removes what the previous row left, so that each row starts from exactly its own
        // markers.
        for (const std::string& m : markers())
            mono.deleteFile("C:\\PROG\\" + m);
        for (const std::string& m : c.before)
            marker(m);
        // The handlers are told the current choice as well as the new one, so it is read back
        // through the matching reader. Only the port needs its index converted to a choice first.
        int current = -1;
        if (c.change == changePort)
            current = portChoiceOfIndex(readPortSetting());
        else if (c.change == changeSpeed)
            current = readSpeedSetting();
        else if (c.change == changeDisplay)
            current = readDisplaySetting();
        else if (c.change == changeDialLimit)
            current = readDialLimitSetting();
        else if (c.change == changeRemote)
            current = readRemoteSetting();
        else
            current = readPrinterSetting();
        // ChoiceClicked plus a place hands the choice over directly; ChoiceAsk would open the
        // chooser instead.
        c.change(current, ChoiceClicked + c.choice);
        EXPECT_EQ(markers(), c.after) << c.what;
    }
}

TEST_F(SettingsTest, ChangesTakeEffectInThisRun) {
    mono.serialPorts[2] = true;
    serialPort().tryOtherPort = true;
    // Naming a port also ends the search for another one, so tryOtherPort must drop along with the
    // new index 2.
    changePort(PortChoiceAutomatic, ChoiceClicked + 3);
    EXPECT_EQ(serialPort().portIndex, 2);
    EXPECT_FALSE(serialPort().tryOtherPort);

    changeSpeed(4, ChoiceClicked + 0);
    EXPECT_EQ(serialPort().linkSpeedCode, SpeedCode9600);

    changeDialLimit(2, ChoiceClicked + 5);
    EXPECT_EQ(optionValue(Option::DialLimit), std::optional<std::string>("30"));
    // Going back to the default removes the option altogether instead of storing a 9.
    changeDialLimit(5, ChoiceClicked + 2);
    EXPECT_FALSE(optionGiven(Option::DialLimit));

    // LCD is a kind of monochrome: it uses mode 7 and sets both flags. Colour must clear both, or
    // the LCD flag would outlive the change.
    changeDisplay(0, ChoiceClicked + 2);
    EXPECT_EQ(mono.videoModeValue, 7);
    EXPECT_TRUE(process().monoDisplay);
    EXPECT_TRUE(process().lcdDisplay);
    changeDisplay(2, ChoiceClicked + 0);
    EXPECT_EQ(mono.videoModeValue, 3);
    EXPECT_FALSE(process().monoDisplay);
    EXPECT_FALSE(process().lcdDisplay);
}

TEST_F(SettingsTest, APortThatDoesNotExistIsRefusedWithABeep) {
    marker("OPT_C0");
    // Brings the running state in line with the marker, so the checks below can show that a
    // refusal alters neither of them.
    selectPort(0);
    changePort(0, ChoiceClicked + 4); // COM4: no device
    EXPECT_EQ(markers(), Names{"OPT_C0"});
    EXPECT_EQ(serialPort().portIndex, 0);
    EXPECT_EQ(mono.beeps, 1);
}

TEST_F(SettingsTest, MonochromeThatTheAdapterCannotShowIsTakenBack) {
    // The plain test platform does not report a monochrome adapter even after the mode switch. The
    // handler therefore has to return to mode 3 and leave no marker behind.
    TestPlatform colourOnly;
    colourOnly.files.makeDirectory("C:\\PROG");
    setPlatform(&colourOnly);
    changeDisplay(0, ChoiceClicked + 1);
    EXPECT_TRUE(colourOnly.findFiles("C:\\PROG\\OPT_*", false).empty());
    EXPECT_EQ(colourOnly.videoModeValue, 3);
    EXPECT_FALSE(process().monoDisplay);
    // colourOnly ends with this function, so the fixture's platform must be back in place before
    // tear-down.
    setPlatform(&mono);
}

TEST_F(SettingsTest, TypedChoicesAreMatchedExactlyAndAskedAgainWhenUnknown) {
    // The field starts with the current choice, the cursor behind it.
    // XYZ is no choice: message 362, a key, then the question again.
    script({KeyBackspace, ch('X'), ch('Y'), ch('Z'), KeyEnter, KeySpace, KeyBackspace, ch('2'),
            ch('0'), KeyEnter});
    // The field opens with 9, which one Backspace clears. After the refused XYZ it opens with 9
    // again, not with the rejected text, so one Backspace is enough before 20 is typed, and 20 is
    // choice 4.
    changeDialLimit(2, ChoiceAsk);
    EXPECT_EQ(markers(), Names{"OPT_DT20"});
    // The message stands on only one of the recorded screens, so all of them are searched.
    bool toldNoMatch = false;
    for (const std::string& s : screens)
        toldNoMatch = toldNoMatch || s.find("Not a choice") != std::string::npos;
    EXPECT_TRUE(toldNoMatch);
    EXPECT_THAT(screens.front(), HasSubstr("Your choice:"));
    EXPECT_THAT(screens.front(), HasSubstr("Dial wait"));
}

TEST_F(SettingsTest, EscInTheChooserChangesNothing) {
    marker("OPT_REM");
    // The first Esc empties the field, the second leaves.
    script({KeyEsc, KeyEsc});
    changeRemote(1, ChoiceAsk);
    EXPECT_EQ(markers(), Names{"OPT_REM"});
    // Leaving the chooser must also close its list, or later screens would still treat it as open.
    EXPECT_FALSE(secondaryListOpen());
}

TEST_F(SettingsTest, ChooserWithoutLabelIsCancelled) {
    // The text needs an equals sign to separate the label from the choices. No keys are scripted,
    // so the call has to return without asking for one.
    EXPECT_EQ(chooseSetting("no equals sign", 0, 47), ChoiceCancelled);
}

TEST_F(SettingsTest, DialogShowsTheCurrentChoicesHighlighted) {
    script({KeyEsc});
    EXPECT_EQ(settingsDialog(0), 0);
    ASSERT_EQ(screens.size(), 1u);
    const std::string& s = screens[0];
    EXPECT_THAT(s, HasSubstr("Settings"));
    EXPECT_THAT(s, HasSubstr("[F2] - Port = COM1 COM2 AUTO COM3 COM4"));
    EXPECT_THAT(s, HasSubstr("[F8] - Outside set-up {none}"));
    // The current choices in the highlight colour, the others not.
    auto attrOf = [&](const std::string& word) {
        // A screen row is 80 characters plus a line break, hence 81: offset 417 is row 5, column
        // 12. The search takes the first occurrence, so a word that also stands higher up the
        // screen would give the wrong cell.
        std::size_t at = s.find(word);
        std::size_t row = at / 81, column = at % 81;
        return mono.attrAt(static_cast<int>(column), static_cast<int>(row));
    };
    // With no markers present, these five are the defaults that the readers return.
    EXPECT_EQ(attrOf("AUTO"), AttrHighlight);
    EXPECT_EQ(attrOf("115200"), AttrHighlight);
    EXPECT_EQ(attrOf("COLOUR"), AttrHighlight);
    EXPECT_EQ(attrOf("OFF"), AttrHighlight);
    EXPECT_EQ(attrOf("LPT1"), AttrHighlight);
    EXPECT_NE(attrOf("COM1"), AttrHighlight);
    EXPECT_NE(attrOf("MONO"), AttrHighlight);
}

TEST_F(SettingsTest, ClickingAChoiceChangesItAndTheCurrentOneDoesNothing) {
    mono.mouseEnabled = true;
    initMouse();
    std::vector<std::uint16_t> keys;
    int clicks = 0;
    // The empty script is followed by a handler of the test's own, because the click positions can
    // only be worked out from the screen being shown.
    script({});
    // Called each time the dialog waits with nothing queued, so every call makes one step and sees
    // the screen that the previous step left.
    mono.onKeysExhausted = [&](TestPlatform& p) {
        std::string s = p.screenText();
        screens.push_back(s);
        auto clickOn = [&](const std::string& word) {
            std::size_t at = s.find(word);
            ASSERT_NE(at, std::string::npos) << word;
            // Aims at the second letter of the word, which lies inside the click zone even if that
            // starts right at the word.
            p.pushMouse(static_cast<int>(at % 81) + 1, static_cast<int>(at / 81), 1);
        };
        switch (clicks++) {
        case 0:
            clickOn("LPT3");
            break; // changes
        case 1:
            // LPT3 is the current choice by now. The marker must survive this click, and the beep
            // count below shows that it is not treated as a mistake either.
            clickOn("LPT3");
            break; // now current: nothing
        case 2:
            clickOn("MONO");
            break; // display: full redraw
        default:
            p.pushKey(KeyEsc);
            break;
        }
    };
    EXPECT_EQ(settingsDialog(1), 0);
    EXPECT_EQ(markers(), (Names{"OPT_LPT3", "OPT_MONO"}));
    EXPECT_EQ(mono.beeps, 0);
    EXPECT_TRUE(process().monoDisplay);
}

TEST_F(SettingsTest, FunctionKeysAndLettersPickRows) {
    // F6 is the remote row; L (letter 6 of message 359) the printer row.
    script({KeyF6, KeyBackspace, KeyBackspace, KeyBackspace, ch('O'), ch('N'), KeyEnter, ch('L'),
            KeyBackspace, ch('2'), KeyEnter, KeyEsc});
    // The remote field opens with OFF, so three Backspaces come before ON. The printer field opens
    // with LPT1, where replacing the last character by 2 gives LPT2.
    EXPECT_EQ(settingsDialog(0), 0);
    EXPECT_EQ(markers(), (Names{"OPT_LPT2", "OPT_REM"}));
}

constexpr const char* ParkedCards = "C:\\PROG\\VOK_$BF.DAT";

TEST_F(SettingsTest, HandOffRowEndsWith201AndParksCardsOnlyWhenThereAreAny) {
    script({KeyF8});
    try {
        settingsDialog(0);
        FAIL() << "the hand-off row ends the program";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, ExitSettingsHandOff);
    }
    // Nothing was loaded, so no file may be left that a later start could take for parked cards.
    EXPECT_FALSE(platform().fileExists(ParkedCards));

    addCard({"SMITH"});
    // The letter O picks the same row as F8, so the second pass covers the other way in.
    script({ch('O')});
    try {
        settingsDialog(0);
        FAIL() << "the hand-off row ends the program";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, ExitSettingsHandOff);
    }
    EXPECT_TRUE(platform().fileExists(ParkedCards));
}

TEST_F(SettingsTest, AParkThatFailsKeepsTheProgramRunning) {
    addCard({"SMITH"});
    // A browse directory longer than the parked file's header holds: the
    // file cannot be written.
    process().browseDir = "\\" + std::string(70, 'D') + "\\";
    script({KeyF8, KeySpace, KeyEsc});
    // Space dismisses the failure message and Esc then leaves normally. The result 0 without a
    // ProgramExit shows that the hand-off was given up: leaving without parked cards would have
    // lost them.
    EXPECT_EQ(settingsDialog(0), 0);
    EXPECT_FALSE(platform().fileExists(ParkedCards));
}

TEST_F(SettingsTest, HandOffRowShowsTheFirstLineOfTheSetupFile) {
    // The bars in the expected text are the row's own mark-up, so bars, carets and brackets from
    // the file must become spaces or they would alter how the row is drawn. In the third case the
    // closing bracket and \x01 give two spaces, while \x7F stays. Only 39 of the 60 L characters
    // are kept, and a leading zero byte ends the text at once.
    struct Case {
        const char* what;
        std::string file;
        std::string shown;
    };
    // clang-format off
    const Case cases[] = {
        {"a short line",       "Profile A\r\nmore\r\n",                "Outside set-up {|Profile A|}"},
        {"a long line is cut", std::string(60, 'L') + "\r\n",          "Outside set-up {|" + std::string(39, 'L') + "|}"},
        {"mark-up is plain",   "a|b^c[d]\x01\x7F" + std::string("\n"), "Outside set-up {|a b c d  \x7F|}"},
        {"binary",             std::string("\0\0\xFF", 3),             "Outside set-up {||}"},
    };
    // clang-format on
    EXPECT_EQ(handOffRowText(), "Outside set-up {|none|}") << "no file: unchanged";
    for (const Case& c : cases) {
        // Each case overwrites the same file, so the row text has to be read afresh on every call.
        mono.writeHostFile("C:\\VOK_$PN.DAT", c.file);
        EXPECT_EQ(handOffRowText(), c.shown) << c.what;
    }
}

} // namespace
} // namespace vok::test

namespace vok::test {
namespace {

// The settings keep the status line: the card file and its counts.
TEST_F(SettingsTest, DialogKeepsTheStatusLine) {
    process().currentFileName = "CARDS.VOK";
    script({KeyEsc});
    EXPECT_EQ(settingsDialog(0), 0);
    // One scripted key gives one recorded screen, the one drawn before Esc was read.
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_THAT(contentRow(screens[0], 0), HasSubstr("M69"));
}

} // namespace
} // namespace vok::test
