// The line editor: character rules, the Enter and Esc rules, the starting
// text, and list mode with walking, searching and completion.
#include "ui/line_editor.h"
#include "ui/screen.h"
#include "ui_fixture.h"

#include <cstring>

namespace vok::test {
namespace {

// A prefix search over the first lines of the current list, with wrap.
int prefixSearch(const char* text, int start, int direction) {
    // Returns the position, counted from 0, of the first match met from start, or -1. The start
    // entry itself is tried first. An empty list skips the loop, so there is no division by zero.
    int count = recordStore().count;
    std::size_t n = std::strlen(text);
    for (int i = 0; i < count; ++i) {
        // In C++ the remainder of a negative number is negative, so the way down adds count: with
        // 4 entries, start 0 and i 1, -1 becomes 3. The way up can be negative only if start is,
        // which the next check mends.
        int p = direction > 0 ? (start + i) % count : ((start - i) % count + count) % count;
        if (p < 0)
            p += count;
        // The comparison is case-sensitive. It finds "BAKER" for a typed "ba" because the editor
        // has already turned the letters into capitals.
        if (std::strncmp(textOf(recordAt(p)), text, n) == 0)
            return p;
    }
    return -1;
}

class LineEditorTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        openScreen(0);
        // The search is lent by the caller. Tests that need another one replace it in context
        // before they call edit().
        context.searchList = prefixSearch;
    }
    // Runs the editor at content column 1, row 5; the field's text starts
    // at screen column 3 of screen row 8.
    int edit(std::string& text, int mode, int maxLength, int flags) {
        // Keys must be queued before this call, because the editor runs until Enter, Esc or a hot
        // key ends it. The window and cursor are set anew each time, so that every edit lands on
        // the same row.
        setWindow(WindowContent);
        gotoXY(1, 5);
        return editLine(text, mode, maxLength, flags, context);
    }
    // What the test lends the editor, as a card view would.
    EditContext context;
    std::string field(int n) const { return tp.rowText(8).substr(3, static_cast<std::size_t>(n)); }
};

TEST_F(LineEditorTest, ModesAcceptTheirCharacters) {
    struct Case {
        int mode;
        const char* typed;
        const char* result;
        int beeps;
    };
    // clang-format off
    const Case cases[] = {
        {EditDigits,            "12a3",       "123",       1},
        {42,                    "4x",         "4",         1},   // unknown modes take digits
        {EditFileName,          "ab-_!x.y\xE1","AB-_!XY\xE1", 1},
        {EditText,              "a b,c.d-",   "A B,C.D",   1},
        {EditOutputName,        "a.b.c",      "A.BC",      1},
        {EditPath,              "c:\\\\x:\\y", "C:\\X\\Y",  2},
        {EditPath,              "/srv//cards", "\\SRV\\CARDS", 1},
        {EditTimeDate,          "3",          "",          1},
        {EditTimeDate,          "2:3:",       "23:",       1},
        {EditTimeDate,          "1959/",      "19",        3},
        {EditFreeText,          "aB c~",      "aB c~",     0},
        {EditNameWithExtension, "a.b.-_",     "A.B-_",     1},
        {EditCardField,         "smith 12#",  "SMITH 12#", 0},
        {EditCardField,         "a!b",        "AB",        1},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A refused character rings and is left out, and typing goes on. For "1959/" the third
        // place takes neither 5, 9 nor '/', which makes three bells and leaves "19". For "2:3:"
        // the first ':' comes too early and the second fits, giving "23:".
        SCOPED_TRACE(c.typed);
        tp.beeps = 0;
        tp.pushText(c.typed);
        key(KeyEnter);
        std::string text;
        // The limit of 20 is longer than any typed text, so each bell comes from the character
        // rules and not from a full field. EditAlwaysAccept lets Enter end the rows that are left
        // with an empty text.
        EXPECT_EQ(edit(text, c.mode, 20, EditAlwaysAccept), EditTyped);
        EXPECT_EQ(text, c.result);
        EXPECT_EQ(tp.beeps, c.beeps);
    }
}

