// The record area's layout under change, record numbers, lookups by
// position, the secondary list, the deleted-card stack and a full store.
#include "store_fixture.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

namespace vok::test {
namespace {

// Copies the whole area, free bytes and deleted-card stack included, so a comparison also notices
// stray writes behind the records.
std::vector<std::uint8_t> areaCopy() {
    return std::vector<std::uint8_t>(area(), area() + areaSize());
}

// Sort key as the card views see it, written independently of the store.
std::string keyOf(const std::string& text) {
    // The first line feed ends the key, which has at most 18 characters; a text without a line
    // feed is compared by its first 31.
    std::size_t lf = text.find('\n');
    if (lf == std::string::npos)
        return text.substr(0, 31);
    return text.substr(0, std::min<std::size_t>(lf, 18));
}

// ---------------------------------------------------------------------------
// The zero rule and the list's shape under random sequences of changes.

struct ModelCard {
    std::string text;
    // Held exactly as passed to the store. insertSorted and appendRecord do not negate the number
    // for a deletion mark, whereas addCardUnique does.
    std::int16_t number;
    std::uint8_t mark;
};

// Makes the same random changes to the store and to two plain vectors, one for the list and one
// for the deleted cards. Each operation works out the expected position, a full store or a
// discarded stack from the state before the call, then calls the store and updates the vectors.
// check() compares both sides afterwards.
class StoreModel {
  public:
    // The seed fixes the sequence of operations, so a failure can be repeated.
    explicit StoreModel(std::uint32_t seed) : rng_(seed) {}

    void step() {
        // Of ten equally likely values three insert, two replace, and one each appends, removes,
        // pushes and deletes, pops, or switches the lookup mode. Insertions prevail so that the
        // list grows until the store is full.
        switch (pick(0, 9)) {
        case 0:
        case 1:
        case 2:
            insert();
            break;
        case 3:
            append();
            break;
        case 4:
        case 5:
            replace();
            break;
        case 6:
            remove();
            break;
        case 7:
            pushAndDelete();
            break;
        case 8:
            pop();
            break;
        default:
            // Switches between walking and indexed lookup at random; the results compared in
            // check() must not depend on the mode.
            if (pick(0, 1))
                setWalkingMode();
            else
                endWalkingMode();
        }
    }

    void check() const {
        expectWellFormed();
        const RecordStore& s = recordStore();
        ASSERT_EQ(s.count, static_cast<int>(list_.size()));
        // Follows the records with nextRecord and compares each place with what recordAt finds for
        // the position, so the two ways through the list check each other.
        std::uint32_t place = 0;
        for (std::size_t i = 0; i < list_.size(); ++i) {
            ASSERT_EQ(recordAt(static_cast<int>(i)), place) << "position " << i;
            ASSERT_EQ(textOf(place), list_[i].text) << "position " << i;
            ASSERT_EQ(numberOf(place), list_[i].number);
            ASSERT_EQ(markOf(place), list_[i].mark);
            place = nextRecord(place);
        }
        // Behind the last record both ways must arrive at the same place, the end marker.
        ASSERT_EQ(recordAt(s.count), place);
        ASSERT_EQ(stackHasEntries(), !stack_.empty());
    }

    // Counts operations refused for lack of room, and the next counter those that cost the
    // deleted-card stack. They show whether a run reached these cases.
    int fullEvents = 0;
    int discards = 0;

  private:
    // Both bounds are included.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

    std::string word(int minLength, int maxLength) {
        // The few prefixes produce many equal or nearly equal keys. The 18-letter one fills the
        // compared part of a card's key, so whatever follows it ties.
        static const char* const prefixes[] = {"", "MILLER", "SMITH", "ABCDEFGHIJKLMNOPQR", "a"};
        std::string w = prefixes[pick(0, 4)];
        // The length limits apply to the random part alone. With an 18-letter prefix and 8 more
        // letters a word has 26 characters, so callers with a fixed width must cut it.
        int n = pick(minLength, maxLength);
        for (int i = 0; i < n; ++i)
            w += static_cast<char>(pick(0, 5) == 0 ? 'a' + pick(0, 25) : 'A' + pick(0, 25));
        return w.empty() ? "X" : w;
    }

    std::string randomCard() {
        // The first field has at most 18 + 6 = 24 characters, as many as Line1 holds. About one in
        // three of the other fields gets a text.
        std::vector<std::string> fields{word(0, 6)};
        for (int i = 1; i < CardFieldCount; ++i)
            fields.push_back(pick(0, 2) == 0 ? word(0, 8) : "");
        return cardFields(fields);
    }

    std::uint8_t randomMark() {
        static const std::uint8_t marks[] = {0, MarkFileSelected, MarkFileDeletion, MarkFileP};
        return marks[pick(0, 3)];
    }

    // The first card whose key is greater (std::string compares as unsigned bytes).
    std::size_t expectedPosition(const std::string& text) const {
        // Scans from the front because the list need not be sorted: append and replace put keys
        // out of order. The store has to stop at the first greater key too, so a binary search
        // would give other positions.
        std::string key = keyOf(text);
        for (std::size_t i = 0; i < list_.size(); ++i)
            if (keyOf(list_[i].text) > key)
                return i;
        return list_.size();
    }

