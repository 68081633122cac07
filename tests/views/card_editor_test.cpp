// The card viewer and editor driven by key scripts, with the screen and the
// store read back.
#include "core/exit.h"
#include "core/recovery.h"
#include "support/golden.h"
#include "views_fixture.h"

#include <cstring>

namespace vok::test {
namespace {

// Runs key scripts through the card viewer and editor and checks the return value, the cells drawn
// and the cards left in the store. Tests expect -9 where a script runs out with the card still
// open, and otherwise a card position or the value the mode leaves with. editPhases serves the
// scripts that must look at the screen between keys. A card has five lines of 24 cells and three
// rows of a 32-cell number with a 10-cell label, and cursor tests count through these 120 + 3 * 42
// = 246 positions.
class EditorTest : public ViewTest {
  protected:
    void threeCards() {
        addCard("ADAMS", "0171 1");
        addCard("BAKER", "0171 2");
        addCard("CLARK", "0171 3");
    }
    // The editing position the cursor stands on (names and numbers).
    int cursorPosition() const {
        // This turns positionToField round by trying the positions in order until one lies on the
        // cursor's cell. The result is -1 when the cursor stands on none of them, for example on
        // the separator bar.
        for (int p = 0; p < EditPositions; ++p) {
            FieldCell c = positionToField(p);
            if (c.cellX == cursorCardColumn() && c.cellY == cursorCardLine())
                return p;
        }
        return -1;
    }
};

TEST_F(EditorTest, PositionsMapToFieldsAndCells) {
    // Position 161 is 41 cells into the number rows: past the 32 of Number1 that is column 9 of
    // Label1, at x = 36 + 9 = 45. Position 245 is 125 = 2 * 42 + 41 cells in, the same column two
    // rows lower.
    struct Case {
        int p, field, column, x, y;
    };
    // clang-format off
    const Case cases[] = {
        {0,   Line1,   0,  3,  3},
        {23,  Line1,   23, 26, 3},
        {24,  Line2,   0,  3,  4},
        {119, Line5,   23, 26, 7},
        {120, Number1, 0,  3,  9},
        {152, Label1,  0,  36, 9},   // the label sits behind the separator bar
        {161, Label1,  9,  45, 9},
        {162, Number2, 0,  3,  10},
        {245, Label3,  9,  45, 11},
        {246, Line1,   0,  3,  3},   // positions count modulo 246
        {-1,  Label3,  9,  45, 11},
    };
    // clang-format on
    for (const Case& c : cases) {
        FieldCell f = positionToField(c.p);
        EXPECT_EQ(f.field, c.field) << c.p;
        EXPECT_EQ(f.column, c.column) << c.p;
        EXPECT_EQ(f.cellX, c.x) << c.p;
        EXPECT_EQ(f.cellY, c.y) << c.p;
    }
    // Going from a field to its start and back must give the same field, which ties the two
    // functions together for all eleven.
    for (int field = 0; field < CardFieldCount; ++field)
        EXPECT_EQ(positionToField(fieldStartPosition(field)).field, field);
}

TEST_F(EditorTest, CursorKeysMoveOverTheCard) {
    addCard("ADAMS JOHN", "0171 555", "HOME");
    struct Case {
        std::vector<std::pair<std::uint16_t, std::uint8_t>> keys;
        int want;
    };
    // clang-format off
    const Case cases[] = {
        {{{WordEnd, 0}},                                       10},
        {{{WordEnd, 0}, {WordLeft, 0}},                        9},
        {{{WordLeft, 0}},                                      245},  // round to the last cell
        {{{WordLeft, 0}, {WordRight, 0}},                      0},
        {{{WordCtrlRight, FlagCtrl}},                          5},    // over the word onto the blank
        {{{WordCtrlRight, FlagCtrl}, {WordCtrlRight, FlagCtrl}}, 10}, // from the blank over the next word
        {{{WordUp, 0}},                                        204},  // Line1 up to the third number row
        {{{WordDown, 0}},                                      24},
        {{{WordTab, 0}, {WordTab, 0}, {WordTab, 0}, {WordTab, 0}, {WordTab, 0}}, 120},
        {{{WordTab, 0}, {WordTab, 0}, {WordTab, 0}, {WordTab, 0}, {WordTab, 0}, {WordTab, 0}}, 152},
        {{{WordCtrlEnd, 0}},                                   128},  // to the numbers, behind the text
        {{{WordCtrlHome, FlagCtrl}},                           120},
        {{{WordCtrlHome, FlagCtrl}, {WordCtrlHome, FlagCtrl}}, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        nextCase();
        for (auto [word, flags] : c.keys)
            key(word, flags);
        EXPECT_EQ(edit(EditorView, 0), -9);
        EXPECT_EQ(cursorPosition(), c.want) << "after " << c.keys.size() << " keys";
    }
}

TEST_F(EditorTest, RowMovesWrapAndEnterPassesLabels) {
    addCard("ADAMS", "0171");
    // Number rows are 42 positions apart. From Label1 at 152, Down gives 194 and Up goes round to
    // 152 + 84 = 236, staying in the label column, while Enter goes to the start of the next
    // number, 120 + 42 = 162, from number and label alike.
    struct Case {
        std::vector<std::uint16_t> keys;
        int want;
    };
    // Starting points are reached with Tab and Right.
    // clang-format off
    const Case cases[] = {
        {{WordDown, WordDown, WordDown, WordDown, WordDown}, 120},
        {{WordDown, WordDown, WordDown, WordDown, WordDown, WordDown, WordDown, WordDown}, 0},
        {{WordTab, WordTab, WordTab, WordTab, WordTab, WordEnter}, 162},   // Number1 to Number2
        {{WordTab, WordTab, WordTab, WordTab, WordTab, WordTab, WordEnter}, 162},
        {{WordTab, WordTab, WordTab, WordTab, WordTab, WordTab, WordUp}, 236},   // label row 1 up to row 3
        {{WordTab, WordTab, WordTab, WordTab, WordTab, WordTab, WordDown}, 194},
        {{WordUp, WordDown}, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        nextCase();
        for (std::uint16_t w : c.keys)
            key(w);
        EXPECT_EQ(edit(EditorView, 0), -9);
        EXPECT_EQ(cursorPosition(), c.want) << c.keys.size() << " keys";
    }
}

TEST_F(EditorTest, ShowsTheCardInItsBox) {
    addCard("ADAMS", "0171 1", "HOME", "HIGH STREET");
    EXPECT_EQ(edit(EditorView, 0), -9);
    EXPECT_TRUE(screenHas("View cards"));
    EXPECT_TRUE(screenHas("Card 1"));
    // Card cell (3, 3) is screen cell (19, 9), so the box shifts cells by 16 and 6: Label1 at x 36
    // comes to 52, the bar before it to 51, and number row 9 to 15.
    EXPECT_EQ(cells(19, 9, 5), "ADAMS");
    EXPECT_EQ(cells(19, 11, 11), "HIGH STREET");
    EXPECT_EQ(cells(19, 15, 6), "0171 1");
    EXPECT_EQ(cells(52, 15, 4), "HOME");
    EXPECT_EQ(static_cast<std::uint8_t>(tp.rowText(15)[51]), 0xB3); // the separator bar
    EXPECT_EQ(tp.attrAt(19, 9), AttrDim);
    EXPECT_EQ(cells(13, 9, 4), "Name"); // side label ending at column 16
    EXPECT_NE(tp.rowText(22).find("[Save]"), std::string::npos);
}

TEST_F(EditorTest, ChangingLine3KeepsTheCardInPlace) {
    threeCards();
    // Read after the cards are in, so that the difference below is the one save.
    const int changes = recordStore().changeCount;
    key(WordDown);
    key(WordDown);
    text("mill lane");
    key(WordCtrlEnter, FlagCtrl);
    // Typed letters are stored as capitals. The name is untouched, so the card keeps position 1,
    // which is also the return value.
    EXPECT_EQ(edit(EditorView, 1), 1);
    EXPECT_EQ(line1Of(1), "BAKER");
    EXPECT_EQ(fieldOf(1, Line3), "MILL LANE");
    EXPECT_NE(markOf(recordAt(1)) & MarkEdited, 0);
    EXPECT_EQ(stateOf(1), StateSelected);
    EXPECT_EQ(recordStore().changeCount, changes + 1);
    expectWellFormed();
}

TEST_F(EditorTest, ChangingLine1MovesTheCardToItsSortedPlace) {
    threeCards();
    // Without insert mode the letter replaces the A, so ADAMS becomes ZDAMS and sorts behind
    // CLARK. The return value is the new position 2, because 0 now belongs to BAKER.
    text("z");
    key(WordCtrlEnter, FlagCtrl);
    EXPECT_EQ(edit(EditorView, 0), 2);
    EXPECT_EQ(line1Of(0), "BAKER");
    EXPECT_EQ(line1Of(2), "ZDAMS");
    EXPECT_EQ(fieldOf(2, Number1), "0171 1");
    expectWellFormed();
}

TEST_F(EditorTest, EscAsksOnlyForAChangedCard) {
    threeCards();
    key(WordEsc);
    EXPECT_EQ(edit(EditorView, 1), 1);
    EXPECT_FALSE(screenHas("Save card"));

    // The second phase runs while the question stands on the screen. The answer no leaves BAKER in
    // the store, so the next call can start from the same card.
    EXPECT_EQ(editPhases(EditorView, 1,
                         {[&] {
                              text("x");
                              key(WordEsc);
                          },
                          [&] {
                              EXPECT_TRUE(screenHas("Save card (Y/N)"));
                              text("n");
                          }}),
              1);
    EXPECT_EQ(line1Of(1), "BAKER");

    EXPECT_EQ(editPhases(EditorView, 1,
                         {[&] {
                              text("x");
                              key(WordEsc);
                          },
                          [&] { text("y"); }}),
              2); // the card moved behind CLARK
    EXPECT_EQ(line1Of(2), "XAKER");
}

TEST_F(EditorTest, IncompleteCardShowsTheNoticeAndGoesToTheMissingField) {
    key(WordIns); // nothing: a new card starts blank
    text("adams");
    key(WordCtrlEnter, FlagCtrl);
    tp.beeps = 0;
    EXPECT_EQ(edit(EditorNew, EditorFromBrowserInsert), -9);
    EXPECT_TRUE(screenHas("Card needs a name and a number"));
    // Position 120 is the first cell of Number1: the name is there, so the cursor goes to the
    // number.
    EXPECT_EQ(cursorPosition(), 120);
    EXPECT_EQ(recordStore().count, 0);
    EXPECT_GE(tp.beeps, 1);
}

TEST_F(EditorTest, NewCardFromTheBrowserReturnsItsPosition) {
    addCard("ADAMS", "1");
    addCard("CLARK", "3");
    text("baker");
    key(WordTab);
    key(WordTab);
    key(WordTab);
    key(WordTab);
    key(WordTab);
    text("0171");
    key(WordCtrlEnter, FlagCtrl);
    // The name typed last in the sequence of insertion sorts between the two stored cards, so the
    // position returned is 1 and not the end of the list.
    EXPECT_EQ(edit(EditorNew, EditorFromBrowserInsert), 1);
    EXPECT_EQ(line1Of(1), "BAKER");
    EXPECT_EQ(stateOf(1), StateSelected);
    EXPECT_NE(markOf(recordAt(1)) & MarkEdited, 0);
    EXPECT_GT(numberAt(1), 0);
    expectWellFormed();
}

TEST_F(EditorTest, NewCardsFromTheMenuPgDnSavesAndStartsAnother) {
    auto typeCard = [&](const std::string& name, const std::string& number) {
        text(name);
        for (int i = 0; i < 5; ++i)
            key(WordTab);
        text(number);
    };
    typeCard("zeta", "1");
    key(WordPgDn);
    typeCard("alpha", "2");
    key(WordPgDn);
    key(WordEsc); // the third card is untouched: no question
    // ALPHA was saved last but sorts before ZETA, and 0 is its position.
    EXPECT_EQ(edit(EditorNew, EditorFromMenu), 0);
    ASSERT_EQ(recordStore().count, 2);
    EXPECT_EQ(line1Of(0), "ALPHA");
    EXPECT_EQ(line1Of(1), "ZETA");
    EXPECT_NE(numberAt(0), numberAt(1));
}

TEST_F(EditorTest, AltAtTheSaveKeyDeletionMarksTheNewCard) {
    text("adams");
    for (int i = 0; i < 5; ++i)
        key(WordTab);
    text("1");
    // Enter with Alt held saves as Ctrl+Enter does, but the card ends up marked for deletion
    // instead of selected.
    key(0x1C00, FlagAlt); // Alt+Enter
    EXPECT_EQ(edit(EditorNew, EditorFromBrowserInsert), 0);
    EXPECT_EQ(stateOf(0), StateDeletion);
}

TEST_F(EditorTest, UnmarkedNewCardIsSavedUnselected) {
    text("adams");
    // Backslash takes off the selection that a new card is otherwise saved with. MarkEdited is
    // separate from it and is still set by the save.
    key(WordBackslash);
    for (int i = 0; i < 5; ++i)
        key(WordTab);
    text("1");
    key(WordCtrlEnter, FlagCtrl);
    EXPECT_EQ(edit(EditorNew, EditorFromBrowserInsert), 0);
    EXPECT_EQ(stateOf(0), StateNone);
    EXPECT_NE(markOf(recordAt(0)) & MarkEdited, 0);
}

TEST_F(EditorTest, TemplateIsEditedAndFillsNewCards) {
    RecordStore& rs = recordStore();
    key(WordDown);
    key(WordDown);
    text("london");
    // The template is accepted with neither name nor number, although a card lacking them would be
    // refused.
    key(WordCtrlEnter, FlagCtrl);
    EXPECT_EQ(edit(EditorTemplate, EditorFromMenu), EditorFromMenu);
    EXPECT_TRUE(rs.hasTemplate);
    std::string tmpl = rs.cardTemplate.data();
    EXPECT_EQ(tmpl, cardFields({"", "", "LONDON"}));
    EXPECT_TRUE(screenHas("Card template"));

    // A new card starts from the template.
    EXPECT_EQ(edit(EditorNew, EditorFromBrowserInsert), -9);
    EXPECT_EQ(cells(19, 11, 6), "LONDON");
}

TEST_F(EditorTest, ShiftInsFillsFromTheTemplateAndAltInsKeepsLine1) {
    RecordStore& rs = recordStore();
    std::string tmpl = cardFields({"TEMPLATE", "", "LONDON"});
    std::strcpy(rs.cardTemplate.data(), tmpl.c_str());
    addCard("ADAMS", "1", "", "OLD TOWN");
    // Shift+Ins puts the whole template over the card, name and number included. The template has
    // no number, so the save is refused and the store keeps ADAMS for the second edit.
    key(WordIns, FlagShift);
    key(WordCtrlEnter, FlagCtrl);
    EXPECT_EQ(edit(EditorView, 0), -9); // no number: the notice
    EXPECT_EQ(cells(19, 9, 8), "TEMPLATE");

    key(WordAltIns, FlagAlt);
    for (int i = 0; i < 5; ++i)
        key(WordTab);
    text("2");
    key(WordCtrlEnter, FlagCtrl);
    EXPECT_EQ(edit(EditorView, 0), 0);
    EXPECT_EQ(line1Of(0), "ADAMS");
    EXPECT_EQ(fieldOf(0, Line3), "LONDON");
    EXPECT_EQ(fieldOf(0, Number1), "2");
}

TEST_F(EditorTest, InsertModeDelAndAltDel) {
    addCard("ADAMS", "1");
    // With insert mode on, x gives XADAMS. End goes behind the S, Left steps back onto it and Del
    // removes it, which leaves XADAM.
    key(WordIns);
    text("x");
    key(WordEnd);
    key(WordLeft);
    key(WordDel);
    key(WordCtrlEnter, FlagCtrl);
    EXPECT_EQ(edit(EditorView, 0), 0);
    EXPECT_EQ(line1Of(0), "XADAM");

    key(0xA300, FlagAlt); // Alt+Del blanks the field: the card can no longer be saved
    // With the name gone Esc leaves at once and the stored card stays as it was. A name without a
    // number would bring up the save question instead.
    key(WordEsc);
    EXPECT_EQ(edit(EditorView, 0), 0);
    EXPECT_EQ(line1Of(0), "XADAM");
}

TEST_F(EditorTest, RefusedCharactersRingTheBell) {
    addCard("ADAMS", "1");
    tp.beeps = 0;
    text("-");
    for (int i = 0; i < 5; ++i)
        key(WordTab);
    text("q"); // no letter but M, P, T and X in a number
    // Both characters were refused, so the card is unchanged and Esc needs no answer.
    key(WordEsc);
    EXPECT_EQ(edit(EditorView, 0), 0);
    EXPECT_EQ(tp.beeps, 2);
    EXPECT_EQ(line1Of(0), "ADAMS");
}

TEST_F(EditorTest, PromptFindsTheCardByName) {
    threeCards();
    // EditorFromMenu makes the viewer ask for a card first; the beginning of a name is enough, in
    // small letters too.
    text("bak");
    key(WordEnter);
    EXPECT_EQ(edit(EditorView, EditorFromMenu), -9);
    EXPECT_EQ(cells(19, 9, 5), "BAKER");
    EXPECT_TRUE(screenHas("Card 2"));
}

TEST_F(EditorTest, PromptCancelledOrStoreEmpty) {
    key(WordEsc); // leaves the file menu that offers to load cards
    EXPECT_EQ(edit(EditorView, EditorFromMenu), -1);
    EXPECT_TRUE(screenHas(message(MsgLoadForView)));
    // With cards in the store the same call reaches the prompt, and Esc there gives the same -1 as
    // the empty store did.
    threeCards();
    key(WordEsc);
    EXPECT_EQ(edit(EditorView, EditorFromMenu), -1);
}

TEST_F(EditorTest, PgDnAndPgUpWalkTheCardsFromTheMenu) {
    threeCards();
    key(WordEnter); // empty answer: the first card
    // PgUp on the first card goes round to the last, position 2.
    key(WordPgUp);
    EXPECT_EQ(edit(EditorView, EditorFromMenu), -9);
    EXPECT_EQ(cells(19, 9, 5), "CLARK");
    EXPECT_EQ(selected(), 2);
}

TEST_F(EditorTest, ShiftLettersSearchByName) {
    threeCards();
    key(WordEnter);
    // Opened from the menu, the viewer takes a capital as a search for a name. Opened at a card
    // position it types the letter into the card, as the quit test below does with X.
    text("C");
    EXPECT_EQ(edit(EditorView, EditorFromMenu), -9);
    EXPECT_EQ(cells(19, 9, 5), "CLARK");
    EXPECT_EQ(cursorPosition(), 1); // the cursor ran over the matched text
}

TEST_F(EditorTest, DeleteModeAnswersAndRestores) {
    threeCards();
    auto phases =
        std::vector<Phase>{[&] { text("b\r"); },
                           [&] {
                               EXPECT_TRUE(screenHas("Delete this card (Y/N)"));
                               EXPECT_EQ(cells(19, 9, 5), "BAKER");
                               text("y");
                           },
                           [&] {
                               EXPECT_EQ(recordStore().count, 2);
                               EXPECT_EQ(cells(19, 9, 5), "CLARK");
                               // CLARK has moved up to position 1 of two cards, yet the title goes
                               // on from Card 2 to Card 3: after a deletion the shown number still
                               // counts the deleted card.
                               EXPECT_TRUE(screenHas("Card 3"));
                               text("y"); // the last card: the first follows with number 1
                           },
                           [&] {
                               EXPECT_EQ(recordStore().count, 1);
                               EXPECT_EQ(cells(19, 9, 5), "ADAMS");
                               EXPECT_TRUE(screenHas("Card 1"));
                               key(0x0423, FlagShift); // as the keyboard sends it
                           },
                           [&] {
                               // The key has brought back CLARK, the card deleted last, and not
                               // BAKER. The card returns to the store and to the screen together.
                               EXPECT_EQ(recordStore().count, 2);
                               EXPECT_EQ(cells(19, 9, 5), "CLARK");
                               expectWellFormed();
                               text("n");
                           },
                           [&] {
                               // No keeps CLARK and moves on; behind the last card that is ADAMS
                               // again. Delete mode goes round like this until Esc.
                               EXPECT_EQ(cells(19, 9, 5), "ADAMS");
                               key(WordEsc);
                           }};
    EXPECT_EQ(editPhases(EditorDelete, EditorFromMenu, phases), EditorFromMenu);
    EXPECT_EQ(recordStore().count, 2);
    expectWellFormed();
}

TEST_F(EditorTest, DeletingTheOnlyCardEndsDeleteMode) {
    addCard("ADAMS", "1");
    // No Esc is scripted: once the store is empty there is no card left to offer, and the mode
    // ends by itself.
    EXPECT_EQ(editPhases(EditorDelete, EditorFromMenu, {[&] { text("\r"); }, [&] { text("y"); }}),
              EditorFromMenu);
    EXPECT_EQ(recordStore().count, 0);
    expectWellFormed();
}

// Starts each test with a 1024-byte store that has at most 40 bytes left, and keeps the texts to
// compare with after the failure. Names numbered from 100 are equally long and sort in the order
// they were added, so position 1 is CARD101. A very short card might still fit, so the tests type
// long texts.
class FullStoreEditorTest : public EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        ASSERT_TRUE(initStore(1024));
        // Cards until the next one would not fit.
        for (int i = 0; bytesInUse() + 40 < storeSize(); ++i)
            addCard("CARD" + std::to_string(100 + i), "1");
        before = listTexts();
    }
    std::vector<std::string> before;
};

TEST_F(FullStoreEditorTest, NewCardInAFullStoreRaisesAndKeepsTheCards) {
    // 18 characters of name, 16 of number and the 10 breaks between eleven fields make 44 bytes,
    // more than the 40 that can be left.
    text("a long name for it");
    for (int i = 0; i < 5; ++i)
        key(WordTab);
    text("0171 123 456 789");
    key(WordCtrlEnter, FlagCtrl);
    EXPECT_THROW(edit(EditorNew, EditorFromBrowserInsert), StoreFullError);
    EXPECT_EQ(listTexts(), before);
    expectWellFormed();
}

TEST_F(FullStoreEditorTest, GrowingCardThatMovesRaisesBeforeItLeavesTheList) {
    // The a turns CARD101 into AARD101, so the card has to move to the front, and the two new
    // lines add 23 + 21 = 44 bytes. Room must be checked before the old card is taken out, or the
    // exception would lose it.
    text("a");
    key(WordTab);
    text("a long second line here");
    key(WordTab);
    text("and a long third line");
    key(WordCtrlEnter, FlagCtrl);
    EXPECT_THROW(edit(EditorView, 1), StoreFullError);
    EXPECT_EQ(listTexts(), before);
    expectWellFormed();
}

TEST_F(EditorTest, DrawCardTitleShowsTheMark) {
    threeCards();
    toggleSelect(0, true);
    toggleP(1);
    setWindow(WindowContent);
    drawCardTitle(0, 1);
    EXPECT_NE(tp.rowText(7).find("Card 1 [\x7F]"), std::string::npos);
    drawCardTitle(1, 1);
    EXPECT_NE(tp.rowText(7).find("Card 2 [P]"), std::string::npos);
    // The card at index 2 carries no mark in the store; the bit added to the index is what makes
    // the title show it as selected.
    drawCardTitle(2 | CardTitleSelectedBit, 1);
    EXPECT_NE(tp.rowText(7).find("Card 3 [*]"), std::string::npos);
    EXPECT_EQ(screen().window.left, WindowContent.left); // the caller's window comes back
}

TEST_F(EditorTest, AskSaveCardSkipsOrAsks) {
    // No key is queued: with true the question is skipped and the answer is yes.
    EXPECT_EQ(askSaveCard(SaveTheCard, true), 1);
    key(WordEsc);
    EXPECT_EQ(askSaveCard(SaveTheTemplate, false), -1);
    // The question is taken off the screen again after the answer.
    EXPECT_FALSE(screenHas("Save template"));
}

} // namespace
} // namespace vok::test