TEST_F(LineEditorTest, TimeMaskAtTheFirstPosition) {
    for (char d : std::string("0123")) {
        tp.beeps = 0;
        tp.pushText(std::string(1, d));
        key(KeyEnter);
        std::string text;
        edit(text, EditTimeDate, 14, EditAlwaysAccept);
        // The text is not checked here, the bell is the evidence: 0, 1 and 2 are taken at the
        // first place and 3 is refused.
        EXPECT_EQ(tp.beeps, d == '3' ? 1 : 0) << d;
    }
}

TEST_F(LineEditorTest, FieldIsDrawnAndTypingStopsAtItsLength) {
    tp.pushText("12345");
    key(KeyEnter);
    std::string text;
    tp.beeps = 0;
    EXPECT_EQ(edit(text, EditDigits, 3, 0), EditTyped);
    EXPECT_EQ(text, "123");
    // The 4 and the 5 find the field full. Each rings and is dropped; neither overwrites the last
    // digit nor ends the edit.
    EXPECT_EQ(tp.beeps, 2);
    EXPECT_EQ(tp.rowText(8).substr(1, 6), " [123]");
    EXPECT_EQ(screen().cursorShape, 1);
    // The editor sets the right button to act as Enter; outside it the default is Esc.
    EXPECT_EQ(keyboard().rightButtonKey, KeyConfirm);
}

TEST_F(LineEditorTest, EnterRules) {
    struct Case {
        int flags;
        const char* typed;
        int maxLength;
        bool accepted;
    };
    // clang-format off
    const Case cases[] = {
        {0,                                "",               5,  false},
        {0,                                "abc",            5,  true },
        {EditAcceptEmpty,                  "",               5,  true },
        {EditAcceptEmpty,                  "abc",            5,  false},
        {EditRequireFull,                  "abc",            14, false},
        {EditRequireFull,                  "abcdefghijklmn", 14, true },
        {EditRequireFull | EditAcceptEmpty,"",               14, true },
        {EditRequireFull | EditAcceptEmpty,"ab",             14, false},
        {EditAlwaysAccept,                 "",               5,  true },
        {EditAlwaysAccept,                 "ab",             5,  true },
    };
    // clang-format on
    for (const Case& c : cases) {
        // The flags combine. EditAcceptEmpty alone takes nothing but an empty field, and
        // EditRequireFull wants maxLength characters. Both together take an empty or a full field,
        // so 0 or 14 characters pass and 2 do not.
        SCOPED_TRACE(testing::Message() << c.flags << " '" << c.typed << "'");
        tp.beeps = 0;
        tp.pushText(c.typed);
        key(KeyConfirm); // keypad Enter counts as Enter
        if (!c.accepted) {
            // The first Esc clears a typed text, the next one leaves.
            key(KeyEsc);
            // A refused Enter rings once and the editor keeps waiting, so these rows need Esc keys
            // to get out: one for an empty field, two when text was typed.
            if (*c.typed)
                key(KeyEsc);
        }
        std::string text;
        int result = edit(text, EditText, c.maxLength, c.flags);
        EXPECT_EQ(result, c.accepted ? EditTyped : EditCancelled);
        EXPECT_EQ(tp.beeps, c.accepted ? 0 : 1);
    }
}

TEST_F(LineEditorTest, EscClearsFirstAndLeavesSecond) {
    tp.pushText("abc");
    key(KeyEsc);
    tp.pushText("x");
    key(KeyEnter);
    std::string text;
    EXPECT_EQ(edit(text, EditText, 5, 0), EditTyped);
    EXPECT_EQ(text, "X");
    // The blanks show that Esc also wiped the old letters from the screen, not just from the text.
    EXPECT_EQ(field(5), "X    ");

    tp.pushText("abc");
    key(KeyEsc);
    key(KeyEsc);
    EXPECT_EQ(edit(text, EditText, 5, 0), EditCancelled);

    // One Esc is enough, because without an offering flag the field opens empty whatever the
    // variable still holds.
    key(KeyEsc);
    EXPECT_EQ(edit(text, EditText, 5, 0), EditCancelled);
}