    // The stack goes when the records are about to end within 10 bytes of it.
    void expectGrowth(std::uint32_t newEnd) {
        // Must run before the store is changed, since it reads the stack's present top. With the
        // top at 384, records may end at 374; an end at 375 already discards the stack.
        std::uint32_t top = recordStore().stackTop;
        if (top != PlaceNone && newEnd + StackMargin > top && !stack_.empty()) {
            stack_.clear();
            ++discards;
        }
    }

    bool fits(std::uint32_t added) const {
        // Added in 64 bits so that the sum cannot wrap. Ending exactly at storeSize still fits.
        return std::uint64_t{bytesInUse()} + added <= recordStore().storeSize;
    }

    void expectFull(const std::function<void()>& operation) {
        // Taken before the call, so the comparison shows that the store refuses before it moves or
        // writes anything.
        auto before = areaCopy();
        std::int16_t count = recordStore().count;
        EXPECT_THROW(operation(), StoreFullError);
        EXPECT_EQ(areaCopy(), before) << "a full store changed";
        EXPECT_EQ(recordStore().count, count);
        ++fullEvents;
    }

    void insert() {
        std::string text = randomCard();
        auto number = static_cast<std::int16_t>(pick(1, 8191));
        std::uint8_t mark = randomMark();
        // The four bytes are the zero byte, the mark and the two bytes of the number.
        auto size = static_cast<std::uint32_t>(text.size() + 4);
        if (!fits(size)) {
            expectFull([&] { insertSorted(text.c_str(), number, mark, 0); });
            return;
        }
        std::size_t position = expectedPosition(text);
        // The new end is worked out here because bytesInUse() already includes the card once it
        // has been inserted.
        expectGrowth(bytesInUse() + size);
        ASSERT_EQ(insertSorted(text.c_str(), number, mark, 0), static_cast<int>(position));
        list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(position), {text, number, mark});
    }

    void append() {
        std::string text = randomCard();
        auto size = static_cast<std::uint32_t>(text.size() + 4);
        if (!fits(size)) {
            // Appending does no sorting, so the model simply adds the card at its end. The fixed
            // number 5 may occur many times; the store does not insist on unique numbers here.
            expectFull([&] { appendRecord(text.c_str(), 5, 0); });
            return;
        }
        expectGrowth(bytesInUse() + size);
        ASSERT_NE(appendRecord(text.c_str(), 5, 0), PlaceNone);
        list_.push_back(ModelCard{text, 5, 0});
    }

    void replace() {
        if (list_.empty())
            return;
        int position = pick(0, static_cast<int>(list_.size()) - 1);
        // Fills the buffers with this card before one of them is changed; replaceText writes the
        // joined contents of all of them.
        splitCard(position);
        int field = pick(0, CardFieldCount - 1);
        char* buffer = fieldBuffer(field);
        // Blanks exactly the field's width. A shorter new content would otherwise keep the end of
        // the old one, and the zero byte behind the buffer is left in place.
        std::memset(buffer, ' ', fieldWidth(field));
        std::string content = pick(0, 3) == 0 ? "" : word(0, fieldWidth(field));
        // Prefix and random part together may exceed the width, and copying more would run into
        // the bytes behind the buffer.
        content.resize(std::min<std::size_t>(content.size(), fieldWidth(field)));
        std::memcpy(buffer, content.data(), content.size());
        char joined[CardTextBytes];
        // The expected text comes from the buffers and not from the model's old text: a field too
        // long for its buffer is split as blank, so replacing a card can lose such a field as
        // well.
        joinFields(joined);
        std::string expected = joined;
        // Signed, because the text may shrink. Only growth needs room, and the record's zero byte,
        // mark and number are already there, so the difference of the text lengths is enough.
        std::int64_t diff = static_cast<std::int64_t>(expected.size()) -
                            static_cast<std::int64_t>(list_[position].text.size());
        if (diff > 0 && !fits(static_cast<std::uint32_t>(diff))) {
            expectFull([&] { replaceText(position); });
            return;
        }
        if (diff > 0)
            expectGrowth(bytesInUse() + static_cast<std::uint32_t>(diff));
        ASSERT_TRUE(replaceText(position));
        list_[position].text = expected;
    }

    void remove() {
        // Reaches two positions beyond either end, so deletions outside the list occur regularly,
        // also when the list is empty.
        int position = pick(-2, static_cast<int>(list_.size()) + 2);
        auto before = areaCopy();
        deleteAt(position);
        if (position >= 0 && position < static_cast<int>(list_.size()))
            list_.erase(list_.begin() + position);
        else
            EXPECT_EQ(areaCopy(), before) << "deleting outside the list changed the area";
    }

    void pushAndDelete() {
        if (list_.empty())
            return;
        int position = pick(0, static_cast<int>(list_.size()) - 1);
        // A reference into list_, valid until the erase below. The copy for stack_ must therefore
        // be made first.
        const ModelCard& card = list_[position];
        std::uint32_t top = recordStore().stackTop;
        // An empty stack begins 10 bytes below the end of the store. An entry takes its text and
        // three bytes, as the mark is not kept, and must leave 10 bytes between itself and the
        // records. Signed 64-bit values keep the subtraction from wrapping in a small store.
        std::int64_t base = top == PlaceNone ? recordStore().storeSize - 10 : top;
        bool room = base - static_cast<std::int64_t>(card.text.size() + 3) >=
                    static_cast<std::int64_t>(bytesInUse()) + 10;
        ASSERT_EQ(pushDeleted(card.text.c_str(), card.number), room);
        if (room)
            stack_.push_back(
                ModelCard{card.text, static_cast<std::int16_t>(std::abs(card.number)), 0});
        // The card is deleted even if the stack had no room for it; in that case it cannot be
        // popped later.
        deleteAt(position);
        list_.erase(list_.begin() + position);
    }

