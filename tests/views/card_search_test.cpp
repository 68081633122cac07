// The card-field character rule and the list searches.
#include "views_fixture.h"

#include <cstring>

namespace vok::test {
namespace {

// Fills the store through the ViewTest helpers, then calls the field filter and the two searches
// directly, with no browser running. The searches take their mode from the shared keyboard state
// as well as from their arguments, so a test sets the shift fields it depends on before it calls.
// Results are card indexes counted from 0, with -1 for no match.
class CardSearchTest : public ViewTest {};

TEST_F(CardSearchTest, FieldRuleFoldsAndFilters) {
    struct Case {
        int ch, position, field, want;
    };
    // clang-format off
    const Case cases[] = {
        {'a',  0, Line1,   'A'},
        {0x80, 0, Line1,   'C'},   // accents fold to the plain letter
        {0x9A, 0, 1,       'U'},
        {0xE1, 0, Line2,   'B'},
        {'-',  0, Line1,   0  },
        {'#',  3, Line4,   '#'},
        {' ',  0, 1,       ' '},
        {':',  0, Line1,   0  },
        {'&',  0, Line1,   0  },
        {'g',  0, Number1, '#'},   // G dials as '#'
        {'m',  0, Number2, 'M'},
        {'A',  0, Number3, 0  },
        {'7',  0, Number1, '7'},
        {',',  0, Number1, ','},
        {':',  0, Label1,  ':'},
        {'&',  0, Label2,  '&'},   // no '&' in the label yet
        {'x',  0, Label3,  'X'},
    };
    // clang-format on
    resetFieldBuffers();
    // A result of 0 means the character is refused; any other result is the character to store,
    // which may differ from the one typed. The field decides too: ':' is refused in Line1 but
    // taken in Label1.
    for (const Case& c : cases)
        EXPECT_EQ(filterFieldChar(c.ch, c.position, c.field), c.want)
            << "char " << c.ch << " field " << c.field;
}

TEST_F(CardSearchTest, LabelTakesOneDialMark) {
    resetFieldBuffers();
    // Copies three characters and no terminator, so what follows the mark is whatever
    // resetFieldBuffers left there.
    std::memcpy(fieldBuffer(Label1), "AB&", 3);
    // The mark stands at position 2, so one at position 0 would be a second. Typing over position
    // 2 only replaces it, and Label2 has a mark of its own to give.
    EXPECT_EQ(filterFieldChar('&', 0, Label1), 0);
    EXPECT_EQ(filterFieldChar('&', 2, Label1), '&'); // where it is now
    EXPECT_EQ(filterFieldChar('&', 0, Label2), '&');
}

TEST_F(CardSearchTest, SearchesByInitialPrefixContentsAndNumber) {
    addCard("ADAMS", "0171 111", "HOME");
    addCard("ALLEN", "0208 222");
    addCard("BAKER", "0171 333", "W&");
    addCard("BROWN JOHN", "", "OFFICE&"); // a dial mark without a number
    KeyboardState& kb = keyboard();
    struct Case {
        const char* text;
        int start, direction, shift, modified, want;
    };
    // clang-format off
    const Case cases[] = {
        {"A",     0, 1,                 0, 0,  0},
        {"A",     1, 1,                 0, 0,  1},
        {"A",     2, SearchIncremental, 0, 0,  0},   // initials wrap round
        {"B",     3, -1,                0, 0,  3},
        {"B",     1, -1,                0, 0,  3},   // backwards wraps to the end
        {"AL",    0, SearchIncremental, 0, 0,  1},
        {"ALX",   1, SearchIncremental, 0, 0, -1},
        {"AL",    2, SearchIncremental, 0, 0, -1},   // an incremental prefix does not wrap
        {"KER",   0, 1,                 0, 0,  2},   // a prefix falls back to the contents
        {"KER",   0, SearchIncremental, 0, 0, -1},
        {"JOHN",  0, SearchIncremental, 1, 0,  3},   // Shift: anywhere in the text
        {"0171",  1, SearchIncremental, 0, 1,  2},   // telephone numbers
        {"0171",  3, SearchIncremental, 0, 1,  0},
        {"0999",  0, SearchIncremental, 0, 1, -1},
        {"&",     0, 1,                 0, 0,  2},   // dial-marked: a number beside the mark
        {"",      0, 1,                 0, 0, -1},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Both fields are set for every case, so no mode is carried over from the case before.
        // With keyModified set, 0171 from card 3 passes BROWN, who has no number, and wraps to
        // ADAMS at 0.
        kb.keyShift = c.shift;
        kb.keyModified = c.modified;
        EXPECT_EQ(searchCards(c.text, c.start, c.direction), c.want)
            << c.text << " from " << c.start << " dir " << c.direction;
    }
}

TEST_F(CardSearchTest, DeletionMarkedCardsAreNotDialled) {
    int p = addCard("BAKER", "0171 333", "W&");
    // Passing true sets the deletion mark. The same card without it is the hit for "&" in the test
    // above.
    toggleSelect(p, true);
    EXPECT_EQ(searchCards("&", 0, 1), -1);
}

TEST_F(CardSearchTest, TabFindsTheMarkClassOfTheVariant) {
    addCard("ADAMS");
    addCard("ALLEN");
    addCard("BAKER");
    toggleSelect(1, false);
    toggleP(2);
    toggleSelect(0, true);
    KeyboardState& kb = keyboard();
    kb.keyShift = kb.keyModified = 0;
    // keyVariant picks the mark that Tab looks for: 0 selected (card 1), 2 the P mark (card 2), 1
    // deletion. The last search starts at 1 and must wrap to reach card 0.
    kb.keyVariant = 0;
    EXPECT_EQ(searchCards("\t", 0, SearchIncremental), 1);
    kb.keyVariant = 2;
    EXPECT_EQ(searchCards("\t", 0, SearchIncremental), 2);
    kb.keyVariant = 1;
    EXPECT_EQ(searchCards("\t", 1, SearchIncremental), 0);
}

TEST_F(CardSearchTest, FindCardMatchesTheFirstLine) {
    addCard("ADAMS");
    addCard("MILLER", "", "", "ADAMS ROAD");
    KeyboardState& kb = keyboard();
    kb.keyShift = 0;
    EXPECT_EQ(findCard("M"), 1);
    EXPECT_EQ(findCard("MILLER"), 1);
    // The search text is longer than the line, so a line that is a prefix of the text is no match.
    EXPECT_EQ(findCard("MILLERS"), -1);
    EXPECT_EQ(findCard("ROAD"), -1);
    kb.keyShift = 1;
    EXPECT_EQ(findCard("ROAD"), 1);
    // Shift is still set here, so empty text is refused even when the search looks at the whole
    // card.
    EXPECT_EQ(findCard(""), -1);
}

TEST_F(CardSearchTest, EmptyStoreFindsNothing) {
    // With keyModified cleared, "A" is searched as text and not as a telephone number.
    keyboard().keyModified = 0;
    EXPECT_EQ(searchCards("A", 0, SearchIncremental), -1);
    EXPECT_EQ(searchCards("&", 0, 1), -1);
    EXPECT_EQ(findCard("A"), -1);
}

} // namespace
} // namespace vok::test
