// Questions and waits on the virtual clock.
#include "ui/message_box.h"
#include "ui/screen.h"
#include "ui_fixture.h"

namespace vok::test {
namespace {

// Feeds queued keys and mouse clicks to the yes/no question, the key wait, the answer flash and
// the character search, and checks results, bells and ticks spent. Input is queued before the call
// under test, because the call reads until an answer arrives or its time is up. The link trace
// hook writes into a static, which SetUp puts back to -1 so that a test sees only its own calls.
// ask leaves the cursor right behind the hint, and the mouse test works out the cells of the
// letters from there.
struct Trace {
    static inline int state = -1; // -1 never set, 0 off, 1 on
};

class MessageBoxTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        Trace::state = -1;
        keyReaderCalls().setLinkTrace = [](bool on) { Trace::state = on ? 1 : 0; };
        openScreen(0);
    }
    // A question ending in its answer hint, the cursor behind it.
    void ask(const char* hint = "Save? (J/N) ") {
        gotoXY(1, 5);
        writeText(hint);
    }
};

TEST_F(MessageBoxTest, AnswerLettersAndTheBell) {
    struct Case {
        const char* keys;
        int result;
        int beeps;
    };
    // clang-format off
    const Case cases[] = {
        {"j",   1, 0},
        {"J",   1, 0},
        {"n",   0, 0},
        {"Yj",  1, 1},
        {"x?N", 0, 2},
        {"\x1b", -1, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // The platform keeps counting, so the bells start again at 0 for each case: in x?N two
        // letters are refused with a bell before N answers no.
        tp.beeps = 0;
        ask();
        tp.pushText(c.keys);
        EXPECT_EQ(askYesNo("JN"), c.result);
        EXPECT_EQ(tp.beeps, c.beeps);
    }
}

TEST_F(MessageBoxTest, TraceDigitsAnswerYes) {
    ask();
    tp.pushText("9");
    // The digits 9 and 0 switch the trace on and off, and both end the question with 1 as if its
    // first letter had been typed.
    EXPECT_EQ(askYesNo("JN"), 1);
    EXPECT_EQ(Trace::state, 1);
    ask();
    tp.pushText("0");
    EXPECT_EQ(askYesNo("JN"), 1);
    EXPECT_EQ(Trace::state, 0);
}

TEST_F(MessageBoxTest, AnswerLetterFlashesAndStateIsRestored) {
    // openScreen leaves shape 1, so starting from 0 shows that the caller's shape comes back and
    // not the standard one.
    setCursorShape(0);
    int zonesBefore = zoneCount();
    ask();
    int column = cursorScreenColumn();
    tp.pushText("j");
    EXPECT_EQ(askYesNo("JN"), 1);
    EXPECT_EQ(screen().cursorShape, 0);
    EXPECT_EQ(zoneCount(), zonesBefore);
    EXPECT_EQ(keyboard().keyboardRate, RateAfterQuestion);
    // The flashed letter is blanked again; the cursor stands five cells
    // right of the first letter.
    EXPECT_EQ(cursorScreenColumn(), column);
    EXPECT_EQ(tp.rowText(8)[static_cast<std::size_t>(column)], ' ');
}

TEST_F(MessageBoxTest, MouseAnswers) {
    enableMouse();
    // Zones are not recorded without a mouse, so the screen SetUp opened has none and must be
    // opened again.
    openScreen(0);
    ask();
    int row = cursorScreenRow();
    int first = cursorScreenColumn() - 5; // the letter after '('
    EXPECT_EQ(tp.rowText(row)[static_cast<std::size_t>(first)], 'J');
    tp.pushMouse(first + 2, row, 1);
    EXPECT_EQ(askYesNo("JN"), 0);
    ask();
    tp.pushMouse(first, row, 1);
    EXPECT_EQ(askYesNo("JN"), 1);
    ask();
    tp.pushMouse(5, 20, 2); // right click: the second letter
    EXPECT_EQ(askYesNo("JN"), 0);
}

TEST_F(MessageBoxTest, PendingHotKeyEndsLikeEsc) {
    useMessages({{MsgHotKeyLetters, "Q"}});
    ask();
    key(0x1000, ShiftAlt);
    EXPECT_EQ(askYesNo("YN"), -1);
    key(0x1000, ShiftAlt);
    EXPECT_EQ(waitForKey(0), 27);
}

TEST_F(MessageBoxTest, UnattendedAsksNothing) {
    process().unattended = true;
    TextScreen before = tp.videoMemory();
    // No key is queued, so the calls have to return by themselves: the question answers no, and
    // the waits give 0 as a Space would.
    EXPECT_EQ(askYesNo("YN"), 0);
    EXPECT_EQ(waitForKey(75), 0);
    EXPECT_EQ(waitForKey(0), 0);
    EXPECT_EQ(tp.videoMemory(), before);
}

TEST_F(MessageBoxTest, TimedWaitRunsOutOnTheVirtualClock) {
    unsigned start = tp.virtualTicks;
    EXPECT_EQ(waitForKey(75), -1);
    unsigned spent = tp.virtualTicks - start;
    EXPECT_GE(spent, 75u);
    EXPECT_LE(spent, 77u);
    key(KeyEsc);
    EXPECT_EQ(waitForKey(75), 27);
    // start + spent is the tick at which the second wait began, so only that wait is measured: Esc
    // ends it at once instead of after 75 ticks.
    EXPECT_LT(tp.virtualTicks - start - spent, 3u);
}

TEST_F(MessageBoxTest, WaitForKeyResults) {
    // Mode -1 gives the page and edge keys results of their own, while in mode -2 PgDn gives the
    // same 0 as a Space.
    struct Case {
        int mode;
        std::uint16_t word;
        int result;
    };
    // clang-format off
    const Case cases[] = {
        {0,  KeySpace,  0},
        {0,  KeyEsc,    27},
        {30, KeySpace,  0},
        {-1, KeyPgDn,   WaitPgDn},
        {-1, KeyPgUp,   WaitPgUp},
        {-1, KeyHome,   WaitHome},
        {-1, KeyEnd,    WaitEnd},
        {-1, KeyDel,    WaitDel},
        {-1, KeyAltF10, WaitAltF10},
        {-2, KeyPgDn,   0},
        {-1, 0x0B30,    0},     // '0'
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Outside the help viewer the key reader takes Alt+F10 itself.
        keyboard().inHelp = c.word == KeyAltF10;
        key(c.word);
        EXPECT_EQ(waitForKey(c.mode), c.result);
    }
}

TEST_F(MessageBoxTest, MeaninglessKeysRingTheBell) {
    tp.beeps = 0;
    key(KeyF5);
    key(KeyPgDn);
    EXPECT_EQ(waitForKey(-1), WaitPgDn);
    EXPECT_EQ(tp.beeps, 1);
    // Timed waits ring only for character keys.
    tp.beeps = 0;
    // F5 passes silently here, x rings, and the blank ends the wait with 0, which leaves one bell.
    key(KeyF5);
    tp.pushText("x ");
    EXPECT_EQ(waitForKey(40), 0);
    EXPECT_EQ(tp.beeps, 1);
}

TEST_F(MessageBoxTest, TimedNavigationWaitOneTick) {
    EXPECT_EQ(waitForKey(-2), -1);
}

TEST_F(MessageBoxTest, KeyBarAndItsZone) {
    useMessages({{MsgKeyBar, " Press [Space]"}});
    enableMouse();
    openScreen(0);
    // " Press [Space]" starts at column 40 - 7 = 33; its zone covers "Space".
    tp.pushMouse(42, 22, 1);
    EXPECT_EQ(waitForKey(0), 0);
    EXPECT_EQ(tp.rowText(22).substr(33, 14), " Press [Space]");
    // The S is the ninth character of the bar, so it stands at 33 + 8 = 41.
    EXPECT_EQ(tp.attrAt(41, 22), AttrHighlight);
    EXPECT_EQ(keyboard().rightButtonKey, KeySpace);
    tp.pushMouse(30, 22, 1); // beside the zone: no key
    key(KeyEsc);
    EXPECT_EQ(waitForKey(0), 27);
}

TEST_F(MessageBoxTest, FlashAnswerHoldsWhileTheLetterRepeats) {
    gotoXY(1, 1);
    static unsigned start;
    start = tp.virtualTicks;
    // The letter comes again after every tick for ten ticks.
    tp.onKeysExhausted = [](TestPlatform& p) {
        if (p.keyWaitsWithoutKey >= 1 && p.virtualTicks < start + 10)
            p.pushText("y");
    };
    EXPECT_EQ(flashAnswer('Y', 2), 1);
    // The flash alone would take 2 ticks; the last repeated letter comes at start + 9 at the
    // latest, and 2 more make 11.
    EXPECT_GE(tp.virtualTicks - start, 11u);
    tp.onKeysExhausted = nullptr;
    EXPECT_EQ(flashAnswer('N', 0), 0);
    EXPECT_EQ(tp.rowText(4)[1], ' ');
}

TEST_F(MessageBoxTest, IndexOfChar) {
    EXPECT_EQ(indexOfChar("ABC", 'C'), 2);
    // The terminating zero counts as part of the text and is found at index 3.
    EXPECT_EQ(indexOfChar("ABC", 0), 3);
    EXPECT_EQ(indexOfChar("ABC", 'D'), -1);
    // 0x94 is negative where char is signed, so the search has to match it as a byte.
    EXPECT_EQ(indexOfChar("\x81\x94", 0x94), 1);
}

} // namespace
} // namespace vok::test
