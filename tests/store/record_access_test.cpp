// Sorting, splitting and joining fields, replacing and deleting cards,
// adding without duplicates, and the mark operations.
#include "store_fixture.h"

namespace vok::test {
namespace {

// Puts a text with its zero byte into the store's working text, which addCardUnique reads for
// CardSource::WorkingText. The length must stay below CardTextBytes so that the zero byte still
// fits. A failed ASSERT_LT leaves this helper without copying, but the calling test goes on.
void setCardText(const std::string& text) {
    ASSERT_LT(text.size(), CardTextBytes);
    std::memcpy(recordStore().cardText.data(), text.c_str(), text.size() + 1);
}

// Reads up to the zero byte, so a comparison with padded() checks the blanks up to the field's
// full width as well as the text.
std::string buffer(int field) {
    return std::string(fieldBuffer(field));
}

// The text must not be longer than the field: the subtraction is unsigned and would wrap to a huge
// count.
std::string padded(const std::string& text, int field) {
    return text + std::string(fieldWidth(field) - text.size(), ' ');
}

// ---------------------------------------------------------------------------
// Sorted insertion.

TEST_F(StoreTest, ACardGoesBehindEqualKeysAndInFrontOfGreaterOnes) {
    load({cardFields({"ADAMS", "1"}), cardFields({"MILLER", "1"}), cardFields({"ZETA", "1"})});
    // The search passes ADAMS at 0 and the equal key MILLER at 1, then stops at ZETA, the first
    // greater key, so the new card lands at 2. The second line does not influence this.
    EXPECT_EQ(insertSorted(cardFields({"MILLER", "2"}).c_str(), 4, 0, 0), 2);
    EXPECT_EQ(listTexts(),
              (std::vector<std::string>{cardFields({"ADAMS", "1"}), cardFields({"MILLER", "1"}),
                                        cardFields({"MILLER", "2"}), cardFields({"ZETA", "1"})}));
    expectWellFormed();
}

// Byte order puts 'Z' (0x5A) before 'a' (0x61) and 0x8E behind both. Compared as signed
// characters, 0x8E would be negative and come first.
TEST_F(StoreTest, SortingComparesUnsignedBytesOfTheFirst18Characters) {
    insertSorted(cardOf("adams").c_str(), 1, 0, 0);
    insertSorted(cardOf("ZETA").c_str(), 2, 0, 0);
    insertSorted(cardOf("\x8E"
                        "LAND")
                     .c_str(),
                 3, 0, 0); // code page 437 letters sort last
    insertSorted(cardOf("MILLER").c_str(), 4, 0, 0);
    insertSorted(cardOf("MILL").c_str(), 5, 0, 0); // a shorter key first
    EXPECT_EQ(firstLines(), (std::vector<std::string>{"MILL", "MILLER", "ZETA", "adams",
                                                      "\x8E"
                                                      "LAND"}));

    // Beyond 18 characters names tie and keep their order of insertion.
    resetStore();
    // The letters A to R make up the 18 compared characters, so the endings ZZ, AA and MM cannot
    // change the order.
    insertSorted(cardOf("ABCDEFGHIJKLMNOPQRZZ").c_str(), 1, 0, 0);
    insertSorted(cardOf("ABCDEFGHIJKLMNOPQRAA").c_str(), 2, 0, 0);
    insertSorted(cardOf("ABCDEFGHIJKLMNOPQRMM").c_str(), 3, 0, 0);
    EXPECT_EQ(firstLines(),
              (std::vector<std::string>{"ABCDEFGHIJKLMNOPQRZZ", "ABCDEFGHIJKLMNOPQRAA",
                                        "ABCDEFGHIJKLMNOPQRMM"}));
    // Later fields never take part.
    EXPECT_EQ(insertSorted(cardFields({"ABCDEFGHIJKLMNOPQR", "AAA"}).c_str(), 4, 0, 0), 3);
}

TEST_F(StoreTest, ATextWithoutLineFeedSortsBy31Characters) {
    openSecondaryList();
    const std::string base(31, 'N');
    // Both texts have 32 characters and differ in the last one, which lies behind the 31 compared
    // ones. They tie, so Z stays in front of A because it was inserted first.
    insertSorted((base + "Z").c_str(), 0, 0, 0);
    insertSorted((base + "A").c_str(), 0, 0, 0);
    insertSorted("C:\\LETTERS\\", 0, 0, 0);
    insertSorted("C:\\DATA\\", 0, 0, 0);
    insertSorted("C:\\", 0, 0, 0);
    EXPECT_EQ(listTexts(), (std::vector<std::string>{"C:\\", "C:\\DATA\\", "C:\\LETTERS\\",
                                                     base + "Z", base + "A"}));
}

TEST_F(StoreTest, TheStartPositionLimitsTheSearch) {
    openSecondaryList();
    // Choices are appended from a start behind every entry.
    const char* const choices[] = {"COM2", "COM3", "COM1"};
    // The start 99 lies behind lists of 0, 1 and 2 entries. It is cut back to the end, so the
    // returned positions are 0, 1 and 2 and the choices keep the order in which they were given.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(insertSorted(choices[i], 0, 0, 99), i);
    EXPECT_EQ(listTexts(), (std::vector<std::string>{"COM2", "COM3", "COM1"}));
    // COM0 is smaller than every entry, but the search begins at position 2. COM1 there is already
    // greater, so COM0 goes in front of it and not to the top.
    EXPECT_EQ(insertSorted("COM0", 0, 0, 2), 2);
    EXPECT_EQ(insertSorted("AAA", 0, 0, -5), 0); // a negative start counts as 0
    EXPECT_EQ(insertSorted("", 0, 0, 0), -1);    // an empty text would end the list
    // Three choices, COM0 and AAA; the refused empty text added nothing.
    EXPECT_EQ(s().count, 5);
}

TEST_F(StoreTest, InsertingATextThatLiesInTheStoreItself) {
    load({cardOf("BAKER"), cardOf("ADAMS")});
    // The source text is the ADAMS record in the area, and inserting at position 0 moves that
    // record up. The new card must still get the text as it was before the move. It lands at 0
    // because BAKER, the first card, is already greater; the search does not look on to the ADAMS
    // behind it.
    EXPECT_EQ(insertSorted(textOf(recordAt(1)), 3, 0, 0), 0);
    EXPECT_EQ(firstLines(), (std::vector<std::string>{"ADAMS", "BAKER", "ADAMS"}));
    expectWellFormed();
}

// ---------------------------------------------------------------------------
// Fields.

TEST_F(StoreTest, JoiningDropsLeadingBlanksAndTrailingSpaces) {
    resetFieldBuffers();
    std::memcpy(fieldBuffer(Line1), "  SMITH   ", 10);
    char joined[CardTextBytes];
    // Eleven fields are joined by ten line feeds, and empty fields keep their separators. A
    // field's meaning depends on its place in this sequence, so none may be dropped.
    EXPECT_EQ(std::string(joinFields(joined)), "SMITH" + std::string(10, '\n'));
    EXPECT_EQ(std::string(joined).substr(0, 7), "SMITH\n\n"); // the blank Line2 is empty

    // The tab and blank in front and the space at the end go, while the tab between MAIN and ROAD
    // is part of the content and stays.
    std::memcpy(fieldBuffer(Line2), "\t 1 MAIN\tROAD ", 14);
    std::memcpy(fieldBuffer(Number1), "01 23", 5);
    std::memcpy(fieldBuffer(Label3), "HOME", 4);
    joinFields(joined);
    EXPECT_EQ(std::string(joined),
              cardFields({"SMITH", "1 MAIN\tROAD", "", "", "", "01 23", "", "", "", "", "HOME"}));
}

TEST_F(StoreTest, JoiningNeverReadsBeyondABuffersWidth) {
    resetFieldBuffers();
    // A preview may leave a line break where a buffer's zero byte was.
    std::memset(fieldBuffer(Line1), 'A', 24);
    // Overwrites the zero byte behind the 24 characters of Line1. Joining therefore has to stop at
    // the field's width; looking for a zero byte would run on into whatever follows the buffer.
    fieldBuffer(Line1)[24] = '\n';
    char joined[CardTextBytes];
    joinFields(joined);
    EXPECT_EQ(std::string(joined), cardOf(std::string(24, 'A')));
}

TEST_F(StoreTest, SplittingFillsThePaddedBuffersAndRemembersTheCard) {
    const std::string text =
        cardFields({"SMITH A", "1 MAIN ROAD", "ANYTOWN", "", "", "01 23 45 67", "HOME"});
    load({cardOf("ADAMS"), text}, {0, MarkFileSelected});
    // Besides filling the field buffers, the split copies the card's text, number, mark, place and
    // position into the store. The number is 2 because load() numbers the cards from 1 in list
    // order.
    splitCard(1);
    EXPECT_EQ(buffer(Line1), padded("SMITH A", Line1));
    EXPECT_EQ(buffer(Line3), padded("ANYTOWN", Line3));
    EXPECT_EQ(buffer(Line4), padded("", Line4));
    EXPECT_EQ(buffer(Number1), padded("01 23 45 67", Number1));
    EXPECT_EQ(buffer(Label1), padded("HOME", Label1));
    EXPECT_EQ(buffer(Label3), padded("", Label3));
    // The split writes the same cardText that addCardUnique uses as its working text, so a text
    // prepared there does not survive a split of another card.
    EXPECT_EQ(std::string(s().cardText.data()), text);
    EXPECT_EQ(s().cardNumber, 2);
    EXPECT_EQ(s().cardMark, MarkFileSelected);
    EXPECT_EQ(s().splitPlace, recordAt(1));
    EXPECT_EQ(s().splitPosition, 1);

    char joined[CardTextBytes];
    // Joining the buffers of an unchanged card gives back the same text, which lets a split
    // followed by replaceText leave the other fields as they were.
    EXPECT_EQ(std::string(joinFields(joined)), text);
}

TEST_F(StoreTest, SplittingIsCachedByPosition) {
    load({cardOf("ADAMS"), cardOf("BAKER")});
    splitCard(0);
    fieldBuffer(Line1)[0] = 'X'; // the editor's change in place
    // Position 0 is already split, so this call leaves the buffers alone. Splitting afresh would
    // throw away the edit made in place.
    splitCard(0);
    EXPECT_EQ(buffer(Line1)[0], 'X');
    // AARON takes over position 0, so a cache that is keyed by position alone would go on showing
    // ADAMS.
    insertSorted(cardOf("AARON").c_str(), 3, 0, 0); // any insertion forgets the split
    EXPECT_EQ(s().splitPosition, SplitNone);
    splitCard(0);
    EXPECT_EQ(buffer(Line1), padded("AARON", Line1));
}

// The handler is a plain function and has no object to write to, so its arguments are kept in
// these variables. They hold the last call's values; a test that looks at gErrorCalls sets it to 0
// first.
int gErrorField;
int gErrorLength;
long gErrorTextPos;
long gErrorCardPlace;
long gErrorBufferPlace;
int gErrorWidth;
int gErrorCalls;

void recordFormatError(int field, int length, long textPos, long cardPlace, long bufferPlace,
                       int width) {
    gErrorField = field;
    gErrorLength = length;
    gErrorTextPos = textPos;
    gErrorCardPlace = cardPlace;
    gErrorBufferPlace = bufferPlace;
    gErrorWidth = width;
    ++gErrorCalls;
}

TEST_F(StoreTest, AFieldLongerThanItsBufferIsReportedAndLeftBlank) {
    const std::string text =
        cardFields({"JONES", "", "", "", "", "555", "ELEVENCHARS", "777", "WORK"});
    load({cardOf("ADAMS"), text});
    setFieldFormatErrorHandler(recordFormatError);
    gErrorCalls = 0;
    // ELEVENCHARS has 11 characters and the Label1 buffer takes 10. The field is reported and left
    // blank, not cut to 10, and splitting goes on with the next field.
    splitCard(1);
    ASSERT_EQ(gErrorCalls, 1);
    EXPECT_EQ(gErrorField, Label1);
    EXPECT_EQ(gErrorLength, 11);
    // The position counts from the start of the card's text: JONES and five line feeds take 10
    // bytes, 555 and its line feed 4 more, so the label starts at 14.
    EXPECT_EQ(gErrorTextPos, static_cast<long>(text.find("ELEVEN")));
    EXPECT_EQ(gErrorCardPlace, static_cast<long>(recordAt(1)));
    EXPECT_EQ(gErrorBufferPlace, kFieldSlots[Label1].offset);
    EXPECT_EQ(gErrorWidth, 10);
    EXPECT_EQ(buffer(Label1), padded("", Label1));
    // The rest of the card is split.
    EXPECT_EQ(buffer(Number1), padded("555", Number1));
    EXPECT_EQ(buffer(Number2), padded("777", Number2));
    EXPECT_EQ(buffer(Label2), padded("WORK", Label2));
}

TEST_F(StoreTest, SplittingOutsideTheListFillsTheBuffersFromTheTemplate) {
    load({cardOf("ADAMS")});
    // The starting template: ten line feeds and one space.
    EXPECT_EQ(std::string(s().cardTemplate.data()), std::string(10, '\n') + " ");
    // Position 1 equals the count, so it is already outside the list and the template is split
    // instead. The template's single space ends up as an ordinary blank field.
    splitCard(1);
    for (int i = 0; i < CardFieldCount; ++i)
        EXPECT_EQ(buffer(i), padded("", i));
    // No record belongs to the buffers now, and PlaceNone tells this apart from a card at place 0.
    EXPECT_EQ(s().splitPlace, PlaceNone);

    const std::string custom = cardFields({"", "", "", "", "", "", "HOME", "", "WORK", "", "FAX"});
    std::memcpy(s().cardTemplate.data(), custom.c_str(), custom.size() + 1);
    // A negative position, one just behind the list and one far behind it are handled alike.
    for (int position : {-1, 5, 9999}) {
        splitCard(position);
        EXPECT_EQ(buffer(Label1), padded("HOME", Label1)) << position;
        EXPECT_EQ(buffer(Label3), padded("FAX", Label3)) << position;
        EXPECT_EQ(buffer(Line1), padded("", Line1)) << position;
    }
}

TEST_F(StoreTest, ACardWithFewerFieldsLeavesTheRestBlank) {
    load({"SHORT\nCARD"});
    setFieldFormatErrorHandler(recordFormatError);
    gErrorCalls = 0;
    splitCard(0);
    // Running out of text before the eleventh field is no format error. The remaining buffers are
    // blanked, so nothing of an earlier card stays in them.
    EXPECT_EQ(gErrorCalls, 0);
    EXPECT_EQ(buffer(Line2), padded("CARD", Line2));
    EXPECT_EQ(buffer(Line3), padded("", Line3));
}

// ---------------------------------------------------------------------------
// Replacing and deleting.

TEST_F(StoreTest, ReplacingKeepsPlaceMarkAndNumber) {
    load({cardOf("ADAMS"), cardOf("BAKER"), cardOf("CARTER")}, {0, MarkFileDeletion, 0});
    // The split has to come first: replaceText joins whatever the field buffers hold, so the
    // untouched fields must already be those of this card.
    splitCard(1);
    std::memcpy(fieldBuffer(Line2), "NEW STREET 12", 13);
    ASSERT_TRUE(replaceText(1));
    EXPECT_EQ(textOf(recordAt(1)), cardFields({"BAKER", "NEW STREET 12"}));
    // load() gave the deletion-marked card the number -2. Replacing the text must carry over the
    // sign as well, because the deletion state is read from it.
    EXPECT_EQ(numberOf(recordAt(1)), -2);
    EXPECT_EQ(markOf(recordAt(1)), MarkFileDeletion);
    // The text of BAKER grew by 13 bytes, so CARTER had to move up by as much with its mark and
    // number.
    EXPECT_EQ(textOf(recordAt(2)), cardOf("CARTER"));
    EXPECT_EQ(numberOf(recordAt(2)), 3);
    expectWellFormed();

    // Not re-sorted: the caller deletes and inserts when the key changes.
    std::memcpy(fieldBuffer(Line1), "ZZ   ", 5);
    // The three spaces behind ZZ overwrite the rest of BAKER; without them the name would read
    // ZZKER. The card stays at position 1 although ZZ sorts behind CARTER.
    ASSERT_TRUE(replaceText(1));
    EXPECT_EQ(firstLines(), (std::vector<std::string>{"ADAMS", "ZZ", "CARTER"}));
    EXPECT_FALSE(replaceText(3));
    EXPECT_FALSE(replaceText(-1));
}

TEST_F(StoreTest, ReplacingWithAnEmptyTextIsRefused) {
    // A secondary list has a single field, so blank buffers join to an empty text, and an empty
    // text would read as the end of the list. In the main list a blank card still has its ten line
    // feeds.
    openSecondaryList();
    insertSorted("NAME", 0, 0, 0);
    resetFieldBuffers();
    EXPECT_FALSE(replaceText(0));
    EXPECT_EQ(listTexts(), (std::vector<std::string>{"NAME"}));
}

TEST_F(StoreTest, DeletingOutsideTheListChangesOnlyTheCaches) {
    load({cardOf("ADAMS"), cardOf("BAKER")});
    rebuildIndex();
    splitCard(0);
    std::vector<std::uint8_t> before(area(), area() + areaSize());
    // Nothing is deleted, and the return value is the place of the end marker. The split and the
    // index are forgotten all the same.
    EXPECT_EQ(deleteAt(2), bytesInUse());
    EXPECT_EQ(deleteAt(-1), bytesInUse());
    EXPECT_EQ(std::vector<std::uint8_t>(area(), area() + areaSize()), before);
    EXPECT_EQ(s().count, 2);
    EXPECT_EQ(s().splitPosition, SplitNone);
    EXPECT_EQ(s().indexState, IndexStale);

    std::uint32_t second = recordAt(1);
    // The return value is the place where the deleted card began. BAKER has moved down to it, so
    // the same place now holds the next card.
    EXPECT_EQ(deleteAt(0), 0u);
    EXPECT_NE(second, 0u);
    EXPECT_EQ(firstLines(), (std::vector<std::string>{"BAKER"}));
    EXPECT_TRUE(numberInUse(1)); // the deleted card's number stays taken
    expectWellFormed();
}

// ---------------------------------------------------------------------------
// Adding without duplicates.

TEST_F(StoreTest, AddingSkipsAnEqualTextUnlessItIsDeletionMarked) {
    load({cardOf("ADAMS"), cardOf("BAKER"), cardOf("CARTER")}, {0, MarkFileDeletion, 0});
    // Set by hand so that the next number given out is 4, which makes it visible whether a refused
    // card uses up a number.
    s().numberCursor = 3;
    setCardText(cardOf("ADAMS"));
    EXPECT_EQ(addCardUnique(CardSource::WorkingText, 0), 0);
    EXPECT_EQ(s().count, 3);
    EXPECT_EQ(s().changeCount, 0);
    EXPECT_EQ(s().numberCursor, 3);

    // The deletion-marked BAKER does not count from the working text...
    setCardText(cardOf("BAKER"));
    // The search for a duplicate passes over the deletion-marked BAKER at 1. The new card has the
    // same key and goes behind it to position 2, with number 4.
    EXPECT_EQ(addCardUnique(CardSource::WorkingText, MarkFileSelected), 1);
    EXPECT_EQ(s().count, 4);
    EXPECT_EQ(s().changeCount, 1);
    EXPECT_EQ(s().lastAddedPosition, 2);
    EXPECT_EQ(numberOf(recordAt(2)), 4);
    EXPECT_EQ(markOf(recordAt(2)), MarkFileSelected);
    // An added card leaves the store in walking mode, where lookups follow the records and do not
    // build the position index. countMarks() ends this mode.
    EXPECT_EQ(s().indexState, IndexWalking);

    // ...but the second, plain BAKER does.
    EXPECT_EQ(addCardUnique(CardSource::WorkingText, 0), 0);

    // From the link buffer a deletion-marked duplicate is skipped too.
    resetStore();
    load({cardOf("BAKER")}, {MarkFileDeletion});
    // The line up to the first line feed is skipped before the comparison, so 00017 does not make
    // the text different. For this source a deletion-marked card counts as a duplicate.
    EXPECT_EQ(addCardUnique(CardSource::LinkBuffer, 0, ("00017\n" + cardOf("BAKER")).c_str()), 0);
    EXPECT_EQ(s().count, 1);
}

TEST_F(StoreTest, AddingFromTheLinkBufferTakesTheTextBehindTheNumberLine) {
    load({cardOf("ADAMS"), cardOf("CARTER")});
    s().numberCursor = 2;
    EXPECT_EQ(addCardUnique(CardSource::LinkBuffer, 0, ("00017\n" + cardOf("BAKER")).c_str()), 1);
    EXPECT_EQ(firstLines(), (std::vector<std::string>{"ADAMS", "BAKER", "CARTER"}));
    EXPECT_EQ(s().lastAddedPosition, 1);
    EXPECT_EQ(numberAt(1), 3); // a new number, not the organiser's

    // A text without a line feed, one with nothing behind the line feed and a null pointer all add
    // no card and return 0.
    EXPECT_EQ(addCardUnique(CardSource::LinkBuffer, 0, "no line feed"), 0);
    EXPECT_EQ(addCardUnique(CardSource::LinkBuffer, 0, "00001\n"), 0);
    EXPECT_EQ(addCardUnique(CardSource::LinkBuffer, 0, nullptr), 0);
    EXPECT_EQ(s().count, 3);
    expectWellFormed();
}

TEST_F(StoreTest, ACardAddedDeletionMarkedGetsANegativeNumber) {
    setCardText(cardOf("GONE"));
    EXPECT_EQ(addCardUnique(CardSource::WorkingText, MarkFileDeletion), 1);
    // The number 1 was given out and stored negated. The state needs both parts: a negative number
    // with empty low mark bits still reads as StateNone.
    EXPECT_EQ(numberOf(recordAt(0)), -1);
    EXPECT_EQ(cardState(recordAt(0)), StateDeletion);
}

// ---------------------------------------------------------------------------
// Card states and marks.

struct StateCase {
    std::uint8_t mark;
    int number;
    int state;
};

// The low three bits decide: 1 and 2 are selected, 4 and 5 are P, and with a negative number these
// four become deletion. The values 0, 3, 6 and 7 give no state whatever the sign. 0x39 ends in the
// bits 001 and so reads as selected.
TEST_F(StoreTest, TheStateComesFromTheLowMarkBitsAndTheSign) {
    // clang-format off
    const StateCase cases[] = {
        {0x00,  5, StateNone},      {0x00, -5, StateNone},
        {0x01,  5, StateSelected},  {0x02,  5, StateSelected},
        {0x01, -5, StateDeletion},  {0x02, -5, StateDeletion},
        {0x04,  5, StateP},         {0x05,  5, StateP},
        {0x04, -5, StateDeletion},  {0x05, -5, StateDeletion},
        {0x03,  5, StateNone},      {0x06, -5, StateNone},    {0x07, 5, StateNone},
        {0x39,  5, StateSelected},  // higher bits do not count
    };
    // clang-format on
    for (const StateCase& c : cases) {
        resetStore();
        load({cardOf("X")});
        setNumberOf(recordAt(0), static_cast<std::int16_t>(c.number));
        clearMarkBits(recordAt(0), 0xFF);
        setMarkBits(recordAt(0), c.mark);
        EXPECT_EQ(cardState(recordAt(0)), c.state) << int(c.mark) << " " << c.number;
    }
    // The end marker's place holds no card, so there is no state to report.
    EXPECT_EQ(cardState(bytesInUse()), StateNone);
}

struct ToggleCase {
    std::uint8_t mark;
    bool deletionMode;
    int stateAfter;
    std::uint8_t markAfter;
};

// The expected mark bytes follow from the low bits. 0x02 alone reads as selected, or as deletion
// once the number is negative. 0x16 ends in 6 and 0x0B in 3, which both read as no state while the
// other bits stay in the byte for toggling back.
TEST_F(StoreTest, ToggleSelectFollowsTheStateTable) {
    // clang-format off
    // loaded mark        deletion  state after     mark after
    const ToggleCase cases[] = {
        {MarkFileNone,      false,    StateSelected,  0x02},
        {MarkFileNone,      true,     StateDeletion,  0x02},
        {MarkFileSelected,  false,    StateNone,      0x03},
        {MarkFileSelected,  true,     StateDeletion,  0x01},
        {MarkFileP,         false,    StateNone,      0x16},
        {MarkFileP,         true,     StateDeletion,  0x14},  // P bits kept
        {MarkFileDeletion,  false,    StateNone,      0x0B},
        {MarkFileDeletion,  true,     StateNone,      0x0B},
    };
    // clang-format on
    for (const ToggleCase& c : cases) {
        resetStore();
        load({cardOf("X")}, {c.mark});
        // Kept because toggling may change the sign of the number, which is part of the state that
        // a second toggle has to give back.
        const std::int16_t number = numberOf(recordAt(0));
        toggleSelect(0, c.deletionMode);
        EXPECT_EQ(cardState(recordAt(0)), c.stateAfter) << int(c.mark) << " " << c.deletionMode;
        EXPECT_EQ(markOf(recordAt(0)), c.markAfter) << int(c.mark) << " " << c.deletionMode;
        // Selecting twice gives back the stored state, bytes and all.
        if (c.deletionMode || c.mark == MarkFileDeletion)
            continue;
        toggleSelect(0, false);
        EXPECT_EQ(markOf(recordAt(0)), c.mark) << int(c.mark);
        EXPECT_EQ(numberOf(recordAt(0)), number) << int(c.mark);
    }
    // Deletion-marking a plain card twice unmarks it again.
    resetStore();
    load({cardOf("X")});
    toggleSelect(0, true);
    // The second call removes the mark and makes the number positive again; a sign left behind
    // would turn the next selection into a deletion.
    toggleSelect(0, true);
    EXPECT_EQ(markOf(recordAt(0)), 0);
    EXPECT_EQ(numberOf(recordAt(0)), 1);
}

int gMarksChangedCalls = 0;
void countMarksChanged() {
    ++gMarksChangedCalls;
}

TEST_F(StoreTest, MarkOperationsReportTheChangeAndIgnorePositionsOutsideTheList) {
    load({cardOf("A")});
    setMarksChangedHandler(countMarksChanged);
    gMarksChangedCalls = 0;
    std::vector<std::uint8_t> before(area(), area() + areaSize());
    // With one card in the list, position 1 is the first one outside. Such calls must neither
    // touch a byte nor call the handler.
    toggleSelect(1, false);
    toggleSelect(-1, true);
    toggleP(1);
    EXPECT_EQ(std::vector<std::uint8_t>(area(), area() + areaSize()), before);
    EXPECT_EQ(gMarksChangedCalls, 0);
    toggleSelect(0, false);
    toggleP(0);
    revertMarks();
    clearMarks(ClearAllMarks);
    // One report for each of the four calls above, clearMarks included.
    EXPECT_EQ(gMarksChangedCalls, 4);
}

TEST_F(StoreTest, TogglePBackAndForthKeepsTheChangeCount) {
    load({cardOf("STAR"), cardOf("PLAIN"), cardOf("PICKED")},
         {MarkFileP, MarkFileNone, MarkFileSelected});
    // A starting value above 0, so that a step down as well as a step up can be seen.
    s().changeCount = 5;

    toggleP(0); // stored "*": out of P and back
    EXPECT_EQ(cardState(recordAt(0)), StateNone);
    EXPECT_EQ(s().changeCount, 5);
    toggleP(0);
    EXPECT_EQ(cardState(recordAt(0)), StateP);
    EXPECT_EQ(markOf(recordAt(0)), MarkFileP);
    EXPECT_EQ(s().changeCount, 5);

    toggleP(1); // a plain card counts as a change while in P
    EXPECT_EQ(cardState(recordAt(1)), StateP);
    EXPECT_EQ(s().changeCount, 6);
    toggleP(1);
    EXPECT_EQ(cardState(recordAt(1)), StateNone);
    EXPECT_EQ(s().changeCount, 5);

    // A round trip through P is not neutral for a stored selection: the card ends up switched off,
    // with both selection bits set. The low bits are then 3, which reads as no state, and the
    // change count is back where it was.
    toggleP(2); // a stored selection becomes P, then a toggled-off selection
    EXPECT_EQ(cardState(recordAt(2)), StateP);
    toggleP(2);
    EXPECT_EQ(markOf(recordAt(2)), MarkStoredSelected | MarkToggled);
    EXPECT_EQ(cardState(recordAt(2)), StateNone);
    EXPECT_EQ(s().changeCount, 5);

    // A deletion-marked card comes out positive and in P.
    resetStore();
    load({cardOf("D")}, {MarkFileDeletion});
    toggleP(0);
    EXPECT_EQ(numberOf(recordAt(0)), 1);
    EXPECT_EQ(cardState(recordAt(0)), StateP);
}

TEST_F(StoreTest, RevertMarksRestoresTheStoredStates) {
    const std::vector<std::uint8_t> marks{MarkFileNone, MarkFileSelected, MarkFileDeletion,
                                          MarkFileP, MarkFileNone | MarkEdited};
    load({cardOf("A"), cardOf("B"), cardOf("C"), cardOf("D"), cardOf("E")}, marks);
    std::vector<std::uint8_t> before(area(), area() + areaSize());
    for (int i = 0; i < 5; ++i) {
        // Cards at even positions are toggled in deletion mode, the others in selection mode, so
        // that signs and mark bits both get disturbed.
        toggleSelect(i, i % 2 == 0);
        toggleP(i);
    }
    toggleSelect(2, true);
    revertMarks();
    // Comparing the whole area covers the number signs and the MarkEdited bit of the last card
    // along with the marks.
    EXPECT_EQ(std::vector<std::uint8_t>(area(), area() + areaSize()), before);
}

struct ClearCase {
    ClearMarksMode mode;
    // Indexed by card position. Entry 0 is not read in the loop; card 0 is checked separately and
    // must lose its selection in each mode.
    int states[4]; // after: none, selected, deletion, P cards
    std::uint8_t pMark;
};

TEST_F(StoreTest, ClearMarksModes) {
    // clang-format off
    // mode                       plain      selected   deletion       P          P card's mark after
    const ClearCase cases[] = {
        {ClearAllMarks,             {StateNone, StateNone, StateNone,     StateNone}, 0x16},
        {ClearAllMarksAndP,         {StateNone, StateNone, StateNone,     StateNone}, 0x00},
        {ClearKeepingDeletionDropP, {StateNone, StateNone, StateDeletion, StateNone}, 0x00},
        {ClearKeepingDeletionAndP,  {StateNone, StateNone, StateDeletion, StateNone}, 0x16},
    };
    // clang-format on
    for (const ClearCase& c : cases) {
        resetStore();
        load({cardOf("A"), cardOf("B"), cardOf("C"), cardOf("D")},
             {MarkFileNone, MarkFileSelected, MarkFileDeletion, MarkFileP});
        toggleSelect(0, false); // a plain card selected in this session
        clearMarks(c.mode);
        EXPECT_EQ(cardState(recordAt(0)), StateNone) << "mode " << c.mode;
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(cardState(recordAt(i)), c.states[i]) << "mode " << c.mode << " card " << i;
        // 0x16 is the mark of a P card that has been switched off and can still be toggled back,
        // while 0x00 means that the stored P is gone too.
        EXPECT_EQ(markOf(recordAt(3)), c.pMark) << "mode " << c.mode;
        if (c.states[2] == StateNone) {
            // Clearing a deletion must also make the number positive, as the sign belongs to the
            // state.
            EXPECT_GT(numberOf(recordAt(2)), 0) << "mode " << c.mode;
        }
    }
}

TEST_F(StoreTest, CountMarksCountsByStateAndEndsWalkingMode) {
    load({cardOf("A"), cardOf("B"), cardOf("C"), cardOf("D"), cardOf("E"), cardOf("F")},
         {MarkFileNone, MarkFileSelected, MarkFileDeletion, MarkFileP, MarkFileP, MarkFileNone});
    toggleSelect(0, false); // selected by toggle
    toggleSelect(4, true);  // P card deletion-marked
    setWalkingMode();
    // A and B are selected, C and E are marked for deletion and D is in P, which makes five marked
    // cards. E counts as a deletion although it still carries its P bits. F has no state.
    countMarks();
    EXPECT_EQ(s().markedCount, 5);
    EXPECT_EQ(s().markedHigh, 2);
    EXPECT_EQ(s().markedClass2, 1);
    EXPECT_EQ(s().markedClass1, 2);
    EXPECT_EQ(s().flaggedCount, 1);
    EXPECT_EQ(s().indexState, IndexStale);
}

TEST_F(StoreTest, SmallReadersOfACard) {
    load({cardOf("A"), cardOf("B"), cardOf("C")}, {MarkFileP, MarkFileNone | MarkEdited, 0});
    EXPECT_TRUE(isPOrStoredP(recordAt(0)));
    toggleP(0);
    EXPECT_TRUE(isPOrStoredP(recordAt(0))); // stored "*" though no longer in P
    EXPECT_FALSE(isPOrStoredP(recordAt(1)));
    EXPECT_TRUE(anyEdited());
    clearMarkBits(recordAt(1), MarkEdited);
    EXPECT_FALSE(anyEdited());

    setNumberOf(recordAt(2), -1234);
    EXPECT_EQ(numberAt(2), 1234);
    EXPECT_EQ(numberAt(3), 0);
    // A record is its text, a zero byte, the mark byte and a two-byte number, so it takes four
    // bytes more than its text.
    EXPECT_EQ(markPlace(recordAt(1)), recordAt(1) + cardOf("B").size() + 1);
    EXPECT_EQ(numberPlace(recordAt(1)), recordAt(1) + cardOf("B").size() + 2);
    // The number is stored low byte first. 1234 is 4 * 256 + 210, so the low byte of -1234 is 256
    // - 210 = 46.
    EXPECT_EQ(area()[numberPlace(recordAt(2))], 0x100 - 1234 % 256);

    EXPECT_EQ(trimmedLength("SMITH   "), 5);
    EXPECT_EQ(trimmedLength("    "), 0);
    // Spaces in front and inside are counted and the trailing one is not: blank, A, blank, B gives
    // 4.
    EXPECT_EQ(trimmedLength(" A B "), 4);
    EXPECT_EQ(trimmedLength(""), 0);
}

} // namespace
} // namespace vok::test
