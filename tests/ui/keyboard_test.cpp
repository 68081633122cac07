// The key reader: BIOS words and shift flags in, key codes and modifier
// flags out; hot keys, the start-up string, the mouse and the global keys.
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui_fixture.h"

namespace vok::test {
namespace {

// Each test queues BIOS words with key() and fetches them with readKey(). The flags that go with a
// key are then read from keyboard(), so they must be checked before the next readKey().
class KeyboardTest : public UiTest {};

constexpr std::uint8_t Sh = ShiftLeft, Ct = ShiftCtrl, Al = ShiftAlt;

// The rows run one after another on the same fixture, so the expected zeros count too. "Esc" after
// "Alt+Esc" expects 0 in all four flags, which fails if the 27, 1 and 8 of the earlier row are
// left standing.
struct KeyCase {
    // The scan code is in the high byte and the character in the low byte, so 0x1E61 is scan code
    // 0x1E with 'a' (0x61).
    std::uint16_t word;
    std::uint8_t flags;
    KeyCode code;
    // These are values, not plain yes/no flags. For Ctrl+Ins shift holds the scan code 0x92. For
    // Alt with a digit or letter, modified holds what was typed: '5' for Alt+5, 0x1051 for Alt+Q.
    int shift, modified, variant, ctrl;
    const char* name;
};

// clang-format off
const KeyCase kKeyCases[] = {
    // word    flags  code         shift modif  var  ctrl
    {0x1E61,   0,     0x1E61,      0,    0,     0,   0,  "a"},
    {0x1E41,   Sh,    0x1E41,      1,    0,     0,   0,  "Shift+A"},
    {0x7400,   Ct,    KeyRight,    1,    1,     0,   4,  "Ctrl+Right"},
    {0x9D00,   Al,    KeyRight,    1,    1,     8,   0,  "Alt+Right"},
    {0x9B00,   Al,    KeyLeft,     1,    1,     8,   0,  "Alt+Left"},
    {0x1E01,   Ct,    0x1E41,      0,    0,     0,   4,  "Ctrl+A"},
    {0x7700,   Ct,    KeyHome,     1,    1,     0,   4,  "Ctrl+Home"},
    {0x7500,   Ct,    KeyEnd,      1,    1,     0,   4,  "Ctrl+End"},
    {0xA100,   Al,    KeyPgDn,     1,    1,     8,   0,  "Alt+PgDn"},
    {0x8400,   Ct,    KeyPgUp,     1,    1,     0,   4,  "Ctrl+PgUp"},
    {0x9100,   Ct,    KeyDown,     1,    1,     0,   4,  "Ctrl+Down"},
    {0x9800,   Al,    KeyUp,       1,    1,     8,   0,  "Alt+Up"},
    {0x9400,   Ct,    KeyTab,      1,    1,     0,   4,  "Ctrl+Tab stays Tab"},
    {0x7C00,   Al,    0x0035,      0,    '5',   8,   0,  "Alt+5"},
    {0x8100,   Al,    0x0030,      0,    '0',   8,   0,  "Alt+0"},
    {0x7800,   Al,    0x0031,      0,    '1',   8,   0,  "Alt+1"},
    {0x1C0D,   Sh,    KeyConfirm,  1,    0,     0,   0,  "Shift+Enter"},
    {0x1C0A,   Ct,    KeyConfirm,  0,    0,     0,   0,  "Ctrl+Enter"},
    {0x1C0D,   Ct,    KeyConfirm,  0,    0,     0,   0,  "Enter with Ctrl flag"},
    {0xE00D,   0,     KeyConfirm,  0,    0,     0,   0,  "keypad Enter"},
    {0xE00A,   Ct,    KeyConfirm,  0,    0,     0,   0,  "Ctrl+keypad Enter"},
    {0xA600,   Al,    KeyConfirm,  0,    0,     0,   0,  "Alt+keypad Enter"},
    {0x1C00,   Al,    KeyConfirm,  0,    0,     8,   0,  "Alt+Enter"},
    {0x1C0D,   0,     KeyEnter,    0,    0,     0,   0,  "Enter"},
    {0x48E0,   0,     KeyUp,       0,    0,     0,   0,  "grey Up"},
    {0x53E0,   0,     KeyDel,      0,    0,     0,   0,  "grey Del"},
    {0xA500,   Al,    KeyTab,      0,    0,     1,   0,  "Alt+Tab"},
    {0x0F00,   Sh,    KeyTab,      1,    0,     2,   0,  "Shift+Tab"},
    {0x29AA,   Sh,    KeyTab,      1,    0,     2,   0,  "UK Shift+backquote"},
    {0x3500,   Al,    KeyAltSlash, 0,    0,     1,   0,  "Alt+slash"},
    {0x9200,   Ct,    KeyIns,      0x92, 0,     0,   0,  "Ctrl+Ins"},
    {0xA200,   Al,    KeyIns,      0xA2, 0,     8,   0,  "Alt+Ins"},
    {0x9300,   Ct,    KeyDel,      0x93, 0,     0,   0,  "Ctrl+Del"},
    {0xA300,   Al,    KeyDel,      0xA3, 0,     8,   0,  "Alt+Del"},
    {0x011B,   Sh,    KeyEsc,      27,   0,     0,   0,  "Shift+Esc"},
    {0x011B,   Ct,    KeyEsc,      0,    0,     0,   4,  "Ctrl+Esc stays Esc"},
    {0x0100,   Al,    KeyEsc,      27,   1,     8,   0,  "Alt+Esc"},
    {0x011B,   0,     KeyEsc,      0,    0,     0,   0,  "Esc"},
    {0x3B00,   0,     KeyF1,       0,    0,     0,   0,  "F1 without a help topic"},
    {0x1051,   0,     0x1051,      0,    0,     0,   0,  "Q"},
    {0x1000,   Al,    0x1051,      0,    0x1051,8,   0,  "Alt+Q, Q no hot key"},
    {0x2C00,   Al,    0x2C5A,      0,    0x2C5A,8,   0,  "Alt+Z"},
};
// clang-format on

TEST_F(KeyboardTest, FoldsKeyWordsIntoCodesAndFlags) {
    // Q and Z are left out of the hot letters so that Alt+Q and Alt+Z come back as ordinary codes.
    // A is in the list, yet Ctrl+A (0x1E01, folded to 0x1E41) must not become a hot key: the
    // letter alone is not enough.
    useMessages({{MsgHotKeyLetters, "ABC"}});
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.name);
        // One word is queued per row and one is read. A word left over or read twice would shift
        // the results of the rows after it.
        key(c.word, c.flags);
        EXPECT_EQ(readKey(), c.code);
        const KeyboardState& k = keyboard();
        EXPECT_EQ(k.keyShift, c.shift);
        EXPECT_EQ(k.keyModified, c.modified);
        EXPECT_EQ(k.keyVariant, c.variant);
        EXPECT_EQ(k.keyCtrl, c.ctrl);
        EXPECT_EQ(k.pendingHotKey, 0);
    }
}

