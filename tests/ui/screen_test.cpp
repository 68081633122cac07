// Text output against the cell screen: mark-up, titles, frames, the
// standard screen, menus, zones, save slots and the status line.
#include "ui/menu.h"
#include "ui/message_box.h"
#include "ui/screen.h"
#include "ui_fixture.h"

namespace vok::test {
namespace {

// Writes through the output calls and reads characters and attributes back as cells of the 80 by
// 25 screen. SetUp selects the full window, where position (x, y) is cell (x - 1, y - 1); the
// content window starts at column 2 and row 5, which adds 1 and 4 to that. Attribute, window,
// cursor shape, zones and save slots live in the shared screen() state, so tests set them before
// drawing and read them afterwards. Messages must be loaded before the screen that shows them is
// opened, and the mouse enabled before zones are added.
class ScreenTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        setWindow(WindowFull);
    }
};

TEST_F(ScreenTest, SetAttributeAppliesBackgroundModes) {
    struct Case {
        bool keep, strip;
        int before, in, current, output;
    };
    // clang-format off
    const Case cases[] = {
        {false, false, 0x1F, 0x1B, 0x1B, 0x1B},
        {true,  false, 0x70, 0x1B, 0x7B, 0x7B},   // keeps the old background
        {false, true,  0x1F, 0x1E, 0x0E, 0x0E},   // black background
        {true,  true,  0x70, 0x1B, 0x0B, 0x0B},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Both modes must be off while the starting attribute is set, or the mode left by the
        // previous case would change it before the test begins.
        screen().keepBackground = false;
        screen().stripBackground = false;
        setAttribute(c.before);
        screen().keepBackground = c.keep;
        screen().stripBackground = c.strip;
        // The high digit is the background. Keeping it turns 0x1B over 0x70 into 0x7B, stripping
        // turns 0x1E into 0x0E, and with both modes on stripping wins: 0x0B.
        EXPECT_EQ(setAttribute(c.in), c.current);
        EXPECT_EQ(screen().currentAttribute, c.current);
        EXPECT_EQ(screen().outputAttribute, c.output);
    }
    process().monoDisplay = true;
    screen().keepBackground = screen().stripBackground = false;
    // On a monochrome display only the output attribute is translated. The colour asked for is
    // still returned, so a caller can go on working with colour values.
    EXPECT_EQ(setAttribute(0x1B), 0x1B);
    EXPECT_EQ(screen().outputAttribute, AttrMonoNormal);
}

TEST_F(ScreenTest, MarkupHighlightsBetweenDelimiters) {
    // attrs has one letter for each shown cell, not for each byte of text: bars, the caret and its
    // colour letter take no cell, while brackets and apostrophes are shown. In the fourth case the
    // opening bracket already ends the grey, so the closing one starts a highlight and c gets it.
    struct Case {
        const char* text;
        const char* shown;
        const char* attrs; // n normal, h highlight, y yellow, g grey, r red
    };
    // clang-format off
    const Case cases[] = {
        {"[Esc]",            "[Esc]",      "nhhhn"},
        {"|Esc|",            "Esc",        "hhh"},
        {"^Ntext|x",         "textx",      "yyyyn"},
        {"a ^Gdim[b]c",      "a dim[b]c",  "nngggnnnh"},   // a colour ends at the next delimiter
        {"'q' x",            "'q' x",      "nhnnn"},
        {"go~on",            "go\x1Aon",   "nnnnn"},
        {"a\xFE" "b",        "ab",         "nn"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        clearWindow();
        gotoXY(1, 1);
        writeMarkup(c.text);
        std::string shown = c.shown;
        EXPECT_EQ(cells(0, 0, static_cast<int>(shown.size())), shown);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            std::uint8_t want = c.attrs[i] == 'h'   ? AttrHighlight
                                : c.attrs[i] == 'y' ? AttrTitle
                                : c.attrs[i] == 'g' ? AttrDim
                                : c.attrs[i] == 'r' ? AttrFirstNumbered
                                                    : AttrNormal;
            EXPECT_EQ(tp.attrAt(static_cast<int>(i), 0), want) << "cell " << i;
        }
        // The cursor advances by shown cells only: ^Ntext|x has 8 bytes but 5 cells, which leaves
        // it in column 6.
        EXPECT_EQ(whereX(), 1 + static_cast<int>(shown.size()));
    }
}