    void pop() {
        char text[CardTextBytes];
        // The start value is negative, so a number that was never written cannot match the
        // positive numbers on the stack.
        std::int16_t number = -1;
        bool got = popDeleted(text, sizeof text, number);
        ASSERT_EQ(got, !stack_.empty());
        if (!got) {
            EXPECT_STREQ(text, "");
            return;
        }
        EXPECT_EQ(text, stack_.back().text);
        EXPECT_EQ(number, stack_.back().number);
        stack_.pop_back();
        auto size = static_cast<std::uint32_t>(std::strlen(text) + 4);
        // The entry has already left the stack, so a card that no longer fits is gone on both
        // sides.
        if (!fits(size))
            return;
        std::size_t position = expectedPosition(text);
        // Putting a card back makes the records grow, which may discard the entries still on the
        // stack.
        expectGrowth(bytesInUse() + size);
        ASSERT_EQ(insertSorted(text, number, 0, 0), static_cast<int>(position));
        list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(position), {text, number, 0});
    }

    std::mt19937 rng_;
    std::vector<ModelCard> list_;
    // The newest entry is at the back, so pop_back matches the order in which the store returns
    // them.
    std::vector<ModelCard> stack_;
};

TEST_F(StoreTest, RandomChangesKeepTheListWellFormedAndTheRestZero) {
    // Small stores, so that a few thousand steps run against the end of the area and into the
    // stack again and again.
    for (std::uint32_t size : {3000u, 1200u}) {
        init(size);
        StoreModel model(20240607u + size);
        for (int i = 0; i < 4000; ++i) {
            model.step();
            model.check();
            // The ASSERT lines inside the model leave just the function they stand in. The loop
            // has to ask for failures itself, or it would go on with a store and a model that no
            // longer agree.
            if (HasFatalFailure() || HasFailure())
                FAIL() << "after step " << i << " with a store of " << size << " bytes";
        }
        // The sequence must have run into the interesting corners.
        EXPECT_GT(model.fullEvents, 10);
        // Without a discard the prediction in expectGrowth would have gone untested.
        EXPECT_GT(model.discards, 0);
    }
}

TEST_F(StoreTest, DeletingTheLastCardThenAppendingGivesAWellFormedList) {
    load({cardOf("ADAMS"), cardOf("BAKER"), cardOf("ZETA LONGER NAME")});
    deleteAt(2);
    expectWellFormed();
    // The new card is shorter than the deleted ZETA LONGER NAME. If the deletion had left old
    // bytes behind, they would now follow ZZ and read as another card.
    ASSERT_NE(appendRecord(cardOf("ZZ").c_str(), 9, 0), PlaceNone);
    expectWellFormed();
    EXPECT_EQ(firstLines(), (std::vector<std::string>{"ADAMS", "BAKER", "ZZ"}));
    std::uint32_t end = bytesInUse();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(area()[end + i], 0);
}

TEST_F(StoreTest, AppendingAfterAShrinkingReplacementGivesAWellFormedList) {
    load({cardFields({"ADAMS", "A LONG STREET NAME HERE"}), cardOf("BAKER")});
    splitCard(0);
    std::memset(fieldBuffer(Line2), ' ', fieldWidth(Line2));
    // BAKER moves down when the street goes, and the bytes it leaves at the old end must become
    // zero before CARTER is appended there.
    ASSERT_TRUE(replaceText(0));
    expectWellFormed();
    ASSERT_NE(appendRecord(cardOf("CARTER").c_str(), 3, 0), PlaceNone);
    expectWellFormed();
    EXPECT_EQ(listTexts(),
              (std::vector<std::string>{cardOf("ADAMS"), cardOf("BAKER"), cardOf("CARTER")}));
}

TEST_F(StoreTest, ClearFromZeroesTheRestAndDiscardsTheStack) {
    load({cardOf("ADAMS"), cardOf("BAKER")});
    ASSERT_TRUE(pushDeleted(cardOf("GONE").c_str(), 4));
    std::uint32_t second = recordAt(1);
    clearFrom(second);
    // clearFrom works on the bytes and leaves the count to its caller, so the count is brought
    // into line before the check.
    s().count = 1;
    expectWellFormed();
    EXPECT_FALSE(stackHasEntries());
    EXPECT_EQ(bytesInUse(), second);
}

TEST_F(StoreTest, MoveBytesRefusesRangesOutsideTheStore) {
    init(100);
    load({cardOf("A")});
    auto before = areaCopy();
    // The arguments are destination, source and length. Here the destination would end at 110 in a
    // store of 100 bytes; in the next call the source would end at 105. Neither moves part of the
    // range.
    EXPECT_FALSE(moveBytes(90, 0, 20));
    EXPECT_FALSE(moveBytes(0, 95, 10));
    EXPECT_EQ(areaCopy(), before);
    EXPECT_TRUE(moveBytes(50, 0, 10));
    EXPECT_EQ(std::memcmp(area() + 50, area(), 10), 0);
}

// ---------------------------------------------------------------------------
// Record numbers.

struct NumberCase {
    std::vector<int> used;
    // The search begins with the number behind the cursor, and the cursor then stands on the
    // number given out.
    int cursor;
    int expected;
    int cursorAfter;
};