namespace vok::test {
namespace {

constexpr std::uint16_t WordAltF4 = 0x6B00;

class EditorLeavingTest : public ViewTest {};

// Esc on a new card with a name but no number asks before the name goes:
// Esc goes back to it, yes leads to the missing number, no drops it.
TEST_F(EditorLeavingTest, EscOnAnIncompleteCardAsksFirst) {
    auto phases = std::vector<Phase>{[&] {
                                         text("SMITH");
                                         key(WordEsc);
                                     },
                                     [&] {
                                         EXPECT_TRUE(screenHas("Save card (Y/N)"));
                                         key(WordEsc); // back to the card
                                     },
                                     [&] {
                                         EXPECT_FALSE(screenHas("Save card (Y/N)"));
                                         EXPECT_EQ(cells(19, 9, 5), "SMITH");
                                         key(WordEsc);
                                     },
                                     [&] { text("y"); },
                                     [&] {
                                         EXPECT_TRUE(screenHas("Card needs a name and a number"));
                                         // The notice stands while the cursor is already back in
                                         // the card, so this Esc belongs to the editor and asks
                                         // the question once more.
                                         key(WordEsc);
                                     },
                                     [&] { text("n"); }};
    EXPECT_EQ(editPhases(EditorNew, EditorFromMenu, phases), EditorFromMenu);
    EXPECT_EQ(recordStore().count, 0);
}

// Alt+F4 on a changed card asks about the card first: Esc keeps the
// program running with the card still open; yes puts the card into the
// store before the quit question about the cards.
TEST_F(EditorLeavingTest, QuitFromTheEditorAsksAboutTheCard) {
    addCard("ADAMS", "1");
    addCard("BAKER", "2");
    // Adding cards may count as a change. Starting from 0, the later questions about changed cards
    // come from the card saved on the way out.
    recordStore().changeCount = 0;
    bool ended = false;
    auto phases = std::vector<Phase>{[&] {
                                         text("X"); // XDAMS
                                         key(WordAltF4, FlagAlt);
                                     },
                                     [&] {
                                         EXPECT_TRUE(screenHas("Save card (Y/N)"));
                                         key(WordEsc);
                                     },
                                     [&] {
                                         EXPECT_EQ(cells(19, 9, 5), "XDAMS");
                                         key(WordAltF4, FlagAlt);
                                     },
                                     [&] { text("y"); },
                                     [&] {
                                         // The saved card is marked as changed:
                                         // the offer to send it comes first.
                                         EXPECT_TRUE(screenHas("M264"));
                                         text("n");
                                     },
                                     [&] {
                                         EXPECT_TRUE(screenHas("M331"));
                                         text("n"); // park the cards and end
                                     }};
    // The end of the program arrives as an exception that passes through the editor, so editPhases
    // does not return here and the exit code is taken in the handler.
    try {
        editPhases(EditorView, 0, phases);
    } catch (const ProgramExit& e) {
        ended = e.code == ExitNormal;
    }
    EXPECT_TRUE(ended);
    ASSERT_EQ(recordStore().count, 2);
    // XDAMS sorts behind BAKER, so the saved card is found at position 1. The store can still be
    // read because the exception leaves it standing.
    EXPECT_EQ(std::string(textOf(recordAt(1))).substr(0, 5), "XDAMS");
    EXPECT_TRUE(tp.files.exists("C:\\PROG\\VOK_$BF.DAT"));
}

// A card in the viewer and editor as a whole screen, every cell.
TEST_F(EditorTest, CardEditorScreen) {
    threeCards();
    EXPECT_EQ(edit(EditorView, 1), -9);
    expectGoldenScreen(tp, "card_editor");
}

} // namespace
} // namespace vok::test