TEST_F(KeyboardTest, CapsLockFlag) {
    // The state keeps the flag bit itself, so the test compares with ShiftCapsLock and not with 1.
    key(0x1E41, ShiftCapsLock);
    readKey();
    EXPECT_EQ(keyboard().capsLock, ShiftCapsLock);
}

TEST_F(KeyboardTest, AltLetterOfMessageZeroIsAHotKey) {
    useMessages({{MsgHotKeyLetters, "OQ"}});
    // The word for Alt+Q carries no character (low byte 0). The reader has to supply the letter
    // from the scan code, 0x1000 to 0x1051, before it can look it up in "OQ".
    key(0x1000, Al);
    EXPECT_EQ(readKey(), KeyHotKeyPending);
    EXPECT_EQ(keyboard().pendingHotKey, 0x1051);
    EXPECT_EQ(keyboard().keyShift, ShiftEscape);
    EXPECT_EQ(keyboard().keyModified, 0x1051);

    // Inside the help viewer the letter waits and the hot key is deferred.
    keyboard().pendingHotKey = 0;
    // The hot key of the first half was cleared above, so the CharEsc found below must come from
    // this second reading. The letter is kept without its scan code, as 'O' and not 0x184F.
    keyboard().inHelp = 1;
    key(0x1800, Al);
    EXPECT_EQ(readKey(), KeyHotKeyPending);
    EXPECT_EQ(keyboard().pendingHotLetter, 'O');
    EXPECT_EQ(keyboard().pendingHotKey, CharEsc);
}

TEST_F(KeyboardTest, HotLetterLeftByTheHelpViewerBecomesTheHotKey) {
    // F1 needs a help topic to open help; with none it is returned as a plain key, as the table
    // above shows.
    keyboard().helpTopic = 4;
    // The callback plays the help viewer and leaves a letter behind. readKey() must look at that
    // letter after the call and return, because no further key is queued. The letter has no scan
    // code, so pendingHotKey is just 'S'.
    keyReaderCalls().showHelp = [](int) { keyboard().pendingHotLetter = 'S'; };
    key(KeyF1);
    EXPECT_EQ(readKey(), KeyHotKeyPending);
    EXPECT_EQ(keyboard().pendingHotKey, 'S');
    EXPECT_EQ(keyboard().keyShift, ShiftEscape);
    EXPECT_EQ(keyboard().keyModified, ShiftEscape);
}