TEST_F(StoreTest, AllocateNumberTakesTheNextFreeNumberAboveTheCursor) {
    // clang-format off
    // used                    cursor   expected  cursor after
    const NumberCase cases[] = {
        {{1, 2, 3, 4, 5},         5,       6,        6},
        {{1, 2, 3, 4, 5},         2,       6,        6},
        {{1, 2, 3, 4, 5},      8191,       6,        6},     // wraps
        {{1, 2, 4},            8191,       3,        3},
        {{},                      0,       1,        1},
        {{},                     -5,       1,        1},     // a negative cursor starts at 0
        {{1, 2},               9000,       3,        3},     // a cursor beyond the bitmap wraps
        {{8191},               8190,       1,        1},     // 8191 taken: sweep 2
        {{10},                    9,      11,       11},
    };
    // clang-format on
    for (const NumberCase& c : cases) {
        // Clears the number bitmap along with the cards, so each case starts with nothing but its
        // own numbers taken.
        resetStore();
        for (int n : c.used)
            markNumber(n);
        s().numberCursor = static_cast<std::int16_t>(c.cursor);
        EXPECT_EQ(allocateNumber(), c.expected) << "cursor " << c.cursor;
        EXPECT_EQ(s().numberCursor, c.cursorAfter) << "cursor " << c.cursor;
        // Allocating a number also marks it as used, so callers need not call markNumber for it.
        EXPECT_TRUE(numberInUse(c.expected));
    }
}

TEST_F(StoreTest, AllocateNumberWithOneFreeNumberAtTheCursorWrapsToIt) {
    for (int n = 1; n <= HighestNumber; ++n)
        if (n != 100)
            markNumber(n);
    // The first sweep covers 101 to 8191 and finds nothing. The second starts again at 1 and must
    // go as far as the cursor's own number to find 100.
    s().numberCursor = 100;
    EXPECT_EQ(allocateNumber(), 100);
    EXPECT_EQ(s().numberCursor, 100);
}

TEST_F(StoreTest, AllocateNumberOnAFullBitmapGives8191) {
    for (int n = 1; n <= HighestNumber; ++n)
        markNumber(n);
    s().numberCursor = 4000;
    // With no number free the result is 8191 although it is in use, and the cursor returns to 0.
    // Further calls give the same number again, so numbers are unique only while the bitmap has
    // room.
    EXPECT_EQ(allocateNumber(), 8191);
    EXPECT_EQ(s().numberCursor, 0);
    EXPECT_EQ(allocateNumber(), 8191);
}

TEST_F(StoreTest, MarkNumberKeepsToTheBitmap) {
    auto before = s().numberBitmap;
    EXPECT_FALSE(markNumber(8192));
    EXPECT_FALSE(markNumber(9999));
    // The sign is dropped before marking, but 32768 does not fit into 16 bits, so this value needs
    // a check of its own.
    EXPECT_FALSE(markNumber(-32768));
    EXPECT_FALSE(markNumber(0));
    EXPECT_EQ(s().numberBitmap, before);
    EXPECT_FALSE(numberInUse(9999));
    EXPECT_TRUE(numberInUse(0)); // set by every reset

    // Deletion-marked cards have negative numbers, and they occupy the same bit as the positive
    // ones.
    EXPECT_TRUE(markNumber(-12));
    EXPECT_TRUE(numberInUse(12));
    // Most significant bit first: 12 is bit 0x08 of byte 1; 8191 the low bit of the last byte.
    EXPECT_EQ(s().numberBitmap[1], 0x08);
    EXPECT_TRUE(markNumber(8191));
    // 8191 is 1023 * 8 + 7, so it is the eighth bit of byte 1023, 0x80 shifted right by 7. Number
    // 12 is 1 * 8 + 4, which gives 0x80 shifted right by 4, or 0x08.
    EXPECT_EQ(s().numberBitmap[1023], 0x01);
    // The bit of number 0, which is set from the start so that 0 is never found free.
    EXPECT_EQ(s().numberBitmap[0], 0x80);
}

TEST_F(StoreTest, DeletedNumbersAreNotGivenOutAgainUntilTheBitmapIsReset) {
    for (int i = 0; i < 8; ++i) {
        std::string text = cardOf("CARD" + std::to_string(i));
        std::memcpy(s().cardText.data(), text.c_str(), text.size() + 1);
        // The eight cards receive the numbers 1 to 8 in turn.
        ASSERT_EQ(addCardUnique(CardSource::WorkingText, 0), 1);
    }
    int position = -1;
    for (int i = 0; i < s().count; ++i)
        if (numberAt(i) == 7)
            position = i;
    ASSERT_GE(position, 0);
    deleteAt(position);
    s().numberCursor = 0; // even from the start of the bitmap
    std::string text = cardOf("NEW");
    std::memcpy(s().cardText.data(), text.c_str(), text.size() + 1);
    ASSERT_EQ(addCardUnique(CardSource::WorkingText, 0), 1);
    EXPECT_NE(numberAt(s().lastAddedPosition), 7);
    // Searching from the start passes 1 to 8, including the deleted card's 7, and takes 9.
    EXPECT_EQ(numberAt(s().lastAddedPosition), 9);

    resetStore();
    EXPECT_EQ(allocateNumber(), 1);
}

// ---------------------------------------------------------------------------
// Lookup by position.