TEST_F(LineEditorTest, ShiftEscOrPendingHotKeyLeavesAtOnce) {
    tp.pushText("abc");
    // With Shift held, one Esc leaves although text has been typed. No second Esc is queued.
    key(KeyEsc, ShiftLeft);
    std::string text;
    EXPECT_EQ(edit(text, EditText, 5, 0), EditCancelled);
    useMessages({{MsgHotKeyLetters, "Q"}});
    tp.pushText("abc");
    key(0x1000, ShiftAlt);
    EXPECT_EQ(edit(text, EditText, 5, 0), EditCancelled);
    // The hot key stays pending after the edit, so that the caller can still act on it.
    EXPECT_EQ(keyboard().pendingHotKey, 0x1051);
}

TEST_F(LineEditorTest, KeepStartOnlyMovesToTheStartOnEsc) {
    std::string text = "HELLO";
    // End puts the cursor behind the O, and Esc brings it back to the H without clearing anything.
    // The 'j' then overwrites one letter, where EditOfferStart would have replaced the whole text.
    key(KeyEnd);
    key(KeyEsc);
    tp.pushText("j");
    key(KeyEnter);
    EXPECT_EQ(edit(text, EditText, 8, EditKeepStart), EditTyped);
    EXPECT_EQ(text, "JELLO");
}

TEST_F(LineEditorTest, OfferedStartingText) {
    // Typing at the start replaces it.
    std::string text = "ABC";
    tp.pushText("x");
    key(KeyEnter);
    EXPECT_EQ(edit(text, EditText, 8, EditOfferStart), EditTyped);
    EXPECT_EQ(text, "X");
    // End first, then typing appends.
    text = "ABC";
    // Once the cursor has moved, the offered text counts as accepted, and the next character no
    // longer replaces it.
    key(KeyEnd);
    tp.pushText("d");
    key(KeyEnter);
    EXPECT_EQ(edit(text, EditText, 8, EditOfferStart), EditTyped);
    EXPECT_EQ(text, "ABCD");
    // Enter takes the offered text as it is; it was shown highlighted.
    text = "ABC";
    key(KeyEnter);
    EXPECT_EQ(edit(text, EditText, 8, EditOfferStart), EditTyped);
    EXPECT_EQ(text, "ABC");
    EXPECT_EQ(tp.attrAt(3, 8), AttrHighlight);
    // Without an offering flag the buffer's text is not used.
    text = "ABC";
    key(KeyEnter);
    // EditAlwaysAccept is needed here because the field is empty, and Enter would otherwise be
    // refused.
    EXPECT_EQ(edit(text, EditText, 8, EditAlwaysAccept), EditTyped);
    EXPECT_EQ(text, "");
}

TEST_F(LineEditorTest, AutoSearchAloneOffersOnlyAnExistingCardFile) {
    std::string text = "ABC";
    key(KeyEnter);
    EXPECT_EQ(edit(text, EditText, 8, EditAutoSearch | EditAlwaysAccept), EditTyped);
    EXPECT_EQ(text, "");
    // The name is looked up with the card file extension: "ABC" is offered once ABC.VOK exists.
    // The same call before this line came back empty.
    tp.writeHostFile("C:\\ABC.VOK", "x");
    text = "ABC";
    key(KeyEnter);
    EXPECT_EQ(edit(text, EditText, 8, EditAutoSearch | EditAlwaysAccept), EditTyped);
    EXPECT_EQ(text, "ABC");
}

TEST_F(LineEditorTest, BackspaceDeletesOnlyAtTheEnd) {
    tp.pushText("abc");
    // Two steps left put the cursor on the B. Backspace there merely moves onto the A, which 'x'
    // then overwrites, giving "XBC". In the second half the cursor is at the end, so Backspace
    // removes the C, and 'z' overwrites the B of "AB".
    key(KeyLeft);
    key(KeyLeft);
    key(KeyBackspace);
    tp.pushText("x");
    key(KeyEnter);
    std::string text;
    EXPECT_EQ(edit(text, EditText, 8, 0), EditTyped);
    EXPECT_EQ(text, "XBC");

    tp.pushText("abc");
    key(KeyBackspace);
    key(KeyHome);
    key(KeyRight);
    tp.pushText("z");
    key(KeyEnter);
    EXPECT_EQ(edit(text, EditText, 8, 0), EditTyped);
    EXPECT_EQ(text, "AZ");
}

