// Cards as list lines, and the report of a card field too long to split.
#include "store/list_line.h"
#include "ui/screen.h"
#include "ui_fixture.h"

namespace vok::test {
namespace {

// Draws cards as list lines and reads characters and attributes back from the cell screen, then
// provokes the report of an oversized field. SetUp opens the standard screen and stores one card,
// so record 0 is ADAMS in each test. Mark and attribute are set before drawListLine, because the
// line is drawn from both.
class ListLineTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        openScreen(0);
        addCard("ADAMS", "555 1234", "HOME");
    }
};

// Every line takes the caller's attribute whatever the card's state: only
// the state character tells the states apart.
TEST_F(ListLineTest, StatesAndAttributes) {
    struct Case {
        void (*mark)();
        char stateChar;
    };
    // clang-format off
    const Case cases[] = {
        {[] {},                          ' '},
        {[] { toggleSelect(0, false); }, '*'},
        {[] { toggleSelect(0, true); },  127},
        {[] { toggleP(0); },             'P'},
    };
    // clang-format on
    for (std::uint8_t start : {std::uint8_t{0x1B}, std::uint8_t{0x0E}}) {
        for (const Case& c : cases) {
            // The marks are toggles on the present state, and the second round starts with the
            // unmarked case again, so the P left by the first round has to go.
            revertMarks();
            c.mark();
            setAttribute(start);
            drawListLine(0, 2);
            EXPECT_EQ(tp.rowText(8)[1], c.stateChar);
            for (int column = 1; column < 78; ++column)
                ASSERT_EQ(tp.attrAt(column, 8), start) << "column " << column;
            EXPECT_EQ(screen().currentAttribute, start);
        }
    }
    EXPECT_EQ(tp.rowText(8).substr(2, 40), "   1. ADAMS                     555 1234");
    EXPECT_EQ(tp.rowText(8).substr(66, 12), " HOME       ");
    EXPECT_EQ(whereX(), 1); // the line ends with a carriage return
}

TEST_F(ListLineTest, MonochromeLine) {
    process().monoDisplay = true;
    // The card stays selected for both drawings, so it is the attribute, not the mark, that
    // decides between reverse and normal.
    toggleSelect(0, false);
    setAttribute(0x0E);
    drawListLine(0, 1);
    EXPECT_EQ(tp.attrAt(1, 7), AttrMonoReverse);
    EXPECT_EQ(tp.attrAt(3, 7), AttrMonoReverse);
    setAttribute(0x1B);
    drawListLine(0, 1);
    EXPECT_EQ(tp.attrAt(1, 7), AttrMonoNormal);
    EXPECT_EQ(tp.attrAt(3, 7), AttrMonoNormal);
    EXPECT_EQ(screen().outputAttribute, AttrMonoNormal);
}

struct Seen {
    static inline std::string top, line18;
};

TEST_F(ListLineTest, FieldTooLongIsReportedAndLeftBlank) {
    installListLineHandlers();
    // Five breaks put 123 into field 5 (Number1) and the next text into field 6 (Label1): 11
    // letters for a buffer of 10, hence i=6, j=11.
    std::string text = "TOOLONG\n\n\n\n\n123\nABCDEFGHIJK\n\n\n\n";
    insertSorted(text.c_str(), 7, 0, 0);
    setWindow(WindowContent);
    gotoXY(1, 1);
    writeText("card view");
    TextScreen before = tp.videoMemory();
    // The report is visible only while it waits for a key, so its rows are copied when the keys
    // run out; the space then ends it.
    tp.onKeysExhausted = [](TestPlatform& p) {
        Seen::top = p.rowText(0).substr(0, 12);
        Seen::line18 = p.rowText(17);
        p.pushKey(KeySpace);
    };
    splitCard(1);
    EXPECT_EQ(Seen::top, "i=6, j=11, p");
    EXPECT_NE(Seen::line18.find("* * Record Format Error * *"), std::string::npos);
    EXPECT_EQ(std::string(fieldBuffer(Label1)), std::string(10, ' '));
    EXPECT_EQ(std::string(fieldBuffer(Number1), 3), "123");
    EXPECT_EQ(tp.videoMemory(), before);
    EXPECT_EQ(screen().window.top, 5);
}

} // namespace
} // namespace vok::test