class RecordAtTest : public StoreTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RecordAtTest, PositionsOutsideTheListGiveTheEndMarker) {
    load({cardOf("ADAMS"), cardOf("BAKER"), cardOf("CARTER")});
    if (GetParam())
        setWalkingMode();
    else
        rebuildIndex();
    std::uint32_t end = bytesInUse();
    // 3 is the count itself and so the first position outside. 40000 and -40000 do not fit into 16
    // bits; cut to 16 bits, 40000 would become -25536.
    for (int position : {-1, -100, 3, 9999, 40000, -40000})
        EXPECT_EQ(recordAt(position), end) << "position " << position;
    EXPECT_EQ(recordAt(0), 0u);
    EXPECT_EQ(recordAt(1), nextRecord(0));
    EXPECT_EQ(recordAt(2), nextRecord(nextRecord(0)));
    // Lookups outside the list must not change the mode or drop a valid index.
    EXPECT_EQ(s().indexState, GetParam() ? IndexWalking : IndexValid);
}

TEST_P(RecordAtTest, ACountThatDisagreesWithTheContentsNeverLeavesTheList) {
    load({cardOf("ADAMS"), cardOf("BAKER"), cardOf("CARTER")});
    if (GetParam())
        setWalkingMode();
    std::uint32_t end = bytesInUse();
    s().count = 5; // two cards fewer than the store claims
    // The count was changed by hand, so an index built for the old count has to be dropped
    // explicitly.
    markIndexStale();
    // A lookup stops at the end marker even when the count promises more cards, and gives its
    // place.
    EXPECT_EQ(recordAt(3), end);
    EXPECT_EQ(recordAt(4), end);
    EXPECT_EQ(recordAt(2), nextRecord(nextRecord(0)));
    if (!GetParam()) {
        EXPECT_EQ(s().indexState, IndexStale); // rebuilt again at the next lookup
    }

    s().count = 1;
    markIndexStale();
    // With the count too low, position 1 is outside the list although a record stands there. The
    // result is the end marker and not the place of that record.
    EXPECT_EQ(recordAt(1), end);
    EXPECT_EQ(recordAt(0), 0u);
}

INSTANTIATE_TEST_SUITE_P(WalkingAndIndexed, RecordAtTest, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "Walking" : "Indexed"; });

TEST_F(StoreTest, ChangesMakeAValidIndexStaleAndKeepWalkingMode) {
    load({cardOf("ADAMS"), cardOf("BAKER")});
    rebuildIndex();
    ASSERT_EQ(s().indexState, IndexValid);
    insertSorted(cardOf("AARON").c_str(), 3, 0, 0);
    // The insertion moved the records, so the stored places are wrong. The index is only marked
    // here and is rebuilt by the next lookup, as the following two lines show.
    EXPECT_EQ(s().indexState, IndexStale);
    EXPECT_EQ(textOf(recordAt(1)), cardOf("ADAMS"));
    EXPECT_EQ(s().indexState, IndexValid);
    setWalkingMode();
    deleteAt(0);
    // Walking mode survives changes, because it uses no stored places that could go stale.
    EXPECT_EQ(s().indexState, IndexWalking);
    countMarks();
    EXPECT_EQ(s().indexState, IndexStale);
}

TEST_F(StoreTest, MoreCardsThanTheIndexHoldsAreLookedUpByWalking) {
    std::vector<std::string> texts;
    for (int i = 0; i < 2100; ++i)
        texts.push_back(cardOf("C" + std::to_string(10000 + i)));
    load(texts);
    countMarks(); // back to indexed access: the rebuild finds the list too long
    std::uint32_t place = 0;
    for (int i = 0; i < 2100; ++i) {
        // The first lookup tries to rebuild the index, finds the list too long and falls back to
        // walking, which is why the state is IndexWalking at the end.
        ASSERT_EQ(recordAt(i), place) << "position " << i;
        place = nextRecord(place);
    }
    EXPECT_EQ(recordAt(2100), place);
    EXPECT_EQ(recordAt(9999), place);
    EXPECT_EQ(s().indexState, IndexWalking);

    // At the index's edge: 2048 cards would need a 2049th entry for the end marker.
    while (s().count > 2048)
        deleteAt(0);
    // The deletions kept the walking mode, so countMarks() is needed to make the next lookup try
    // the index again. Position 2047 holds C12099 because the 52 lowest names have gone.
    countMarks();
    EXPECT_EQ(textOf(recordAt(2047)), cardOf("C12099"));
    EXPECT_EQ(recordAt(2048), bytesInUse());
    EXPECT_EQ(s().indexState, IndexWalking);

    // One card fewer leaves 2047 places and the end marker, which fill the 2048 entries exactly.
    deleteAt(0);
    countMarks();
    EXPECT_EQ(textOf(recordAt(2046)), cardOf("C12099"));
    EXPECT_EQ(s().indexState, IndexValid);
    EXPECT_EQ(recordAt(2047), bytesInUse());
    // The entry behind the last card holds the end marker's place, so position 2047 is answered
    // from the index as well.
    EXPECT_EQ(s().positionIndex[2047], bytesInUse());
}

// ---------------------------------------------------------------------------
// The secondary list.