TEST_F(LineEditorTest, MaskedEchoShowsStars) {
    tp.pushText("pw1");
    key(KeyEnter);
    std::string text;
    EXPECT_EQ(edit(text, EditFileName, 8, EditMasked), EditTyped);
    // Only the echo is masked: the caller gets the real text.
    EXPECT_EQ(text, "PW1");
    EXPECT_EQ(field(4), "*** ");
}

class ListModeTest : public LineEditorTest {
  protected:
    void SetUp() override {
        LineEditorTest::SetUp();
        // The names are in sorted order, so ADAMS is at position 0 and SMITH at 3. Searches in the
        // tests below return the position plus 1.
        for (const char* name : {"ADAMS", "BAKER", "CLARK", "SMITH"})
            addCard(name, "555", "HOME");
    }
};

TEST_F(ListModeTest, DownAndUpWalkTheList) {
    struct Case {
        std::vector<KeyCode> keys;
        const char* shown;
    };
    // The first Down shows the first entry and the first Up the last one; after that the walk
    // wraps at both ends. Up then Down goes from SMITH round to ADAMS.
    const Case cases[] = {
        {{KeyDown}, "ADAMS"},
        {{KeyDown, KeyDown}, "BAKER"},
        {{KeyDown, KeyDown, KeyUp}, "ADAMS"},
        {{KeyUp}, "SMITH"},
        {{KeyUp, KeyUp}, "CLARK"},
        {{KeyUp, KeyDown}, "ADAMS"},
        {{KeyDown, KeyDown, KeyDown, KeyDown, KeyDown}, "ADAMS"},
    };
    for (const Case& c : cases) {
        for (KeyCode k : c.keys)
            key(k);
        key(KeyEnter);
        std::string text;
        // Walking just fills the field. The result is EditTyped, not an entry number as after a
        // search.
        EXPECT_EQ(edit(text, EditCardField, 24, EditListMode), EditTyped);
        EXPECT_EQ(text, c.shown);
    }
}

TEST_F(ListModeTest, OneEntryListShowsThatEntryAgain) {
    while (recordStore().count > 1)
        deleteAt(1);
    // With a single entry, the step after the first wraps back to it; the field must not become
    // empty.
    key(KeyUp);
    key(KeyUp);
    key(KeyEnter);
    std::string text;
    EXPECT_EQ(edit(text, EditCardField, 24, EditListMode), EditTyped);
    EXPECT_EQ(text, "ADAMS");
}

TEST_F(ListModeTest, PgDnCompletesAndNamesTheEntry) {
    tp.pushText("ba");
    key(KeyPgDn);
    key(KeyEnter);
    std::string text;
    // BAKER is at position 1, so the result is 2. The typed "BA" fills columns 3 and 4, and the
    // highlighted completion starts at column 5.
    EXPECT_EQ(edit(text, EditCardField, 24, EditListMode), 2);
    EXPECT_EQ(text, "BAKER");
    // The typed part stays normal, the completion is highlighted.
    EXPECT_EQ(field(5), "BAKER");
    EXPECT_EQ(tp.attrAt(4, 8), AttrNormal);
    EXPECT_EQ(tp.attrAt(5, 8), AttrHighlight);
}

TEST_F(ListModeTest, FailedSearchChangesNothing) {
    tp.pushText("zz");
    key(KeyPgDn);
    key(KeyEnter);
    std::string text;
    // Without a match there is no entry to name, so the result is EditTyped as for plain typing.
    EXPECT_EQ(edit(text, EditCardField, 24, EditListMode), EditTyped);
    EXPECT_EQ(text, "ZZ");
}

TEST_F(ListModeTest, EscAfterASearchGivesBackTheTypedText) {
    tp.pushText("sm");
    key(KeyPgDn);
    key(KeyEsc);
    key(KeyEnter);
    std::string text;
    // Esc drops the found entry together with its completion. Otherwise the result would be 4, for
    // SMITH.
    EXPECT_EQ(edit(text, EditCardField, 24, EditListMode), EditTyped);
    EXPECT_EQ(text, "SM");
    EXPECT_EQ(field(5), "SM   ");
}

