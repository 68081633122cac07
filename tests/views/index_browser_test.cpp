// The index-tab browser driven by key scripts, with the screen read back.
#include "support/golden.h"
#include "views_fixture.h"

namespace vok::test {
namespace {

// Lets a test check the selection on the screen itself, besides the index that selected() reports.
constexpr std::uint8_t AttrSelectedLine = 0x0E;

// Drives the browser by queueing keys, text or mouse events, running browse() and then reading
// back the screen, the selection and the card marks. A script that runs out with the browser still
// open is expected to give -9; 0 and 1 stand for the browser's own endings. browsePhases takes a
// list of functions and runs each once the input queued by the one before is used up, so a phase
// can check the state in between and then queue more. Cards and marks stay in the store between
// two runs within a test.
class BrowserTest : public ViewTest {
  protected:
    // Two cards share the initial A and only ALLEN begins with AL, so a repeated initial and a
    // longer prefix can be told apart. The search tests and the golden screen rely on exactly
    // these cards in this order.
    void threeCards() {
        addCard("ADAMS", "0171 111");
        addCard("ALLEN", "0208 222");
        addCard("BAKER", "0171 333");
    }
};

TEST_F(BrowserTest, DrawsAPageWithTheSelectedLineAndKeyBar) {
    // A page holds 16 lines, so 20 cards fill it and leave four out of sight.
    addNumberedCards(20);
    EXPECT_EQ(browse(), -9);
    EXPECT_NE(tp.rowText(4).find("Card index"), std::string::npos);
    EXPECT_EQ(cells(1, lineRow(0), 12), "    1. CARD0");
    // The comparison stops after twelve cells, which leaves five characters of the name: the
    // sixteenth card shows as CARD1.
    EXPECT_EQ(cells(1, lineRow(15), 12), "   16. CARD1");
    // The name starts at column 8, so column 10 lies inside it and shows the colour of the line's
    // text.
    EXPECT_EQ(tp.attrAt(10, lineRow(0)), AttrSelectedLine);
    EXPECT_EQ(tp.attrAt(10, lineRow(1)), AttrHighlight);
    EXPECT_EQ(cells(1, 22, 10), std::string(10, ' ')); // below the page
    EXPECT_NE(tp.rowText(23).find("[Up] [Down]"), std::string::npos);
}

TEST_F(BrowserTest, MovesPagesAndWrapsRound) {
    // Forty cards make two full pages and one of eight. PgDn goes from 0 to 16 and 32; a third
    // finds no card at 48 and stops on 39. PgUp from 16 lands on 15, the last line of the page
    // before, and not on 0.
    addNumberedCards(40);
    struct Case {
        std::vector<std::pair<std::uint16_t, std::uint8_t>> keys;
        int want;
    };
    // clang-format off
    const Case cases[] = {
        {{{WordDown, 0}, {WordDown, 0}},                  2},
        {{{WordUp, 0}},                                   39},  // Up on the first card: the last
        {{{WordCtrlEnd, 0}, {WordDown, 0}},               0},   // Down on the last: the first
        {{{WordPgDn, 0}},                                 16},
        {{{WordPgDn, 0}, {WordPgDn, 0}, {WordPgDn, 0}},   39},  // no page behind: the last card
        {{{WordPgDn, 0}, {WordPgUp, 0}},                  15},
        {{{WordPgUp, 0}},                                 0},
        {{{WordEnd, 0}},                                  15},  // the page's last line
        {{{WordPgDn, 0}, {WordDown, 0}, {WordHome, 0}},   16},  // the page's first line
        {{{WordPgDn, 0}, {WordCtrlHome, 0}},              0},
        {{{WordCtrlEnd, 0}},                              39},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The cards are added once for all cases, so this has to bring the browser back to its
        // starting state: every expected index counts from card 0 being selected.
        nextCase();
        for (auto [word, flags] : c.keys)
            key(word, flags);
        EXPECT_EQ(browse(), -9);
        EXPECT_EQ(selected(), c.want) << "after " << c.keys.size() << " keys";
    }
}

TEST_F(BrowserTest, DownOnTheLastPageLineScrollsByOne) {
    addNumberedCards(20);
    // End stands on card 15, the last line shown. Down then selects card 16 and moves the page by
    // one card, so the second card is on top and the selection stays on the last screen line.
    key(WordEnd);
    key(WordDown);
    EXPECT_EQ(browse(), -9);
    EXPECT_EQ(selected(), 16);
    EXPECT_EQ(cells(1, lineRow(0), 12), "    2. CARD0");
    EXPECT_EQ(tp.attrAt(10, lineRow(15)), AttrSelectedLine);
}

TEST_F(BrowserTest, TypingInitialsAndPrefixes) {
    threeCards();
    // In "aab" the B cannot extend the search but moves on to BAKER as a new initial, without a
    // beep. In "alx" the X would be the third character of a prefix, so it is refused with a beep
    // and the selection stays on ALLEN.
    struct Case {
        std::string typed;
        int want;
        int beeps;
    };
    // clang-format off
    const Case cases[] = {
        {"a",    0, 0},
        {"aa",   1, 0},   // the same initial again: the next card with it
        {"aab",  2, 0},
        {"al",   1, 0},
        {"alx",  1, 1},   // refused once the prefix has three characters
        {"b",    2, 0},
        {"z",    0, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        nextCase();
        // The counter is set back for each case, so the expected number covers this case's letters
        // alone.
        tp.beeps = 0;
        text(c.typed);
        EXPECT_EQ(browse(), -9);
        EXPECT_EQ(selected(), c.want) << c.typed;
        EXPECT_EQ(tp.beeps, c.beeps) << c.typed;
    }
}

// A refused letter ends the search: the next letter starts a new one
// instead of being refused too.
TEST_F(BrowserTest, RefusedLetterEndsTheSearch) {
    threeCards();
    // In "alxa" the X is refused while ALLEN is selected, and the A then starts afresh from that
    // card. ALLEN itself fits, so the selection stays on 1 and does not go back to ADAMS. In
    // "alxl" the second L is a new initial that no card has, which gives the second beep.
    struct Case {
        std::string typed;
        int want;
        int beeps;
        const char* hint;
    };
    // clang-format off
    const Case cases[] = {
        {"alx",  1, 1, nullptr},
        {"alxb", 2, 1, " <B>"},
        {"alxa", 1, 1, " <A>"},
        {"alxl", 1, 2, nullptr},   // no card begins with L
    };
    // clang-format on
    for (const Case& c : cases) {
        nextCase();
        tp.beeps = 0;
        text(c.typed);
        EXPECT_EQ(browse(), -9);
        EXPECT_EQ(selected(), c.want) << c.typed;
        EXPECT_EQ(tp.beeps, c.beeps) << c.typed;
        const std::string line = tp.rowText(lineRow(c.want));
        // A null hint means that no search may be left standing, so the line must not hold any '<'
        // at all.
        if (c.hint)
            EXPECT_NE(line.find(c.hint), std::string::npos) << c.typed << ": " << line;
        else
            EXPECT_EQ(line.find('<'), std::string::npos) << c.typed << ": " << line;
    }
}

// Deleting the card a search found ends the search: the card that moves up
// into its line shows no hint.
TEST_F(BrowserTest, DeletingTheFoundCardEndsTheSearch) {
    threeCards();
    key(WordDown);
    // Del marks a card the first time and deletes it the second. The mark is set before the search
    // starts, so that one Del pressed while the search stands removes the card.
    key(WordDel); // ALLEN gets the deletion mark
    key(WordHome);
    text("al");
    key(WordDel); // deletes ALLEN
    EXPECT_EQ(browse(), -9);
    EXPECT_EQ(recordStore().count, 2);
    EXPECT_EQ(selected(), 1);
    // BAKER has moved from index 2 to 1, the line where the hint for ALLEN stood.
    EXPECT_EQ(cells(8, lineRow(1), 5), "BAKER");
    EXPECT_EQ(tp.rowText(lineRow(1)).find('<'), std::string::npos) << tp.rowText(lineRow(1));
}

TEST_F(BrowserTest, SearchHintFollowsTheNumber) {
    threeCards();
    text("al");
    EXPECT_EQ(browse(), -9);
    const std::string line = tp.rowText(lineRow(1));
    // Number1 begins at column 34 of the line; the hint stands at 44 at least.
    std::size_t at = line.find(" <AL>");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(static_cast<int>(at), 44);
    // The match begins with the blank before the bracket, so two columns on is the A of AL.
    EXPECT_EQ(tp.attrAt(static_cast<int>(at) + 2, lineRow(1)), 0x0F);
}

TEST_F(BrowserTest, EscEndsTheSearchThenLeaves) {
    threeCards();
    EXPECT_EQ(browsePhases({[&] {
                                // The search and the first Esc go into one phase, so the next
                                // phase sees the browser after Esc has ended the search but before
                                // it is left. The selection stays on the card found; the second
                                // Esc gives the result 0.
                                text("al");
                                key(WordEsc);
                            },
                            [&] {
                                EXPECT_EQ(tp.rowText(lineRow(1)).find("<AL>"), std::string::npos);
                                EXPECT_EQ(selected(), 1);
                                key(WordEsc);
                            }}),
              0);
}

TEST_F(BrowserTest, AltDigitStartsATelephoneSearch) {
    addCard("ADAMS", "0208 111");
    addCard("BAKER", "0171 222");
    addCard("CLARK", "0172 333");
    EXPECT_EQ(browsePhases({[&] {
                                key(WordAlt0, FlagAlt);
                                text("17");
                            },
                            [&] {
                                EXPECT_EQ(selected(), 1);
                                // Continues the search left standing by the first phase: 17 fits
                                // BAKER's 0171, but 172 fits only CLARK's 0172.
                                text("2");
                            }}),
              -9);
    EXPECT_EQ(selected(), 2);
}

TEST_F(BrowserTest, TabCyclesThroughSelectedCards) {
    addNumberedCards(5);
    // With no card selected there is nothing to go to, so Tab beeps and leaves the selection where
    // it is.
    key(WordTab);
    EXPECT_EQ(browse(), -9);
    EXPECT_EQ(tp.beeps, 1); // nothing selected yet
    EXPECT_EQ(selected(), 0);

    // The marks are set directly in the store between two runs of the browser, and the second run
    // finds them there. The beep counter is cleared because the first run left it at 1.
    toggleSelect(1, false);
    toggleSelect(3, false);
    tp.beeps = 0;
    key(WordTab);
    key(WordTab);
    key(WordTab);
    EXPECT_EQ(browse(), -9);
    EXPECT_EQ(selected(), 1); // 1, 3, then round to 1
    EXPECT_EQ(tp.beeps, 0);
    EXPECT_NE(tp.rowText(lineRow(1)).find("[*]"), std::string::npos);
}

TEST_F(BrowserTest, BackslashSpaceAndBarMark) {
    addNumberedCards(3);
    key(WordBackslash);
    // Marking does not move the selection, so a Down is needed before each further card.
    key(WordDown);
    key(0x3920); // blank with no search: the select action
    key(WordDown);
    key(WordBar, FlagShift);
    EXPECT_EQ(browse(), -9);
    EXPECT_EQ(stateOf(0), StateSelected);
    EXPECT_EQ(stateOf(1), StateSelected);
    EXPECT_EQ(stateOf(2), StateP);
    // Column 1 of a line carries the mark: '*' for selected and 'P' for the P state.
    EXPECT_EQ(cells(1, lineRow(0), 1), "*");
    EXPECT_EQ(cells(1, lineRow(2), 1), "P");
}

// Down with Shift or Ctrl marks the card it leaves and then moves on, so three of them mark cards
// 0 to 2 and stand on 3, which stays unmarked. Up works on the card it arrives at instead, which
// is why card 2 loses its mark.
TEST_F(BrowserTest, ModifiedDownMarksABlockAndCtrlDelClearsIt) {
    addNumberedCards(6);
    auto phases =
        std::vector<Phase>{[&] {
                               key(WordDown, FlagShift);
                               key(WordCtrlDown, FlagCtrl);
                               key(WordDown, FlagShift);
                           },
                           [&] {
                               EXPECT_EQ(selected(), 3);
                               for (int i = 0; i < 3; ++i)
                                   EXPECT_EQ(stateOf(i), StateSelected) << i;
                               EXPECT_EQ(stateOf(3), StateNone);
                               key(WordUp, FlagShift); // back up and unmark the card arrived at
                           },
                           [&] {
                               EXPECT_EQ(selected(), 2);
                               EXPECT_EQ(stateOf(2), StateNone);
                               // Cards 0 and 1 still carry marks here, so the loop at the end
                               // shows that this key takes them off.
                               key(WordCtrlDel, FlagCtrl);
                           }};
    EXPECT_EQ(browsePhases(phases), -9);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(stateOf(i), StateNone) << i;
}

TEST_F(BrowserTest, AltDownMarksForDeletionAndRightShrinksTheBlock) {
    addNumberedCards(4);
    EXPECT_EQ(browsePhases({[&] {
                                // Alt with Down moves as Shift does but sets the deletion mark:
                                // cards 0 and 1 get it and the selection ends on 2.
                                key(WordAltDown, FlagAlt);
                                key(WordAltDown, FlagAlt);
                            },
                            [&] {
                                EXPECT_EQ(selected(), 2);
                                EXPECT_EQ(stateOf(0), StateDeletion);
                                EXPECT_EQ(stateOf(1), StateDeletion);
                                // The card before is marked: Right goes up and
                                // takes the mark off the card arrived at.
                                key(WordRight);
                            }}),
              -9);
    EXPECT_EQ(selected(), 1);
    EXPECT_EQ(stateOf(1), StateNone);
}

TEST_F(BrowserTest, DeleteAndRestore) {
    addCard("ADAMS");
    addCard("BAKER");
    addCard("CLARK");
    // The count is compared with this starting value, so it does not matter what adding the cards
    // did to it. Deleting raises it by one and restoring takes it back by one.
    const int changes = recordStore().changeCount;
    auto phases =
        std::vector<Phase>{[&] {
                               key(WordDown);
                               key(WordDel);
                           },
                           [&] {
                               EXPECT_EQ(stateOf(1), StateDeletion);
                               // The deletion mark shows in column 1 as character 127, in the
                               // place where the other marks have '*' or 'P'.
                               EXPECT_EQ(static_cast<std::uint8_t>(tp.rowText(lineRow(1))[1]), 127);
                               key(WordDel);
                           },
                           [&] {
                               EXPECT_EQ(recordStore().count, 2);
                               EXPECT_EQ(line1Of(1), "CLARK");
                               EXPECT_EQ(recordStore().changeCount, changes + 1);
                               // Deleting and restoring both change the card list, so the store's
                               // structure is checked after each of them.
                               expectWellFormed();
                               key(WordPadPlus);
                           },
                           [&] {
                               // A failed ASSERT returns from this lambda alone: the last key is
                               // then not queued, but the checks after browsePhases still run.
                               ASSERT_EQ(recordStore().count, 3);
                               EXPECT_EQ(line1Of(1), "BAKER");
                               // The card comes back as it was when it was deleted, with its mark,
                               // at its old index and selected again.
                               EXPECT_EQ(stateOf(1), StateDeletion);
                               EXPECT_EQ(selected(), 1);
                               EXPECT_EQ(recordStore().changeCount, changes);
                               expectWellFormed();
                               tp.beeps = 0;
                               // With nothing left to restore the key beeps and the count stays at
                               // 3.
                               key(WordPadPlus); // the stack is empty now
                           }};
    EXPECT_EQ(browsePhases(phases), -9);
    EXPECT_EQ(tp.beeps, 1);
    EXPECT_EQ(recordStore().count, 3);
}

TEST_F(BrowserTest, DiscardedStackRestoresNothing) {
    addCard("ADAMS");
    addCard("BAKER");
    EXPECT_EQ(browsePhases({[&] {
                                key(WordDel);
                                key(WordDel);
                            },
                            [&] {
                                ASSERT_TRUE(stackHasEntries());
                                // Discards the deleted cards from stackTop on while the browser is
                                // still open. BAKER is not touched, so the restore key finds an
                                // empty stack and the count stays at 1.
                                clearFrom(recordStore().stackTop);
                                key(WordPadPlus);
                            }}),
              -9);
    EXPECT_EQ(recordStore().count, 1);
    expectWellFormed();
}

TEST_F(BrowserTest, DeletingTheLastCardsEndsTheBrowser) {
    addCard("ADAMS");
    addCard("BAKER");
    EXPECT_EQ(browsePhases({[&] {
                                key(WordCtrlEnd);
                                // Two presses are needed for each card, one to mark and one to
                                // delete. BAKER at index 1 goes first, and as no card follows it
                                // the selection drops to 0.
                                key(WordDel);
                                key(WordDel);
                            },
                            [&] {
                                EXPECT_EQ(recordStore().count, 1);
                                EXPECT_EQ(selected(), 0); // the list's new last card
                                key(WordDel);
                                // Deletes the last card. The browser then ends by itself with 1,
                                // without a key to leave it.
                                key(WordDel);
                            }}),
              1);
    EXPECT_EQ(recordStore().count, 0);
    expectWellFormed();
}

TEST_F(BrowserTest, EmptyStoreOffersTheFileMenu) {
    // The file menu opens under the browser's title; leaving it with no
    // card loaded leaves the browser too.
    std::string offered;
    // Called when the key script has run out, which here is while the menu waits for input. Saving
    // the screen has to come before the callback clears itself, because the lambda and its
    // reference to offered may be gone after that; the last step uses only the parameter p.
    // Clearing it also makes sure that it runs once.
    tp.onKeysExhausted = [&offered](TestPlatform& p) {
        offered = p.screenText();
        p.onKeysExhausted = nullptr;
        p.pushKey(KeyEsc);
    };
    EXPECT_EQ(browse(), 0);
    EXPECT_NE(offered.find("LOAD FOR BROWSER"), std::string::npos);
    EXPECT_EQ(recordStore().count, 0);
    // A single Esc was queued and none is left waiting, so that one key has closed the menu and
    // the browser together.
    EXPECT_FALSE(tp.keyWaiting());
}

// With one card, first, last, next and previous are the same, so every move and the search for its
// own initial must end on card 0.
TEST_F(BrowserTest, OneCardStore) {
    addCard("ONLY");
    for (std::uint16_t w : {WordDown, WordUp, WordPgDn, WordPgUp, WordCtrlEnd, WordCtrlHome})
        key(w);
    text("o");
    EXPECT_EQ(browse(), -9);
    EXPECT_EQ(selected(), 0);
    EXPECT_EQ(tp.attrAt(10, lineRow(0)), AttrSelectedLine);
}

TEST_F(BrowserTest, UnusedKeysRingTheBellAndChangeNothing) {
    addNumberedCards(3);
    key(0x3F00); // F5
    key(0x0C2D); // '-'
    key(0x2D78); // 'x' matches no card
    EXPECT_EQ(browse(), -9);
    // One beep for each of the three keys: none is passed over in silence.
    EXPECT_EQ(tp.beeps, 3);
    EXPECT_EQ(selected(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(stateOf(i), StateNone);
}

TEST_F(BrowserTest, IndexTabsAreClickable) {
    tp.mouseEnabled = true;
    initMouse();
    addCard("ADAMS");
    addCard("MILLER");
    addCard("MOORE");
    addCard("ZETA");
    // The key bar's fifth item shows the tabs; [M] is the 13th tab of row 19.
    auto phases = std::vector<Phase>{[] {},
                                     [&] {
                                         // The empty phase before this one lets the browser draw
                                         // its screen first. The place to click is then read from
                                         // the key bar itself, so the test does not depend on the
                                         // column of the item.
                                         std::size_t tabsItem = tp.rowText(23).find("[Tabs]");
                                         ASSERT_NE(tabsItem, std::string::npos);
                                         tp.pushMouse(static_cast<int>(tabsItem) + 2, 23, 1);
                                     },
                                     [&] {
                                         std::size_t m = tp.rowText(22).find("[M]");
                                         ASSERT_NE(m, std::string::npos);
                                         tp.pushMouse(static_cast<int>(m) + 1, 22, 1);
                                     },
                                     [&] {
                                         // MILLER and MOORE both begin with M; the tab goes to the
                                         // first of them.
                                         EXPECT_EQ(selected(), 1);
                                         EXPECT_EQ(tp.rowText(22).find("[M]"),
                                                   std::string::npos); // the tabs are gone
                                         key(0x3A20);
                                     },
                                     [&] {
                                         std::size_t blank = tp.rowText(23).find("[ ]");
                                         ASSERT_NE(blank, std::string::npos);
                                         // The click on the blank item of the key bar marks the
                                         // card selected through the tab, as the blank key does.
                                         tp.pushMouse(static_cast<int>(blank) + 1, 23, 1);
                                     }};
    EXPECT_EQ(browsePhases(phases), -9);
    EXPECT_EQ(stateOf(1), StateSelected);
}

TEST_F(BrowserTest, WheelMovesTheSelectionANotchALine) {
    tp.mouseEnabled = true;
    initMouse();
    addNumberedCards(5);
    // Positive notches go down and negative ones up: from 0 to 3, then back two lines to 1.
    EXPECT_EQ(browsePhases({[&] { tp.pushWheel(3); },
                            [&] {
                                EXPECT_EQ(selected(), 3);
                                tp.pushWheel(-2);
                            },
                            [&] { EXPECT_EQ(selected(), 1); }}),
              -9);
}

TEST_F(BrowserTest, ClickOnALineSelectsItAndAgainOpensIt) {
    tp.mouseEnabled = true;
    initMouse();
    addNumberedCards(5);
    EXPECT_EQ(browsePhases({[&] { tp.pushMouse(10, lineRow(3), 1); },
                            [&] {
                                EXPECT_EQ(selected(), 3);
                                // The second click goes to the same line in a phase of its own,
                                // after the check that the first one only selected the card.
                                tp.pushMouse(10, lineRow(3), 1);
                            }}),
              -9);
    EXPECT_TRUE(screenHas("View cards"));
    // The viewer counts cards from 1, so index 3 shows as Card 4.
    EXPECT_TRUE(screenHas("Card 4"));
}

TEST_F(BrowserTest, EnterOpensTheViewerAndComesBackToTheMovedCard) {
    addCard("ADAMS", "1");
    addCard("BAKER", "2");
    addCard("CLARK", "3");
    key(WordEnter);
    // The letter replaces the first character and is not inserted before it. The new name sorts
    // behind CLARK, so saving moves the card from index 0 to 2, and the browser must follow the
    // card and not keep its old index.
    text("z"); // Line1 becomes ZDAMS
    key(WordCtrlEnter, FlagCtrl);
    EXPECT_EQ(browse(), -9);
    EXPECT_EQ(line1Of(2), "ZDAMS");
    EXPECT_EQ(selected(), 2);
    EXPECT_TRUE(screenHas("Card index"));
}

TEST_F(BrowserTest, InsAddsACardAndStandsOnIt) {
    addCard("ADAMS", "1");
    addCard("CLARK", "3");
    key(WordIns);
    text("baker");
    key(0x0F09); // Tab to Line2 ... then to Number1 by Enter
    key(WordEnter);
    key(WordEnter);
    key(WordEnter);
    key(WordEnter);
    text("0171");
    key(WordCtrlEnter, FlagCtrl);
    EXPECT_EQ(browse(), -9);
    ASSERT_EQ(recordStore().count, 3);
    // The name sorts between ADAMS and CLARK, so index 1 shows that the card was put in order and
    // not added at the end.
    EXPECT_EQ(line1Of(1), "BAKER");
    EXPECT_EQ(fieldOf(1, Number1), "0171");
    EXPECT_EQ(selected(), 1);
    // Tests the one bit, so other bits of the mark may be set as well.
    EXPECT_NE(markOf(recordAt(1)) & MarkEdited, 0);
    expectWellFormed();
}

TEST_F(BrowserTest, HotKeyFromTheEditorLeavesTheBrowser) {
    addCard("ADAMS", "1");
    key(WordEnter);
    key(0x1900, FlagAlt); // Alt+P: a hot key
    // The result 0 is the same as for leaving with Esc. A caller can tell the two apart by
    // keyShift and by the hot key left pending for it.
    EXPECT_EQ(browse(), 0);
    EXPECT_EQ(keyboard().keyShift, ShiftEscape);
    EXPECT_NE(keyboard().pendingHotKey, 0);
}

TEST_F(BrowserTest, ClearContentRowsClearsDownToTheScreenRow) {
    setWindow(WindowContent);
    for (int r = 1; r <= 20; ++r)
        writeMarkupAt(1, r, "XXXX");
    // The two arguments count differently: 3 is a row of the content window and 10 a row of the
    // whole screen. The cells helper counts from 0, so content row 3 is its row 6 and screen row
    // 10 its row 9; four rows are cleared. The call returns the first cleared row and leaves the
    // cursor on it.
    EXPECT_EQ(clearContentRows(3, 10), 3);
    EXPECT_EQ(cells(1, 5, 4), "XXXX"); // content row 2
    EXPECT_EQ(cells(1, 6, 4), "    "); // content row 3
    EXPECT_EQ(cells(1, 9, 4), "    "); // screen row 10
    EXPECT_EQ(cells(1, 10, 4), "XXXX");
    EXPECT_EQ(whereY(), 3);
    // With output suppressed, a call whose range covers the remaining text must leave it on the
    // screen.
    screen().outputSuppressed = true;
    clearContentRows(1, 24);
    EXPECT_EQ(cells(1, 10, 4), "XXXX");
}

TEST_F(BrowserTest, FieldWiderThanItsBufferIsReported) {
    // The handler is a lambda without captures, so it can reach the counter only because that is
    // static. A static keeps its value when the test is run again in the same process, hence the
    // separate reset to 0.
    static int reports;
    reports = 0;
    setFieldFormatErrorHandler([](int, int, long, long, long, int) { ++reports; });
    std::string card = cardFields({"ADAMS", "", "", "", "", "1", "FAR TOO LONG LABEL"});
    // The record goes in directly and not through addCard, so the test sets the card count itself.
    ASSERT_NE(appendRecord(card.c_str(), allocateNumber(), 0), PlaceNone);
    recordStore().count = 1;
    key(WordDown);
    EXPECT_EQ(browse(), -9);
    // Only some report is asked for, not a number of them, since that would depend on how often
    // the line is drawn.
    EXPECT_GT(reports, 0);
    // The field that does not fit must not keep the rest of the line from being drawn.
    EXPECT_NE(tp.rowText(lineRow(0)).find("ADAMS"), std::string::npos);
    expectWellFormed();
}

// The browser over three cards as a whole screen, every cell.
TEST_F(BrowserTest, BrowserScreen) {
    // The stored screen shows these three cards, so a change to the helper's data also changes
    // what it has to contain.
    threeCards();
    EXPECT_EQ(browse(), -9);
    expectGoldenScreen(tp, "browser");
}

} // namespace
} // namespace vok::test