TEST_F(StoreTest, ASecondaryListOpenedAndClosedLeavesTheMainListAsItWas) {
    load({cardOf("ADAMS"), cardOf("BAKER"), cardOf("CARTER")});
    auto before = areaCopy();
    std::uint32_t mainEnd = bytesInUse();

    // The second list begins at the main list's end marker and shares the area. The count now
    // belongs to the new list, and the main list's count waits in savedCount.
    openSecondaryList();
    EXPECT_TRUE(secondaryListOpen());
    EXPECT_EQ(s().secondaryStart, mainEnd);
    EXPECT_EQ(s().count, 0);
    EXPECT_EQ(s().savedCount, 3);
    EXPECT_EQ(s().fieldCount, 1);
    for (const char* name : {"B.VOK", "A.VOK", "C.VOK"})
        insertSorted(name, 0, 0, 0);
    EXPECT_EQ(s().count, 3);
    EXPECT_EQ(listTexts(), (std::vector<std::string>{"A.VOK", "B.VOK", "C.VOK"}));
    EXPECT_STREQ(textOf(recordAt(0)), "A.VOK");
    EXPECT_EQ(recordAt(3), bytesInUse());
    splitCard(1);
    // Entries of this list have one field, so the name goes into Line1 and is padded to its 24
    // characters.
    EXPECT_EQ(std::string(fieldBuffer(Line1)), "B.VOK                   ");

    closeSecondaryList();
    EXPECT_FALSE(secondaryListOpen());
    // Closing has to zero the names again. Left in place, they would follow CARTER as further
    // cards of the main list.
    EXPECT_EQ(areaCopy(), before);
    EXPECT_EQ(s().count, 3);
    EXPECT_EQ(s().fieldCount, 11);
    EXPECT_EQ(bytesInUse(), mainEnd);
    expectWellFormed();
    // The split cache belonged to the names.
    splitCard(1);
    EXPECT_EQ(std::string(fieldBuffer(Line1)).substr(0, 5), "BAKER");
}

TEST_F(StoreTest, OpeningASecondaryListClosesTheOpenOne) {
    load({cardOf("ADAMS")});
    auto before = areaCopy();
    openSecondaryList();
    insertSorted("X", 0, 0, 0);
    // The entry X is dropped and an empty list starts over the same main list. Lists do not nest,
    // so one close is enough to get back.
    openSecondaryList();
    EXPECT_EQ(s().count, 0);
    EXPECT_EQ(s().savedCount, 1);
    closeSecondaryList();
    EXPECT_EQ(areaCopy(), before);
    closeSecondaryList(); // nothing open: nothing happens
    EXPECT_EQ(areaCopy(), before);
    EXPECT_EQ(s().count, 1);
}

TEST_F(StoreTest, ASecondaryListOnAnEmptyStoreStartsAtZero) {
    openSecondaryList();
    // Place 0 is a valid start for an open list, so the start alone must not be tested for zero to
    // tell whether one is open.
    EXPECT_EQ(s().secondaryStart, 0u);
    insertSorted("NAME", 0, 0, 0);
    EXPECT_EQ(recordAt(0), 0u);
    closeSecondaryList();
    EXPECT_EQ(s().count, 0);
    expectWellFormed();
}

// ---------------------------------------------------------------------------
// The deleted-card stack.

TEST_F(StoreTest, TheStackGivesCardsBackLastFirstWithPositiveNumbers) {
    init(1000);
    ASSERT_TRUE(pushDeleted(cardOf("FIRST").c_str(), 12));
    // The stack grows downwards from 10 bytes below the end of the store. The text has 15 bytes,
    // five letters and ten line feeds, and the entry three more, so the top is 1000 - 10 - 18 =
    // 972.
    EXPECT_EQ(s().stackTop, 1000u - 10 - (cardOf("FIRST").size() + 3));
    ASSERT_TRUE(pushDeleted(cardOf("SECOND").c_str(), -34));
    expectWellFormed();

    char text[CardTextBytes];
    std::int16_t number = 0;
    ASSERT_TRUE(popDeleted(text, sizeof text, number));
    EXPECT_EQ(text, cardOf("SECOND"));
    // A deletion-marked card is pushed with a negative number and comes back positive, so it
    // returns without its deletion mark.
    EXPECT_EQ(number, 34);
    ASSERT_TRUE(popDeleted(text, sizeof text, number));
    EXPECT_EQ(text, cardOf("FIRST"));
    EXPECT_EQ(number, 12);
    EXPECT_FALSE(popDeleted(text, sizeof text, number));
    // A failed pop still writes an empty text, so the caller's buffer does not keep the previous
    // card.
    EXPECT_STREQ(text, "");
    EXPECT_EQ(s().stackTop, PlaceNone);
    // Popped entries leave nothing behind, numbers included.
    for (std::uint32_t i = 0; i < areaSize(); ++i)
        ASSERT_EQ(area()[i], 0) << i;
}

TEST_F(StoreTest, GrowingToWithinTenBytesOfTheStackDiscardsIt) {
    init(400);
    // The entry takes 3 + 3 bytes below 400 - 10 = 390.
    ASSERT_TRUE(pushDeleted("OLD", 1)); // occupies 384..389
    std::uint32_t top = s().stackTop;
    ASSERT_EQ(top, 384u);
    // Records up to 10 bytes below the stack keep it.
    std::string text(top - 10 - 4, 'A');
    // The text has 370 characters and the record 374 bytes, which leaves exactly the 10 bytes of
    // margin below 384.
    ASSERT_GE(insertSorted(text.c_str(), 2, 0, 0), 0);
    EXPECT_EQ(bytesInUse() + 10, top);
    EXPECT_TRUE(stackHasEntries());
    expectWellFormed(1);
    // One byte more reaches into the margin.
    deleteAt(0);
    text += 'A';
    // The record now ends at 375, and 375 + 10 lies above 384. The insertion succeeds and the
    // stack gives way, since cards in the list come before deleted ones.
    ASSERT_GE(insertSorted(text.c_str(), 2, 0, 0), 0);
    EXPECT_FALSE(stackHasEntries());
    char out[CardTextBytes];
    std::int16_t number = 0;
    EXPECT_FALSE(popDeleted(out, sizeof out, number));
    EXPECT_STREQ(out, "");
    expectWellFormed(1);
}