TEST_F(ListModeTest, EscAsFirstKeyAfterTheAutomaticSearchEmptiesTheField) {
    std::string text = "SM";
    key(KeyEsc);
    key(KeyEnter);
    // The search runs by itself before the first key. Esc then empties the field completely,
    // whereas after typing and PgDn it goes back to the typed part.
    EXPECT_EQ(edit(text, EditCardField, 24, EditListMode | EditOfferAndSearch | EditAlwaysAccept),
              EditTyped);
    EXPECT_EQ(text, "");
}

TEST_F(ListModeTest, AutomaticSearchFindsTheStartingText) {
    std::string text = "CL";
    key(KeyEnter);
    EXPECT_EQ(edit(text, EditCardField, 24, EditListMode | EditOfferAndSearch), 3);
    EXPECT_EQ(text, "CLARK");
}

TEST_F(ListModeTest, PgDnAgainMovesToTheNextMatch) {
    // SMALL sorts in before SMITH, which moves from position 3 to 4. The first PgDn finds SMALL.
    // As the search tries its start entry first, the second must start elsewhere to reach SMITH,
    // result 5.
    addCard("SMALL");
    tp.pushText("sm");
    key(KeyPgDn);
    key(KeyPgDn);
    key(KeyEnter);
    std::string text;
    EXPECT_EQ(edit(text, EditCardField, 24, EditListMode), 5);
    EXPECT_EQ(text, "SMITH");
}

TEST_F(ListModeTest, ClickOnAListLine) {
    // A click on a list line arrives as KeyListEntry plus the position, so 2 stands for CLARK.
    key(KeyListEntry + 2);
    key(KeyListEntry + 2);
    std::string text;
    // The second click on the same entry acts as Enter. Cards hold more than
    // their first line, so the text never equals the whole card: the second
    // click just shows the entry again and Enter ends the edit.
    key(KeyEnter);
    EXPECT_EQ(edit(text, EditCardField, 24, EditListMode), EditTyped);
    EXPECT_EQ(text, "CLARK");
}

// Enter clears the preview, so what it showed must be stored while the editor is still waiting.
// The -2 is neither a position nor the -1 for no card, so it gives away a handler that did not
// run.
struct Seen {
    static inline std::string cells;
    static inline std::uint8_t attr = 0;
    static inline int previewed = -2;
};

TEST_F(ListModeTest, PreviewHighlightsTheSearchText) {
    tp.pushText("sm");
    key(KeyPgDn);
    // Looks at the preview while the editor waits for the next key.
    tp.onKeysExhausted = [](TestPlatform& p) {
        // The queued keys have all been handled by now, so the preview is complete. The Enter
        // pushed at the end of the handler lets the editor finish.
        Seen::cells = p.rowText(13).substr(19, 2);
        Seen::attr = p.attrAt(19, 13);
        Seen::previewed = lineEditor().previewedCard;
        p.pushKey(KeyEnter);
    };
    std::string text;
    EXPECT_EQ(edit(text, EditCardField, 24, EditListMode | EditPreview), 4);
    // With the preview the typed text stays in the field.
    EXPECT_EQ(text, "SM");
    // Line1 sits at column 3, line 3 of the card window (18, 12).
    EXPECT_EQ(Seen::cells, "SM");
    EXPECT_EQ(Seen::attr, AttrHighlight);
    // The previewed card is a position counted from 0, while the result of the same edit is 4.
    EXPECT_EQ(Seen::previewed, 3);
    // Enter clears the preview.
    EXPECT_EQ(lineEditor().previewedCard, -1);
    EXPECT_EQ(tp.rowText(13).substr(19, 2), "  ");
}

TEST_F(ListModeTest, SecondaryListIsClosedUnlessKept) {
    openSecondaryList();
    insertSorted("A.VOK", 0, 0, 0);
    key(KeyDown);
    key(KeyEnter);
    std::string text;
    // The flag affects the way out: the first edit leaves the secondary list open, and the second,
    // which lacks the flag, closes it. The count of 4 at the end shows that the four cards are the
    // current list again.
    edit(text, EditFileName, 12, EditListMode | EditKeepList);
    EXPECT_TRUE(secondaryListOpen());
    key(KeyEsc);
    edit(text, EditFileName, 12, EditListMode);
    EXPECT_FALSE(secondaryListOpen());
    EXPECT_EQ(recordStore().count, 4);
}