TEST_F(ScreenTest, MarkupCaretAtEndSetsForegroundZero) {
    gotoXY(1, 1);
    // Behind the caret there is only the terminating zero, which is taken as the colour:
    // foreground 0 on background 1 gives 0x10.
    writeMarkup("ab^");
    EXPECT_EQ(cells(0, 0, 2), "ab");
    EXPECT_EQ(screen().currentAttribute, 0x10);
}

TEST_F(ScreenTest, NumberedTextSkipsBlanksAndHighlightsFirstInRed) {
    useMessages({{MsgNumberedMarker, "No."}});
    gotoXY(1, 1);
    // The leading blank takes no cell, so A stands at 4 and B at 12. Only the first highlight is
    // red; the one behind the marker text has the usual colour.
    writeMarkup(" 1  [A] No. [B]");
    EXPECT_EQ(cells(0, 0, 13), "1  [A] No. [B");
    EXPECT_EQ(tp.attrAt(4, 0), AttrFirstNumbered);
    EXPECT_EQ(tp.attrAt(12, 0), AttrHighlight);
}

TEST_F(ScreenTest, OtherCountriesUseTheirOwnFourthDelimiter) {
    process().countryCode = 49;
    gotoXY(1, 1);
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // escape; the same goes for c below.
    writeMarkup("'a' \xAE"
                "b\xAE");
    EXPECT_EQ(tp.attrAt(1, 0), AttrNormal); // the apostrophe is plain text here
    EXPECT_EQ(tp.attrAt(5, 0), AttrHighlight);
    catalog().languageIndex = 4;
    // Clearing also sends the cursor to the top left, so the next text starts in cell 0 without a
    // gotoXY.
    clearWindow();
    writeMarkup("\xFD"
                "c\xFD");
    EXPECT_EQ(tp.attrAt(1, 0), AttrHighlight);
}

TEST_F(ScreenTest, MonochromeMarkupUsesBrightAndReverse) {
    process().monoDisplay = true;
    gotoXY(1, 1);
    // The grey of ^G has no monochrome counterpart and comes out bright like a highlight; on an
    // LCD display the highlight turns to reverse.
    writeMarkup("[a]^Gb");
    EXPECT_EQ(tp.attrAt(0, 0), AttrMonoNormal);
    EXPECT_EQ(tp.attrAt(1, 0), AttrMonoBright);
    EXPECT_EQ(tp.attrAt(3, 0), AttrMonoBright);
    process().lcdDisplay = true;
    clearWindow();
    writeMarkup("[a]");
    EXPECT_EQ(tp.attrAt(1, 0), AttrMonoReverse);
}

TEST_F(ScreenTest, MarkupIsCutAtColumn78NeverWrapped) {
    gotoXY(70, 3);
    writeMarkup(std::string(30, 'x'));
    // Columns 70 to 78 take 9 of the 30 letters; the other 21 are dropped and do not go on in the
    // next row.
    EXPECT_EQ(cells(69, 2, 11), std::string(9, 'x') + "  ");
    EXPECT_EQ(cells(0, 3, 80), std::string(80, '\0').replace(0, 80, tp.rowText(3)));
    EXPECT_EQ(tp.rowText(3).find('x'), std::string::npos);

    // In the content window the text stops at the window's edge, not in the frame.
    openScreen(0);
    gotoXY(1, 20);
    // The limit counts window columns: 78 letters from the window's first column fill cells 1 to
    // 78 and stop just before the border in cell 79.
    writeMarkup(std::string(100, 'y'));
    EXPECT_EQ(cells(1, 23, 78), std::string(78, 'y'));
    EXPECT_EQ(cellChar(tp.videoMemory()[23 * 80 + 79]), BoxDoubleVertical);
    EXPECT_EQ(tp.rowText(24)[10], static_cast<char>(BoxDoubleHorizontal));
}