TEST_F(StoreTest, APushThatWouldReachTheRecordsIsRefused) {
    init(100);
    std::string text(60, 'A');
    ASSERT_NE(appendRecord(text.c_str(), 1, 0), PlaceNone); // end at 64
    // 90 - 16 - 3 = 71 >= 64 + 10 fails; 90 - 13 - 3 = 74 fits exactly.
    EXPECT_FALSE(pushDeleted(std::string(16, 'B').c_str(), 2));
    EXPECT_TRUE(pushDeleted(std::string(13, 'B').c_str(), 2));
    EXPECT_EQ(s().stackTop, 74u);
    // Even one letter needs four bytes. The top would fall from 74 to 70, below the limit of 64 +
    // 10, and the entry already there stays as it is.
    EXPECT_FALSE(pushDeleted("C", 3));
    EXPECT_EQ(textOf(0), text);
    expectWellFormed(1);
}

TEST_F(StoreTest, OpeningASecondaryListDiscardsTheStack) {
    ASSERT_TRUE(pushDeleted(cardOf("GONE").c_str(), 5));
    openSecondaryList();
    // The stack goes as soon as the list is opened, before a single entry has been inserted.
    EXPECT_FALSE(stackHasEntries());
    closeSecondaryList();
    expectWellFormed();
}

// ---------------------------------------------------------------------------
// A full store.

TEST_F(StoreTest, AStoreOfZeroBytesRefusesEveryInsertion) {
    init(0);
    const std::string text = cardOf("SMITH");
    auto before = areaCopy();
    EXPECT_THROW(insertSorted(text.c_str(), 1, 0, 0), StoreFullError);
    EXPECT_THROW(appendRecord(text.c_str(), 1, 0), StoreFullError);
    std::memcpy(s().cardText.data(), text.c_str(), text.size() + 1);
    // Copied so that the refused additions can be shown to use up no number: bitmap, cursor and
    // change count must all be as before.
    auto bitmap = s().numberBitmap;
    EXPECT_THROW(addCardUnique(CardSource::WorkingText, 0), StoreFullError);
    EXPECT_THROW(addCardUnique(CardSource::LinkBuffer, 0, ("00001\n" + text).c_str()),
                 StoreFullError);
    EXPECT_EQ(s().changeCount, 0);
    EXPECT_EQ(s().numberCursor, 0);
    EXPECT_EQ(s().numberBitmap, bitmap);
    EXPECT_EQ(s().count, 0);
    EXPECT_EQ(areaCopy(), before);
    EXPECT_FALSE(pushDeleted(text.c_str(), 1));
    // Position 0 is the end marker here, at place 0, even though the store has no room for a card.
    EXPECT_EQ(recordAt(0), 0u);
}

TEST_F(StoreTest, AFullStoreChangesNothingAndRaisesBeforeTheChange) {
    const std::string a = cardFields({"ADAMS", "SHORT"});
    // Exactly two records with their four extra bytes. The second card has the same length, since
    // ADAMS and BAKER both have five letters.
    init(static_cast<std::uint32_t>(2 * (a.size() + 4)));
    load({a, cardFields({"BAKER", "SHORT"})});
    ASSERT_EQ(bytesInUse(), storeSize()); // exactly full
    expectWellFormed();
    auto before = areaCopy();
    EXPECT_THROW(insertSorted("X", 1, 0, 0), StoreFullError);
    splitCard(0);
    // LONGER is one byte longer than SHORT, which is enough to make the replacement fail in a
    // store without a free byte. The buffers keep the edit, and the card does not.
    std::memcpy(fieldBuffer(Line2), "LONGER", 6);
    EXPECT_THROW(replaceText(0), StoreFullError);
    EXPECT_EQ(areaCopy(), before);
    EXPECT_EQ(s().count, 2);

    // A shrinking replacement still works in a full store.
    std::memset(fieldBuffer(Line2), ' ', fieldWidth(Line2));
    fieldBuffer(Line2)[0] = 'S';
    // A shorter text needs no free byte, so it must not be refused just because the store is full.
    EXPECT_TRUE(replaceText(0));
    expectWellFormed();
}

int gFullCalls = 0;
void countFull() {
    ++gFullCalls;
}

TEST_F(StoreTest, AStoreFullHandlerThatReturnsStillChangesNothing) {
    init(20);
    // This handler returns and does not raise StoreFullError. The store must still stop there and
    // tell its caller through the result: -1 from insertSorted, PlaceNone from appendRecord.
    setStoreFullHandler(countFull);
    gFullCalls = 0;
    auto before = areaCopy();
    // The record would take 25 letters, ten line feeds and four more bytes, 39 in a store of 20.
    EXPECT_EQ(insertSorted(cardOf("TOO LONG FOR TWENTY BYTES").c_str(), 1, 0, 0), -1);
    EXPECT_EQ(appendRecord(cardOf("TOO LONG FOR TWENTY BYTES").c_str(), 1, 0), PlaceNone);
    EXPECT_EQ(gFullCalls, 2);
    EXPECT_EQ(areaCopy(), before);
    EXPECT_EQ(s().count, 0);
}