TEST_F(KeyboardTest, GermanUmlautKeys) {
    // 0x81 is in the hot letters and 0x94 is not, so the two umlaut keys take different paths:
    // 0x27F0 becomes the plain code 0x2794, while 0x1AF0 becomes the hot key 0x1A81. The scan code
    // survives in both, and no Alt flag is given.
    useMessages({{MsgHotKeyLetters, "AB\x81"}});
    catalog().languageIndex = LangGR;
    key(0x27F0);
    EXPECT_EQ(readKey(), 0x2794);
    key(0x1AF0);
    EXPECT_EQ(readKey(), KeyHotKeyPending);
    EXPECT_EQ(keyboard().pendingHotKey, 0x1A81);
    // In the help viewer an umlaut hot key waits like any other letter.
    keyboard().pendingHotKey = 0;
    keyboard().inHelp = 1;
    key(0x1AF0);
    EXPECT_EQ(readKey(), KeyHotKeyPending);
    EXPECT_EQ(keyboard().pendingHotLetter, 0x81);
    EXPECT_EQ(keyboard().pendingHotKey, CharEsc);
    keyboard().inHelp = 0;
    // Other languages keep the raw word.
    catalog().languageIndex = LangUK;
    keyboard().pendingHotKey = 0;
    key(0x27F0);
    EXPECT_EQ(readKey(), 0x27F0);
}

TEST_F(KeyboardTest, StartupKeyStringComesFirst) {
    // '^' turns the next letter into a control character: 'm' gives 13, the code of Enter. Plain
    // letters come back in upper case and without a scan code. The real key is queued before the
    // first reading but still has to wait until the string is used up.
    setStartupKeys("a^m^");
    key(0x1E62);
    EXPECT_EQ(readKey(), 'A');
    EXPECT_EQ(readKey(), 13);
    EXPECT_EQ(readKey(), 0x1E62); // the trailing '^' is consumed
}

TEST_F(KeyboardTest, StartupKeyStringFromTheOption) {
    // Here the string is set as an option, and readKey() picks it up by itself. The second reading
    // must reach the keyboard, which shows that the option's text is played once and does not
    // start again.
    setOptionValue(Option::Keys, std::string("x"));
    key(0x1E61);
    EXPECT_EQ(readKey(), 'X');
    EXPECT_EQ(readKey(), 0x1E61);
}

// The members are static so that callbacks without captures can reach them. They therefore outlive
// a single test and have to be reset in SetUp().
struct Calls {
    static inline int help = 0, lastTopic = 0, escapes = 0, quits = 0, handOffs = 0, idles = 0,
                      polls = 0, dialEnds = 0;
    static inline bool dial = false;
    static inline TestPlatform* tp = nullptr;
    // The platform pointer is left alone, because one test calls reset() between its rows and the
    // callbacks still need the pointer afterwards.
    static void reset() {
        help = lastTopic = escapes = quits = handOffs = idles = polls = dialEnds = 0;
        dial = false;
    }
};

class GlobalKeysTest : public KeyboardTest {
  protected:
    void SetUp() override {
        KeyboardTest::SetUp();
        Calls::reset();
        // googletest builds a new fixture object for each test, so the address is taken again
        // here; one kept from an earlier test could be out of date.
        Calls::tp = &tp;
        KeyReaderCalls& h = keyReaderCalls();
        h.showHelp = [](int topic) {
            ++Calls::help;
            Calls::lastTopic = topic;
        };
        h.sendEscape = [] { ++Calls::escapes; };
        h.quitPrompt = [] { ++Calls::quits; };
        h.handOff = [] { ++Calls::handOffs; };
        // The key pushed here is what lets readKey() return: the idle test queues nothing itself
        // and would otherwise go on waiting.
        h.idleScreen = [] {
            ++Calls::idles;
            Calls::tp->pushKey(0x1E61);
        };
        h.remoteLoginPoll = [] { ++Calls::polls; };
        // Counts only the calls that find a connection to end.
        h.endAbandonedDial = [] {
            if (Calls::dial)
                ++Calls::dialEnds;
            // Clearing the flag makes a connection count once, however often the reader makes this
            // call while it waits.
            Calls::dial = false;
        };
    }
};