TEST_F(ScreenTest, ShortenBracketedPath) {
    // The cut takes whole leading parts up to a backslash and leaves the file name alone, so a
    // result may still be long, as LONGDIRECTORY\LONGNAME.VOK is. Short contents, contents without
    // a backslash and paths outside brackets stay as they are.
    struct Case {
        const char* in;
        const char* out;
    };
    // clang-format off
    const Case cases[] = {
        {"[A:\\X.VOK]",                         "[A:\\X.VOK]"},
        {"[C:\\DATA\\CARDS\\SUB\\NAME.VOK]",    "[SUB\\NAME.VOK]"},
        {"File [C:\\DIR1\\DIR2\\NAME.VOK] ok",  "File [DIR2\\NAME.VOK] ok"},
        {"[ABCDEFGHIJKLMNOPQRSTUVWXYZ]",        "[ABCDEFGHIJKLMNOPQRSTUVWXYZ]"},
        {"[C:\\ABCDEFGHIJKLMNOPQRSTUVW.VOK]",   "[ABCDEFGHIJKLMNOPQRSTUVW.VOK]"},
        {"[\\LONGDIRECTORY\\LONGNAME.VOK]",     "[LONGDIRECTORY\\LONGNAME.VOK]"},
        {"no brackets \\A\\B\\C\\D\\E\\F\\G",   "no brackets \\A\\B\\C\\D\\E\\F\\G"},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(shortenBracketedPath(c.in), c.out) << c.in;
}

TEST_F(ScreenTest, ShowTitleCentresAndDecorates) {
    // Half the length is rounded up and taken from 40: the 12 characters of * * Main * * start at
    // 40 - 6 = 34, the 3 of the blank and ab at 40 - 2 = 38. cells counts from 0, so it reads one
    // less.
    EXPECT_EQ(showTitle("Main", 2), 34);
    EXPECT_EQ(cells(33, 1, 12), "* * Main * *");
    EXPECT_EQ(tp.attrAt(33, 1), AttrNormal);

    // A text beginning with a blank is not decorated; the line is cleared.
    gotoXY(1, 3);
    writeText("old text");
    EXPECT_EQ(showTitle(" ab", 3), 38);
    EXPECT_EQ(cells(0, 2, 8), "        ");
    EXPECT_EQ(cells(37, 2, 3), " ab");

    // '!' keeps the line, and a text starting with the double line is plain.
    gotoXY(1, 4);
    writeText("keep");
    showTitle("!\xCDXY\xCD", 4);
    EXPECT_EQ(cells(0, 3, 4), "keep");
    EXPECT_EQ(cells(37, 3, 4), "\xCDXY\xCD");
}

TEST_F(ScreenTest, ShowTitleOnNegativeRowBlinks) {
    showTitle("Hi", -5);
    EXPECT_EQ(cells(34, 4, 10), "* * Hi * *");
    EXPECT_EQ(tp.attrAt(34, 4), AttrNegativeTitle);
    // The special attribute is for the title alone; if it stayed current, the text written next
    // would take it over.
    EXPECT_EQ(screen().currentAttribute, AttrNormal);
}

TEST_F(ScreenTest, ScreenTitleIsYellow) {
    setWindow(WindowContent);
    // The three mark-up bytes count in the centring although they are not shown, so the title
    // starts at 32, where its 12 visible characters alone would start at 34.
    showScreenTitle("Menu", 1);
    // "* * ^NMenu| * *": 15 bytes, starting column 40 - 7 - 1 = 32.
    EXPECT_EQ(cells(32, 4, 12), "* * Menu * *");
    EXPECT_EQ(tp.attrAt(36, 4), AttrTitle);
    EXPECT_EQ(tp.attrAt(40, 4), AttrNormal);
    EXPECT_EQ(screen().titleRow, 1);
}

TEST_F(ScreenTest, FrameWithSeparator) {
    drawFrame(1, 1, 80, 25, 15, 1, true);
    std::string top = tp.rowText(0);
    EXPECT_EQ(static_cast<std::uint8_t>(top[0]), BoxTopLeft);
    EXPECT_EQ(static_cast<std::uint8_t>(top[40]), BoxDoubleHorizontal);
    EXPECT_EQ(static_cast<std::uint8_t>(top[79]), BoxTopRight);
    EXPECT_EQ(static_cast<std::uint8_t>(tp.rowText(2)[0]), BoxSeparatorLeft);
    EXPECT_EQ(static_cast<std::uint8_t>(tp.rowText(2)[1]), BoxSingleHorizontal);
    EXPECT_EQ(static_cast<std::uint8_t>(tp.rowText(2)[79]), BoxSeparatorRight);
    EXPECT_EQ(static_cast<std::uint8_t>(tp.rowText(10)[0]), BoxDoubleVertical);
    EXPECT_EQ(static_cast<std::uint8_t>(tp.rowText(10)[79]), BoxDoubleVertical);
    EXPECT_EQ(tp.rowText(10)[5], ' ');
    EXPECT_EQ(static_cast<std::uint8_t>(tp.rowText(24)[0]), BoxBottomLeft);
    EXPECT_EQ(static_cast<std::uint8_t>(tp.rowText(24)[79]), BoxBottomRight);
    // Foreground 15 on background 1 is 1 * 16 + 15 = 0x1F.
    EXPECT_EQ(tp.attrAt(79, 24), 0x1F);
    // drawFrame leaves a window that begins inside the left border, in place of the full window
    // set in SetUp.
    EXPECT_EQ(screen().window.left, 2);
    EXPECT_EQ(screen().window.right, 80);
}

TEST_F(ScreenTest, StandardScreenLayout) {
    useMessages({{MsgProgramTitle, "VOK PC"},
                 {MsgExitItem, "[Esc] Back"},
                 {MsgHelpIndicator, "[F1] Help"}});
    enableMouse();
    keyReaderCalls().helpExists = [](int topic) { return topic == 7; };
    openScreen(7);
    EXPECT_EQ(keyboard().helpTopic, 7);
    // Row 1: the banner in the top border.
    EXPECT_NE(tp.rowText(0).find("[ ** Q  U  I  B  R  O  N ** ]"), std::string::npos);
    EXPECT_EQ(tp.rowText(0).find("[ ** Q"), 25u);
    EXPECT_EQ(tp.attrAt(28, 0), AttrHighlight);
    // Row 2: exit item at the left on black, title centred, help at the right.
    EXPECT_EQ(cells(2, 1, 10), "[Esc] Back");
    // The high digit 0 is the black background of stripBackground. That mode must be off again
    // when openScreen returns, as checked below, or later text would turn black behind too.
    EXPECT_EQ(tp.attrAt(3, 1), 0x0B);
    EXPECT_NE(tp.rowText(1).find("* * VOK PC * *"), std::string::npos);
    EXPECT_EQ(cells(72, 1, 7), "[F1] H "); // the rest lies beyond column 78
    EXPECT_EQ(static_cast<std::uint8_t>(tp.rowText(2)[0]), BoxSeparatorLeft);
    EXPECT_EQ(zoneCount(), 2);
    EXPECT_EQ(zoneKeyAt(5, 1), KeyEsc);
    EXPECT_EQ(zoneKeyAt(75, 1), KeyF1);
    EXPECT_FALSE(screen().stripBackground);
    EXPECT_EQ(screen().window.left, 2);
    EXPECT_EQ(screen().window.top, 5);
    EXPECT_EQ(screen().cursorShape, 1);
}

TEST_F(ScreenTest, ExitItemKeyIsTheLetterAfterTheBracket) {
    useMessages({{MsgExitItemFirstScreen, "[Q]uit"}});
    enableMouse();
    // Topic 1 takes its exit text from a message of its own. The click then sends the letter Q,
    // where an item with [Esc] sends KeyEsc.
    openScreen(1);
    EXPECT_EQ(cells(2, 1, 6), "[Q]uit");
    EXPECT_EQ(zoneKeyAt(3, 1), 'Q');
    // No help file for topic 1: the indicator is not drawn, no zone.
    EXPECT_EQ(zoneCount(), 1);
}

// The viewer opens its screen without a help indicator: what is drawn
// afterwards keeps the blue background.
TEST_F(ScreenTest, ScreenWithoutHelpIndicatorKeepsTheBackground) {
    openScreen(-1);
    EXPECT_FALSE(screen().stripBackground);
    EXPECT_EQ(screen().currentAttribute, AttrNormal);
    setAttribute(AttrHighlight);
    gotoXY(1, 3);
    writeText("line");
    EXPECT_EQ(tp.attrAt(2, 6), AttrHighlight);
}

TEST_F(ScreenTest, SuppressedOutputLeavesScreenUntouched) {
    gotoXY(1, 1);
    // The text gives the screen something to lose: on a blank screen a clearWindow that got
    // through would go unnoticed.
    writeText("before");
    TextScreen saved = tp.videoMemory();
    screen().outputSuppressed = true;
    openScreen(3);
    drawFrame(1, 1, 80, 25, 15, 1, false);
    clearWindow();
    writeMarkup("[x]");
    EXPECT_EQ(tp.videoMemory(), saved);
}

TEST_F(ScreenTest, ZonesNeedAMouseAndStopAtCapacity) {
    addClickZone(0, 0, 5, 5, KeyEsc);
    showTitleWithZones(" [a] [b]", 3, 0, 0, {'a', 'b'});
    EXPECT_EQ(zoneCount(), 0);
    enableMouse();
    // Zone n gets key n + 1, because zoneKeyAt answers 0 for a cell without a zone. The ten
    // surplus zones are dropped and replace nothing, so the last slot still holds key
    // ClickZoneCapacity.
    for (int i = 0; i < ClickZoneCapacity + 10; ++i)
        addClickZone(i % 80, 0, i % 80, 0, static_cast<std::uint16_t>(i + 1));
    EXPECT_EQ(zoneCount(), ClickZoneCapacity);
    EXPECT_EQ(screen().zones[ClickZoneCapacity - 1].key, ClickZoneCapacity);
    clearZones();
    // The first zone that holds the cell wins.
    addClickZone(0, 0, 10, 0, 1);
    addClickZone(5, 0, 20, 0, 2);
    EXPECT_EQ(zoneKeyAt(7, 0), 1);
    EXPECT_EQ(zoneKeyAt(15, 0), 2);
    EXPECT_EQ(zoneKeyAt(25, 0), 0);
}

TEST_F(ScreenTest, TitleZonesCoverTheBracketedItems) {
    enableMouse();
    setWindow(WindowContent);
    int x = showTitleWithZones(" [Up] [Esc]", 19, 0, 3, {KeyUp, KeyEsc});
    EXPECT_EQ(zoneCount(), 2);
    // In the content window the returned column equals the 0-based screen cell of the first
    // character. Behind the blank and the bracket, Up covers x + 2 and x + 3, and x + 8 is the s
    // of Esc. Window row 19 is screen row 4 + 18 = 22.
    EXPECT_EQ(screen().zones[0].x1, x + 2);
    EXPECT_EQ(screen().zones[0].x2, x + 3);
    EXPECT_EQ(screen().zones[0].y1, 22);
    EXPECT_EQ(zoneKeyAt(x + 8, 22), KeyEsc);
}

TEST_F(ScreenTest, MenuItemsAreFunctionKeysOnConsecutiveRows) {
    enableMouse();
    openScreen(0);
    openMenu("Main", 1, 4, true);
    EXPECT_EQ(keyboard().rightButtonKey, CharEsc);
    EXPECT_EQ(screen().cursorShape, 0);
    // The standard screen may have zones already, so the items are counted from here.
    int before = zoneCount();
    addMenuItem("Open");
    addMenuItem("Save");
    // The first item gets F2 on window row 4, which is screen row 7; each further addMenuItem
    // moves on by one key and one row, and its zone follows.
    EXPECT_EQ(cells(8, 7, 13), "[F2] - Open  ");
    EXPECT_EQ(cells(8, 8, 11), "[F3] - Save");
    EXPECT_EQ(tp.attrAt(9, 7), AttrHighlight);
    ASSERT_EQ(zoneCount(), before + 2);
    EXPECT_EQ(screen().zones[before].key, KeyF2);
    EXPECT_EQ(screen().zones[before].y1, 7);
    EXPECT_EQ(screen().zones[before + 1].key, KeyF3);
    EXPECT_EQ(screen().zones[before + 1].y1, 8);
}

TEST_F(ScreenTest, SaveAndRestoreScreen) {
    setWindow(WindowContent);
    gotoXY(3, 4);
    setAttribute(AttrTitle);
    setCursorShape(2);
    writeText("A");
    saveScreen(0);
    EXPECT_TRUE(slotInUse(0));
    // The state word packs the attribute into the high byte and the cursor shape into the low
    // byte, where bit 0x80 is set as well.
    EXPECT_EQ(screen().slots[0].state, AttrTitle * 256 + 2 + 0x80);
    setWindow(WindowFull);
    clearWindow();
    setAttribute(AttrNormal);
    setCursorShape(0);
    restoreScreen(0);
    // Restoring frees the slot, so a slot gives its screen back once; the second restore below
    // leaves the cleared screen as it is.
    EXPECT_FALSE(slotInUse(0));
    EXPECT_EQ(cells(3, 7, 1), "A");
    EXPECT_EQ(whereX(), 4);
    EXPECT_EQ(whereY(), 4);
    EXPECT_EQ(screen().window.left, 2);
    EXPECT_EQ(screen().cursorShape, 2);
    EXPECT_EQ(screen().currentAttribute, AttrTitle);
    // A free slot restores nothing.
    clearWindow();
    restoreScreen(0);
    EXPECT_EQ(cells(3, 7, 1), " ");
}

TEST_F(ScreenTest, ConsoleOutputWrapsAndScrollsInsideTheWindow) {
    // Columns 10 to 14 and rows 5 to 6 make 5 by 2 cells.
    setWindow(10, 5, 14, 6);
    writeText("abcdefgh");
    EXPECT_EQ(cells(9, 4, 5), "abcde");
    EXPECT_EQ(cells(9, 5, 3), "fgh");
    // The j fills the last cell, but the wrap waits for another character. The line break
    // therefore scrolls once, not twice, and fghij stays on the upper row.
    writeText("ij\r\nk");
    EXPECT_EQ(cells(9, 4, 5), "fghij");
    EXPECT_EQ(cells(9, 5, 5), "k    ");
    writeText("\a");
    EXPECT_EQ(tp.beeps, 1);
}

TEST_F(ScreenTest, StatusLineShowsFileAndCounts) {
    useMessages({{MsgFileLine, "File [%s]"},
                 {MsgNoRecords, "No cards"},
                 {MsgNoRecordCount, "none"},
                 {MsgOneRecord, "%d card"},
                 {MsgRecordCount, "%d cards"},
                 {MsgMarkedCounts, "|%d| of %d"}});
    openScreen(0);
    showFileLine();
    EXPECT_EQ(cells(2, 3, 8), "No cards");
    // The count ends at cell 77 whatever its length: none starts at 74, 2 cards at 71 and 1 of 2
    // at 72, since the bars around the marked number take no cell.
    EXPECT_EQ(cells(74, 3, 4), "none");
    addCard("ADAMS");
    addCard("BAKER");
    // The name is stored without a path; the line shows it with drive and directory in front.
    process().currentFileName = "CARDS.VOK";
    showFileLine();
    EXPECT_EQ(cells(2, 3, 16), "File [C:\\CARDS.V");
    EXPECT_EQ(cells(71, 3, 7), "2 cards");
    toggleSelect(0, false);
    showRecordCounts();
    EXPECT_EQ(cells(72, 3, 6), "1 of 2");
    EXPECT_EQ(tp.attrAt(72, 3), AttrHighlight);
    EXPECT_EQ(recordStore().markedCount, 1);
}

TEST_F(ScreenTest, BottomBorderKeepsTheCursor) {
    setWindow(WindowContent);
    gotoXY(4, 6);
    // The border lies below the content window, so drawing it must not disturb the position inside
    // the window, which a caller goes on using.
    drawBottomBorder(25);
    EXPECT_EQ(static_cast<std::uint8_t>(tp.rowText(24)[0]), BoxBottomLeft);
    EXPECT_EQ(static_cast<std::uint8_t>(tp.rowText(24)[78]), BoxDoubleHorizontal);
    EXPECT_EQ(static_cast<std::uint8_t>(tp.rowText(24)[79]), BoxBottomRight);
    EXPECT_EQ(whereX(), 4);
    EXPECT_EQ(whereY(), 6);
}

TEST_F(ScreenTest, RefreshClearsTheContentAndRedrawsTheHelpIndicator) {
    useMessages({{MsgHelpIndicator, "[F1]"}});
    openScreen(0);
    gotoXY(1, 1);
    writeText("content");
    keyboard().helpTopic = 5;
    keyReaderCalls().helpExists = [](int) { return true; };
    refreshScreen(1);
    EXPECT_EQ(cells(1, 4, 7), "       ");
    // The indicator starts at cell 81 less its length, here 81 - 4 = 77, and [F1] Help at 81 - 9 =
    // 72. Text beyond column 78 is cut, so only the bracket is left.
    EXPECT_EQ(cells(77, 1, 1), "[");
    EXPECT_EQ(screen().cursorShape, 0);
    // helpExists now says yes to whatever topic it is given, so the indicator vanishes because the
    // topic goes back to 0, not for want of a help text.
    refreshScreen(3);
    EXPECT_EQ(keyboard().helpTopic, 0);
    EXPECT_EQ(cells(77, 1, 1), " ");
}

} // namespace
} // namespace vok::test