TEST_F(StoreTest, TheSixteenBitCountIsALimitToo) {
    openSecondaryList();
    for (int i = 0; i < INT16_MAX; ++i)
        ASSERT_NE(appendRecord("a", 0, 0), PlaceNone);
    // The count is a signed 16-bit value and stands at 32767. One more card would overflow it, so
    // it is treated like a lack of room.
    EXPECT_THROW(appendRecord("a", 0, 0), StoreFullError);
    EXPECT_THROW(insertSorted("a", 0, 0, 0), StoreFullError);
    EXPECT_EQ(s().count, INT16_MAX);
    closeSecondaryList();
    expectWellFormed();
}

// ---------------------------------------------------------------------------
// Loading raw bytes (snapshots).

TEST_F(StoreTest, LoadedBytesGiveTheSameCardsAndNothingBehindThem) {
    load({cardOf("ADAMS"), cardOf("BAKER")}, {MarkFileSelected, MarkFileDeletion});
    // The 20 extra bytes take in the end marker and zero bytes behind it. Without an end marker in
    // the data the last card could not be told from a cut one.
    std::vector<std::uint8_t> bytes(area(), area() + bytesInUse() + 20);
    bytes.back() = 0x55; // a stray byte behind the end marker
    init(DefaultStoreSize);
    // The stray byte lies behind the end marker, so it counts neither as a card nor against
    // completeness, and it must not remain in the area.
    AreaLoad loaded = loadArea(bytes.data(), bytes.size());
    EXPECT_TRUE(loaded.complete);
    EXPECT_EQ(loaded.cards, 2);
    // Loading reports the number of cards but leaves setting the count to the caller.
    s().count = 2;
    expectWellFormed();
    EXPECT_EQ(textOf(recordAt(1)), cardOf("BAKER"));
    EXPECT_EQ(numberOf(recordAt(1)), -2);
    EXPECT_EQ(markOf(recordAt(0)), MarkFileSelected);
}

TEST_F(StoreTest, BytesReadStraightIntoTheAreaLoadLikeCopiedOnes) {
    load({cardOf("ADAMS"), cardOf("BAKER")});
    std::vector<std::uint8_t> bytes(area(), area() + bytesInUse() + 20);
    std::uint32_t second = recordAt(1);
    // Builds a reader that delivers at most give bytes, to imitate a read that ends early. The
    // inner lambda takes give by value because the parameter no longer exists when the reader is
    // called.
    auto reader = [&bytes](std::size_t give) {
        return [&bytes, give](std::uint8_t* to, std::size_t n) {
            std::size_t k = std::min({give, n, bytes.size()});
            std::memcpy(to, bytes.data(), k);
            return k;
        };
    };
    // clang-format off
    struct Case { std::size_t give; bool complete; int cards; };
    const Case cases[] = {
        {bytes.size(), true,  2},
        {second + 3,   false, 1},  // the read stopped inside the second card
        {0,            false, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Fills the area with other cards first, so that anything the load fails to clear shows up
        // in the loop below.
        load({cardOf("STALE"), cardOf("STALE"), cardOf("STALE")});
        // The reader writes straight into the area, so a short read leaves part of a card there.
        // Loading has to cut back to the last whole card and zero the rest.
        AreaLoad loaded = loadAreaInPlace(bytes.size(), reader(c.give));
        EXPECT_EQ(loaded.complete, c.complete) << c.give;
        EXPECT_EQ(loaded.cards, c.cards) << c.give;
        s().count = static_cast<std::int16_t>(c.cards);
        expectWellFormed();
        for (std::uint32_t at = bytesInUse(); at < storeSize(); ++at)
            ASSERT_EQ(area()[at], 0) << "stale byte at " << at;
    }
}

TEST_F(StoreTest, LoadedBytesThatDoNotFitAreCutAtTheLastWholeCard) {
    load({cardOf("ADAMS"), cardOf("BAKER"), cardOf("CARTER")});
    std::uint32_t second = recordAt(1);
    std::vector<std::uint8_t> bytes(area(), area() + bytesInUse() + 20);

    // The second card's first five bytes would fit, but a card is taken over whole or not at all,
    // so one card remains and the load is reported as incomplete.
    init(second + 5); // room for the first card and part of the second
    AreaLoad loaded = loadArea(bytes.data(), bytes.size());
    EXPECT_FALSE(loaded.complete);
    EXPECT_EQ(loaded.cards, 1);
    s().count = 1;
    expectWellFormed();

    // A record without its terminator inside the data is cut too.
    init(DefaultStoreSize);
    // Here the store has plenty of room and the data itself ends after three letters of BAKER. The
    // loader must stop at the end of the data and not search on for the zero byte.
    std::vector<std::uint8_t> broken(bytes.begin(), bytes.begin() + second + 3);
    loaded = loadArea(broken.data(), broken.size());
    EXPECT_FALSE(loaded.complete);
    EXPECT_EQ(loaded.cards, 1);
    s().count = 1;
    expectWellFormed();
}

} // namespace
} // namespace vok::test