TEST_F(GlobalKeysTest, HelpKeysOpenTheirTopicsAndAreSwallowed) {
    struct Case {
        KeyCode key;
        int inHelp;
        int topic; // 0: the key is returned
    };
    // clang-format off
    const Case cases[] = {
        {KeyShiftF1, 0, HelpTopicShiftF1},
        {KeyF10,     0, HelpTopicLog},
        {KeyAltF10,  0, HelpTopicLogPrint},
        {KeyF1,      0, 7},
        {KeyF1,      1, 7},
        {KeyF10,     1, 0},
        {KeyAltF10,  1, 0},
    };
    // clang-format on
    keyboard().helpTopic = 7;
    // Each row queues its key and then 0x1E61. If the key is swallowed, the first reading already
    // gives 0x1E61. If it is returned, as F10 is inside help, 0x1E61 is still queued.
    for (const Case& c : cases) {
        Calls::reset();
        keyboard().inHelp = c.inHelp;
        key(c.key);
        key(0x1E61);
        KeyCode got = readKey();
        if (c.topic) {
            EXPECT_EQ(got, 0x1E61);
            EXPECT_EQ(Calls::lastTopic, c.topic);
        } else {
            EXPECT_EQ(got, c.key);
            EXPECT_EQ(Calls::help, 0);
            // Takes the second word out of the queue, or the next row would read it in place of
            // its own key.
            readKey();
        }
    }
}

TEST_F(GlobalKeysTest, F12SendsEscapeToTheOrganiser) {
    key(KeyF12);
    key(0x1E61);
    EXPECT_EQ(readKey(), 0x1E61);
    EXPECT_EQ(Calls::escapes, 1);
}

TEST_F(GlobalKeysTest, AltF4QuitsUnlessAPopUpIsOpen) {
    key(KeyAltF4, Al);
    key(0x1E61);
    EXPECT_EQ(readKey(), 0x1E61);
    EXPECT_EQ(Calls::quits, 1);
    // A saved screen is what counts as an open pop-up. From here on Alt+F4 goes to the caller, and
    // the count of quit prompts stays at 1.
    saveScreen(0);
    key(KeyAltF4, Al);
    EXPECT_EQ(readKey(), KeyAltF4);
    EXPECT_EQ(Calls::quits, 1);
}

TEST_F(GlobalKeysTest, AltF8RunsTheHandOffAndIsReturned) {
    // No second key is queued: unlike F12, this key does its work and is also handed back.
    key(KeyAltF8, Al);
    EXPECT_EQ(readKey(), KeyAltF8);
    EXPECT_EQ(Calls::handOffs, 1);
}

TEST_F(GlobalKeysTest, IdleScreenAfterTheCountdown) {
    // Time is the platform's virtual clock, so the test does not really wait. The idle screen may
    // come at most two ticks after IdleTicks and not before it.
    unsigned before = tp.virtualTicks;
    EXPECT_EQ(readKey(), 0x1E61); // pushed by the idle screen
    EXPECT_EQ(Calls::idles, 1);
    EXPECT_GE(tp.virtualTicks - before, static_cast<unsigned>(IdleTicks));
    EXPECT_LE(tp.virtualTicks - before, static_cast<unsigned>(IdleTicks) + 2);
    // More polls than ticks means that the remote login is looked after throughout the wait, not
    // just once at its end.
    EXPECT_GT(Calls::polls, IdleTicks);
}

TEST_F(GlobalKeysTest, AbandonedDialConnectionIsHungUp) {
    Calls::dial = true;
    timer().remoteState = 2;
    // The handler works through the count of waits that found no key. At the third, remoteState
    // drops to 0; at the sixth, a key ends the reading. The waits in between give the reader time
    // to notice the change and end the connection.
    tp.onKeysExhausted = [](TestPlatform& p) {
        if (p.keyWaitsWithoutKey == 3) {
            timer().remoteState = 0;
        }
        if (p.keyWaitsWithoutKey == 6)
            p.pushKey(0x1E61);
    };
    EXPECT_EQ(readKey(), 0x1E61);
    EXPECT_EQ(Calls::dialEnds, 1);
    EXPECT_FALSE(Calls::dial) << "ended once no answer was awaited";
}