namespace vok::test {
namespace {

class EditorKeyBarTest : public ViewTest {};

// The key bar offers only the page keys that do something in the mode.
TEST_F(EditorKeyBarTest, OffersOnlyThePageKeysThatWork) {
    addCard("ADAMS", "1");
    // argument is either EditorFromMenu or a card position. The bar is compared in both
    // directions, so an offered key that does nothing fails as well as a missing one.
    struct Case {
        EditorMode mode;
        int argument;
        bool next, previous;
    };
    // clang-format off
    const Case cases[] = {
        {EditorView, EditorFromMenu, true,  true },
        {EditorNew,  EditorFromMenu, true,  false},
        {EditorView, 0,              false, false},  // from the browser
    };
    // clang-format on
    for (const Case& c : cases) {
        std::string bar;
        // The callback runs when the editor wants a key and none is queued. Row 22 without [Save]
        // means that the card prompt is still up; once the bar is there it is copied, since Esc
        // then takes the screen away.
        tp.onKeysExhausted = [&bar](TestPlatform& p) {
            if (p.rowText(22).find("[Save]") == std::string::npos) {
                p.pushKey(WordEnter); // the card prompt: card 1
                return;
            }
            bar = p.rowText(22);
            p.pushKey(WordEsc);
        };
        edit(c.mode, c.argument);
        // The callback holds a reference to bar, which ends with this round of the loop, so it
        // must be detached before then.
        tp.onKeysExhausted = nullptr;
        EXPECT_NE(bar.find("[Save]"), std::string::npos) << bar;
        EXPECT_EQ(bar.find("[Next]") != std::string::npos, c.next) << bar;
        EXPECT_EQ(bar.find("[Prev]") != std::string::npos, c.previous) << bar;
    }
}

} // namespace
} // namespace vok::test
