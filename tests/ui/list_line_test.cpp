// Cards as list lines, and the report of a card field too long to split.
#include "store/list_line.h"
#include "ui/screen.h"
#include "ui_fixture.h"

namespace vok::test {
namespace {

class ListLineTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        openScreen(0);
        addCard("ADAMS", "555 1234", "HOME");
    }
};

TEST_F(ListLineTest, StatesAndAttributes) {
    struct Case {
        void (*mark)();
        std::uint8_t start;
        char stateChar;
        std::uint8_t stateAttr, lineAttr;
    };
    // clang-format off
    const Case cases[] = {
        {[] {},                          0x1B, ' ',  0x1D, 0x1B},
        {[] { toggleSelect(0, false); }, 0x1B, '*',  0x1F, 0x1F},
        {[] { toggleSelect(0, true); },  0x1B, 127,  0x1C, 0x1C},
        {[] { toggleP(0); },             0x1B, 'P',  0x1D, 0x1D},
        {[] {},                          0x0E, ' ',  0x1D, 0x0E},
        {[] { toggleSelect(0, false); }, 0x0E, '*',  0x1F, 0x0F},
        {[] { toggleSelect(0, true); },  0x0E, 127,  0x1C, 0x0C},
        {[] { toggleP(0); },             0x0E, 'P',  0x1D, 0x0D},
    };
    // clang-format on
    for (const Case& c : cases) {
        revertMarks();
        c.mark();
        setAttribute(c.start);
        drawListLine(0, 2);
        EXPECT_EQ(tp.rowText(8)[1], c.stateChar);
        EXPECT_EQ(tp.attrAt(1, 8), c.stateAttr);
        EXPECT_EQ(tp.attrAt(3, 8), c.lineAttr);
        EXPECT_EQ(screen().currentAttribute, c.start);
    }
    EXPECT_EQ(tp.rowText(8).substr(2, 40), "   1. ADAMS                     555 1234");
    EXPECT_EQ(tp.rowText(8).substr(66, 12), " HOME       ");
    EXPECT_EQ(whereX(), 1);  // the line ends with a carriage return
}

TEST_F(ListLineTest, MonochromeLine) {
    process().monoDisplay = true;
    setAttribute(0x0E);
    drawListLine(0, 1);
    EXPECT_EQ(tp.attrAt(1, 7), AttrMonoBright);
    EXPECT_EQ(tp.attrAt(3, 7), AttrMonoReverse);
}

struct Seen {
    static inline std::string top, line18;
};

TEST_F(ListLineTest, FieldTooLongIsReportedAndLeftBlank) {
    installListLineHandlers();
    std::string text = "TOOLONG\n\n\n\n\n123\nABCDEFGHIJK\n\n\n\n";
    insertSorted(text.c_str(), 7, 0, 0);
    setWindow(WindowContent);
    gotoXY(1, 1);
    writeText("card view");
    TextScreen before = tp.videoMemory();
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