TEST_F(KeyboardTest, MouseClicksGoThroughTheZones) {
    enableMouse();
    // The zone covers columns 10 to 12 of row 5. A left click at column 11 falls inside and is
    // returned as the zone's code, just as if it were a key.
    addClickZone(10, 5, 12, 5, 0x1234);
    tp.pushMouse(11, 5, 1);
    EXPECT_EQ(readKey(), 0x1234);
    // The pointer cell shows in yellow on red until something is drawn.
    EXPECT_EQ(tp.attrAt(11, 5), AttrPointer);
    hidePointer();
    EXPECT_NE(tp.attrAt(11, 5), AttrPointer);

    tp.pushMouse(40, 10, 2);
    EXPECT_EQ(readKey(), CharEsc); // right click: the default right-button key
    // The right button has no zone: the same click at the same place gives whatever code is stored
    // here.
    keyboard().rightButtonKey = KeyConfirm;
    tp.pushMouse(40, 10, 2);
    EXPECT_EQ(readKey(), KeyConfirm);

    // A left click outside every zone produces nothing.
    tp.pushMouse(70, 20, 1);
    key(0x1E61);
    EXPECT_EQ(readKey(), 0x1E61);
}

TEST_F(KeyboardTest, NoMouseDriverMeansNoClicks) {
    // initMouse() runs without enableMouse(), so no driver is found. Polling and showing the
    // pointer must then do nothing.
    initMouse();
    EXPECT_EQ(keyboard().mouseState, MouseNone);
    EXPECT_EQ(pollMouse(), 0);
    showPointer();
    EXPECT_FALSE(keyboard().pointerShown);
}

TEST_F(KeyboardTest, PollKeyModes) {
    // Mode 1 sorts keys instead of returning them: 2 for a blank, 1 for Esc, 0 for no key or any
    // other character. The 'x' is consumed although its result is 0, so the poll after it finds
    // the Esc.
    EXPECT_EQ(pollKey(1), 0);
    tp.pushText(" x");
    key(KeyEsc);
    EXPECT_EQ(pollKey(1), 2);
    EXPECT_EQ(pollKey(1), 0);
    EXPECT_EQ(pollKey(1), 1);
    tp.pushText("q");
    key(KeyPgDn);
    EXPECT_EQ(pollKey(0), 'q'); // character keys carry no scan code here
    EXPECT_EQ(pollKey(0), KeyPgDn);
    EXPECT_EQ(pollKey(0), 0);
}

TEST_F(KeyboardTest, PollKeyPausesOnPInSimulatedMode) {
    setOptionValue(Option::Simulated, std::string());
    tp.pushText("pz");
    EXPECT_EQ(pollKey(0), 'p');
    // The 'z' is used up by the pause, so this poll finds an empty queue and does not return 'z'.
    EXPECT_EQ(pollKey(0), 0); // the z ended the pause
}

TEST_F(KeyboardTest, WaitKeySkipsTheMouseStateValue) {
    initMouse(); // no driver: mouseState 0
    // This word equals the mouse state of 0, so waitKey() must pass over it and go on to the next
    // one.
    key(0x0000);
    key(0x1E61);
    EXPECT_EQ(waitKey(), 0x1E61);
}

TEST_F(KeyboardTest, AnyWordIsDeliveredOnceOrBecomesTheHotKey) {
    // A to V are hot letters and W to Z are not, so Alt letters take both paths.
    useMessages({{MsgHotKeyLetters, "ABCDEFGHIJKLMNOPQRSTUV"}});
    for (int flags : {0, 1, 4, 8, 12, 0x40}) {
        // A step of 0x37 (55) gives 1192 words for each flag value. As 55 is odd, the low byte
        // runs through all 256 values, not just a few characters.
        for (int w = 0; w < 0x10000; w += 0x37) {
            key(static_cast<std::uint16_t>(w), static_cast<std::uint8_t>(flags));
            if (w == KeyAltF4 || w == KeyAltF8)
                continue;
            KeyCode got = readKey();
            // A hot key comes back as the pending-hot-key code with its
            // letter kept and the dialog told to end as with Esc; any other
            // word is delivered once and leaves no hot key behind.
            if (got == KeyHotKeyPending) {
                EXPECT_NE(keyboard().pendingHotKey, 0) << std::hex << w;
                EXPECT_EQ(keyboard().keyShift, ShiftEscape) << std::hex << w;
            } else {
                EXPECT_EQ(keyboard().pendingHotKey, 0) << std::hex << w;
            }
            // A queue that is empty after one reading shows that the word was not delivered in
            // pieces or left behind.
            EXPECT_FALSE(tp.keyWaiting()) << std::hex << w;
            // Nothing else in the loop clears the hot key, and the next word would fail the check
            // for 0.
            keyboard().pendingHotKey = 0;
        }
    }
}

} // namespace
} // namespace vok::test