struct Dial {
    static inline int calls = 0;
};

TEST_F(ListModeTest, DialPromptStepsThroughTheNumbers) {
    Dial::calls = 0;
    context.nextDialNumber = [](int position) {
        ++Dial::calls;
        // The number is handed over through errorText, not as a return value. Numbering the calls
        // shows how many were made: "555-1" means one step, so the plain PgDn before it did not
        // ask for a number.
        process().errorText = position >= 0 ? "555-" + std::to_string(Dial::calls) : "";
    };
    tp.pushText("ad");
    key(KeyPgDn);
    key(0xA100, ShiftAlt); // Alt+PgDn: keyModified, a number step
    key(KeyEnter);
    std::string text;
    EXPECT_EQ(edit(text, EditCardField, 24, EditListMode | EditDialPrompt), 1);
    EXPECT_EQ(text, "555-1");

    // With no card previewed there is no number: the bell.
    tp.beeps = 0;
    // This edit starts with an empty field and no search, so there is no card to take a number
    // from. The single Esc then leaves at once.
    key(0xA100, ShiftAlt);
    key(KeyEsc);
    EXPECT_EQ(edit(text, EditCardField, 24, EditListMode | EditDialPrompt), EditCancelled);
    EXPECT_EQ(tp.beeps, 1);
}

TEST_F(ListModeTest, AmpersandLooksForDialMarkedCards) {
    context.nextDialCard = [](int, int, int) { return 2; };
    context.searchList = [](const char* text, int start, int) {
        // The answer depends on start: 2 up to position 2, and 3 beyond it. The result 4 (position
        // 3 plus 1) therefore shows that a search went on past the card at position 2. The text
        // stays a single '&'.
        return text[0] == '&' ? (start <= 2 ? 2 : 3) : -1;
    };
    tp.beeps = 0;
    tp.pushText("&x&");
    key(KeyEnter);
    std::string text;
    EXPECT_EQ(edit(text, EditCardField, 24, EditListMode | EditDialPrompt | EditPreview), 4);
    EXPECT_EQ(text, "&");
    EXPECT_EQ(tp.beeps, 1); // the x
}

TEST_F(LineEditorTest, ListKeysOnAnEmptyListRing) {
    tp.beeps = 0;
    // This fixture adds no cards. Down and PgDn ring once each and leave the field empty, so one
    // Esc is enough to cancel.
    key(KeyDown);
    key(KeyPgDn);
    key(KeyEsc);
    std::string text;
    EXPECT_EQ(edit(text, EditCardField, 24, EditListMode), EditCancelled);
    EXPECT_EQ(tp.beeps, 2);
}

TEST_F(LineEditorTest, SmallHelpers) {
    EXPECT_EQ(nameWithExtension(0, "A"), "A.VOK");
    EXPECT_EQ(nameWithExtension(3, "A"), "A.CSV");
    EXPECT_EQ(nameWithExtension(1, "A"), "A.*");
    // The name is also left in errorText, where the next call overwrites it.
    EXPECT_EQ(process().errorText, "A.*");
    std::string t = "ab  ";
    EXPECT_EQ(trimTrailingBlanks(t), "ab");
    t = "   ";
    EXPECT_EQ(trimTrailingBlanks(t), "");
    // A char array uses the C string form of the function. The blank between x and y must stay;
    // just those at the end go.
    char c[] = "x y  ";
    EXPECT_STREQ(trimTrailingBlanks(c), "x y");
    t = "one\ntwo";
    EXPECT_EQ(cutAtLineBreak(t), "one");
}

TEST_F(LineEditorTest, ExtensionShownBehindTheField) {
    key(KeyEsc);
    std::string text;
    edit(text, EditFileName, 8, EditShowExtension);
    // The field is drawn before the first key is read, so it can be checked after a cancelled
    // edit. The 14 cells are a blank, the brackets round 8 places and the first three characters
    // of the extension.
    EXPECT_EQ(tp.rowText(8).substr(1, 14), " [        ].VO");
}

} // namespace
} // namespace vok::test
