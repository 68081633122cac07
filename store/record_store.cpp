// The record area and its bookkeeping. Places are 32-bit offsets into one
// byte vector; every read first checks that the place lies inside the
// records, and the spare bytes behind StoreSize are never written, so a
// text scan always finds a zero byte before the end of the vector.
#include "store/record_store.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

namespace vok {

namespace {

// Places stay valid as offsets, but pointers from raw() or textOf go stale when initStore
// reassigns the vector. Before initStore, storeSize is 0, so isEndMarker is true for every place
// and lookups see an empty list.
RecordStore gStore;

[[noreturn]] void throwStoreFull() {
    throw StoreFullError{};
}

void (*gStoreFullHandler)() = throwStoreFull;

std::uint8_t* raw() {
    return gStore.bytes.data();
}

std::uint32_t listStart() {
    return gStore.secondaryStart == PlaceNone ? 0 : gStore.secondaryStart;
}

// Ends because a place that is no end marker has at least one text byte, so nextRecord moves on by
// 5 bytes or more.
std::uint32_t walkToEnd(std::uint32_t place) {
    while (!isEndMarker(place))
        place = nextRecord(place);
    return place;
}

// Checks nothing and writes no end marker: the caller has made room, dropped a stack in the way,
// and relies on the bytes behind being zero already. "AB" with number -2 becomes 41 42 00 mark FE
// FF, six bytes.
void writeRecord(std::uint32_t place, const char* text, std::uint32_t length, std::int16_t number,
                 std::uint8_t mark) {
    std::uint8_t* p = raw() + place;
    std::memcpy(p, text, length);
    p[length] = 0;
    p[length + 1] = mark;
    auto value = static_cast<std::uint16_t>(number);
    p[length + 2] = static_cast<std::uint8_t>(value & 0xFF);
    p[length + 3] = static_cast<std::uint8_t>(value >> 8);
}

void resetBitmap() {
    gStore.numberBitmap.fill(0);
    // Number 0 is the top bit of byte 0. Keeping it set means a sweep from a negative cursor
    // cannot hand out 0.
    gStore.numberBitmap[0] = 0x80;
}

// The first clear bit above cursor, from the cursor's byte on; -1 for none.
int sweepBitmap(int cursor) {
    // With cursor 10 the sweep starts in byte 1, passes over 8 to 10 because they are not above
    // the cursor, and tests 11 with mask 0x10.
    int startByte = cursor < 0 ? 0 : cursor / 8;
    for (int b = startByte; b < static_cast<int>(NumberBitmapBytes); ++b) {
        std::uint8_t bits = gStore.numberBitmap[b];
        if (bits == 0xFF)
            continue;
        for (int bit = 0; bit < 8; ++bit) {
            int n = b * 8 + bit;
            if (n > cursor && (bits & (0x80 >> bit)) == 0)
                return n;
        }
    }
    return -1;
}

} // namespace

RecordStore& recordStore() {
    return gStore;
}

void setStoreFullHandler(void (*handler)()) {
    gStoreFullHandler = handler ? handler : throwStoreFull;
}

bool initStore(std::uint32_t storeSizeBytes) {
    // The limit keeps StoreSize plus the spare bytes within 32 bits and far below PlaceNone, so no
    // real place can look unset.
    if (storeSizeBytes > 0x7FFF0000u)
        return false;
    try {
        gStore.bytes.assign(std::size_t{storeSizeBytes} + AreaSpareBytes, 0);
    } catch (const std::bad_alloc&) {
        gStore.bytes.clear();
        // With storeSize 0, isEndMarker answers before it reads a byte, so the emptied vector is
        // not indexed by the readers.
        gStore.storeSize = 0;
        return false;
    }
    gStore.storeSize = storeSizeBytes;
    gStore.changeCount = 0;
    gStore.flaggedCount = 0;
    // Set directly because markIndexStale, which resetStore calls below, would leave a walking
    // mode from earlier use in force.
    gStore.indexState = IndexStale;
    gStore.fieldBuffers.fill(0);
    gStore.cardText.fill(0);
    gStore.cardNumber = 0;
    gStore.cardMark = 0;
    gStore.cardTemplate.fill(0);
    std::memset(gStore.cardTemplate.data(), '\n', 10);
    gStore.cardTemplate[10] = ' ';
    gStore.hasTemplate = false;
    gStore.lastAddedPosition = -1;
    gStore.markedCount = gStore.markedHigh = gStore.markedClass1 = gStore.markedClass2 = 0;
    // Comes after the allocation and storeSize, since it zeroes the area and places the end marker
    // at 0.
    resetStore();
    return true;
}

const std::uint8_t* area() {
    return gStore.bytes.data();
}

std::uint32_t areaSize() {
    return static_cast<std::uint32_t>(gStore.bytes.size());
}

std::uint32_t storeSize() {
    return gStore.storeSize;
}

namespace {

// A new area: the list and the stack go, the spare bytes behind the store
// are zeroed (the rest is written or zeroed by endNewArea).
void startNewArea() {
    gStore.secondaryStart = PlaceNone;
    gStore.stackTop = PlaceNone;
    gStore.fieldCount = 11;
    gStore.splitPosition = SplitNone;
    markIndexStale();
    std::fill(gStore.bytes.begin() + gStore.storeSize, gStore.bytes.end(), 0);
}

// Walks the first `limit` bytes of the area; a record counts only when it
// lies whole inside them.
AreaLoad walkNewArea(std::uint32_t limit, std::uint32_t& place) {
    AreaLoad result;
    place = 0;
    while (place < limit && raw()[place] != 0) {
        // The search stops at limit because the bytes beyond it may still be left from the
        // previous list; endNewArea zeroes them only later.
        const void* zero = std::memchr(raw() + place, 0, limit - place);
        if (!zero)
            break;
        auto length32 =
            static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(zero) - (raw() + place));
        // "AB" at place 0 needs 2 + 4 = 6 bytes: a limit of 6 accepts it, while a limit of 5 finds
        // the terminator but not the whole number, so the card is dropped.
        std::uint64_t end = std::uint64_t{place} + length32 + RecordOverhead;
        if (end > limit)
            break;
        place = static_cast<std::uint32_t>(end);
        ++result.cards;
    }
    return result;
}

// Whatever the walk did not accept (a cut record, the end marker's other
// bytes, stray bytes behind it) is zeroed.
void endNewArea(std::uint32_t place) {
    if (place < gStore.storeSize)
        std::memset(raw() + place, 0, gStore.storeSize - place);
    gStore.endPlace = place;
}

} // namespace

AreaLoad loadArea(const std::uint8_t* data, std::size_t length) {
    startNewArea();
    std::size_t copied = data ? std::min<std::size_t>(length, gStore.storeSize) : 0;
    if (copied > 0)
        std::memcpy(raw(), data, copied);
    std::uint32_t place = 0;
    AreaLoad result = walkNewArea(static_cast<std::uint32_t>(copied), place);
    // Looks at the source rather than the area, so a card that lay beyond StoreSize is noticed
    // too. Bytes that end exactly behind a record count as complete even without an end marker.
    result.complete = !(data && place < length && data[place] != 0);
    endNewArea(place);
    return result;
}

AreaLoad loadAreaInPlace(std::size_t length,
                         const std::function<std::size_t(std::uint8_t*, std::size_t)>& read) {
    startNewArea();
    std::size_t wanted = std::min<std::size_t>(length, gStore.storeSize);
    // While read runs, endPlace still describes the old list, so the callback must only fill the
    // buffer and not call store functions. The outer min caps an answer larger than what was asked
    // for.
    std::size_t got = std::min(read(raw(), wanted), wanted);
    std::uint32_t place = 0;
    AreaLoad result = walkNewArea(static_cast<std::uint32_t>(got), place);
    // Any length above StoreSize gives false here, even if the surplus is all zeros, because got
    // cannot exceed StoreSize.
    result.complete = got == length && !(place < got && raw()[place] != 0);
    endNewArea(place);
    return result;
}

void resetStore() {
    std::memset(gStore.bytes.data(), 0, gStore.bytes.size());
    gStore.count = 0;
    gStore.savedCount = 0;
    gStore.secondaryStart = PlaceNone;
    gStore.stackTop = PlaceNone;
    gStore.numberCursor = 0;
    resetBitmap();
    gStore.fieldCount = 11;
    gStore.splitPosition = SplitNone;
    gStore.endPlace = 0;
    markIndexStale();
}

void clearFrom(std::uint32_t place) {
    if (place < gStore.storeSize) {
        std::memset(raw() + place, 0, gStore.storeSize - place);
        // A cut inside the list moves the end marker, and place may lie in mid-record, so the end
        // must be walked for again. Behind the marker the cached end still holds. count is not
        // adjusted here.
        if (gStore.endPlace != PlaceNone && place < gStore.endPlace)
            gStore.endPlace = PlaceNone;
    }
    // The cleared range runs up to StoreSize and so takes the stack's bytes with it.
    gStore.stackTop = PlaceNone;
    markIndexStale();
}

bool moveBytes(std::uint32_t to, std::uint32_t from, std::uint32_t length) {
    // The sums are made in 64 bits so that a large place plus length cannot wrap round and pass
    // the check.
    const std::uint64_t size = gStore.storeSize;
    if (std::uint64_t{to} + length > size || std::uint64_t{from} + length > size)
        return false;
    std::memmove(raw() + to, raw() + from, length);
    // The move may have shifted or overwritten the end marker. Vacated bytes keep their old
    // contents and count is unchanged; both are left to the caller.
    gStore.endPlace = PlaceNone;
    markIndexStale();
    return true;
}

std::uint32_t bytesInUse() {
    // The result is an offset from the start of the area, so with a secondary list open it
    // includes the main list's bytes.
    if (gStore.endPlace == PlaceNone)
        gStore.endPlace = walkToEnd(listStart());
    return gStore.endPlace;
}

std::int16_t allocateNumber() {
    // With the cursor at 5 and number 6 taken, this gives 7. At 8191 nothing lies above, so the
    // sweep is skipped and the search wraps.
    int n = gStore.numberCursor < HighestNumber ? sweepBitmap(gStore.numberCursor) : -1;
    if (n < 0) {
        gStore.numberCursor = 0;
        n = sweepBitmap(0);
    }
    // The shared 8191 is returned without touching the bitmap, and the cursor stays at 0, so the
    // next call searches from the bottom again.
    if (n < 0)
        return HighestNumber;
    markNumber(n);
    gStore.numberCursor = static_cast<std::int16_t>(n);
    return static_cast<std::int16_t>(n);
}

bool markNumber(int n) {
    // The sign is dropped because cards marked for deletion carry negative numbers. Number -10
    // sets mask 0x20 in byte 1, the same bit as 10.
    int a = n < 0 ? -n : n;
    if (a < 1 || a > HighestNumber)
        return false;
    gStore.numberBitmap[a / 8] |= static_cast<std::uint8_t>(0x80 >> (a % 8));
    return true;
}

bool numberInUse(int n) {
    int a = n < 0 ? -n : n;
    if (a > HighestNumber)
        return false;
    return (gStore.numberBitmap[a / 8] & (0x80 >> (a % 8))) != 0;
}

std::uint32_t nextRecord(std::uint32_t place) {
    if (isEndMarker(place))
        return place;
    return place + textLengthOf(place) + RecordOverhead;
}

std::uint32_t recordAt(int position) {
    // The index covers only the main list, so an open secondary list is walked whatever indexState
    // says.
    bool walk = gStore.secondaryStart != PlaceNone || gStore.indexState < 0;
    if (!walk && gStore.indexState == IndexStale) {
        rebuildIndex();
        // The rebuild itself switches to walking mode when the list is too long for the index, so
        // the choice is made again.
        walk = gStore.indexState < 0;
    }
    if (walk) {
        if (position < 0 || position >= gStore.count)
            return bytesInUse();
        std::uint32_t place = listStart();
        for (int i = 0; i < position && !isEndMarker(place); ++i)
            place = nextRecord(place);
        return place;
    }
    // When the rebuild's card count differs from count, the state stays stale but the fresh index
    // still serves this lookup. The smaller of the two bounds the position; anything outside gets
    // the end marker stored behind the last indexed card.
    int limit = std::min<int>(gStore.count, gStore.indexedCards);
    if (position < 0 || position >= limit)
        return gStore.positionIndex[gStore.indexedCards];
    return gStore.positionIndex[position];
}

void rebuildIndex() {
    if (gStore.secondaryStart != PlaceNone)
        return;
    int cards = 0;
    std::uint32_t place = 0;
    while (!isEndMarker(place)) {
        // The index holds 2047 cards and the end marker; a longer list is
        // looked up by walking until it shrinks again.
        if (cards == PositionIndexEntries - 1) {
            gStore.indexState = IndexWalking;
            gStore.indexedCards = 0;
            return;
        }
        gStore.positionIndex[cards++] = place;
        place = nextRecord(place);
    }
    gStore.positionIndex[cards] = place;
    gStore.indexedCards = cards;
    gStore.endPlace = place;
    // A mismatch with count leaves the index stale, so each lookup rebuilds it until the two
    // agree.
    gStore.indexState = cards == gStore.count ? IndexValid : IndexStale;
}

void setWalkingMode() {
    gStore.indexState = IndexWalking;
}

void endWalkingMode() {
    if (gStore.indexState < 0)
        gStore.indexState = IndexStale;
}

void markIndexStale() {
    // Walking mode is negative and passes through unchanged, so changes during a bulk operation do
    // not bring on rebuilds.
    if (gStore.indexState > 0)
        gStore.indexState = IndexStale;
}

bool ensureRoom(std::uint32_t addedBytes) {
    // Filling the store to the last byte is allowed, since the end marker then lies in the spare
    // bytes: with 196608 bytes and 196600 in use, 8 more fit and 9 do not. The deleted-card stack
    // is not counted, as it gives way to records.
    if (std::uint64_t{bytesInUse()} + addedBytes <= gStore.storeSize)
        return true;
    gStoreFullHandler();
    return false;
}

bool ensureRoomForCard(std::uint32_t recordBytes) {
    // One more card would overflow the 16-bit count when appendRecord raises it.
    if (gStore.count == INT16_MAX) {
        gStoreFullHandler();
        return false;
    }
    return ensureRoom(recordBytes);
}

std::uint32_t appendRecord(const char* text, std::int16_t number, std::uint8_t mark) {
    auto length = static_cast<std::uint32_t>(std::strlen(text));
    // A record with empty text would begin with a zero byte and read as the end marker, hiding
    // every card behind it.
    if (length == 0)
        return PlaceNone;
    if (!ensureRoomForCard(length + RecordOverhead))
        return PlaceNone;
    std::uint32_t end = bytesInUse();
    // Must come before the write: discarding zeroes from the stack's top to StoreSize and would
    // wipe the tail of a new record reaching into it.
    discardStackIfNeeded(end + length + RecordOverhead);
    writeRecord(end, text, length, number, mark);
    gStore.endPlace = end + length + RecordOverhead;
    ++gStore.count;
    gStore.splitPosition = SplitNone;
    markIndexStale();
    return end;
}

void openSecondaryList() {
    // Without this, bytesInUse below would give the end of the open secondary list instead of the
    // main one's, and savedCount would be overwritten with the wrong count.
    closeSecondaryList();
    setWalkingMode();
    std::uint32_t start = bytesInUse();
    gStore.savedCount = gStore.count;
    gStore.count = 0;
    clearFrom(start);
    // Set only after start is known, because it changes where list walks begin. The first name
    // written here replaces the main list's end marker, so the main list has no end of its own
    // until the secondary list is closed.
    gStore.secondaryStart = start;
    gStore.endPlace = start;
    gStore.fieldCount = 1;
    gStore.splitPosition = SplitNone;
}

void closeSecondaryList() {
    if (gStore.secondaryStart == PlaceNone)
        return;
    std::uint32_t start = gStore.secondaryStart;
    std::uint32_t end = bytesInUse();
    // Zeroing from start puts the main list's end marker back. In a full store the extra four
    // bytes fall into the spare bytes, which are zero anyway.
    std::memset(raw() + start, 0, end + RecordOverhead - start);
    gStore.count = gStore.savedCount;
    gStore.secondaryStart = PlaceNone;
    gStore.endPlace = start;
    gStore.fieldCount = 11;
    gStore.splitPosition = SplitNone;
    // The walking mode set by openSecondaryList survives this call, so lookups go on walking until
    // it is ended separately.
    markIndexStale();
}

bool secondaryListOpen() {
    return gStore.secondaryStart != PlaceNone;
}

bool pushDeleted(const char* text, std::int16_t number) {
    std::uint64_t length = std::strlen(text);
    if (length == 0 || gStore.storeSize < StackMargin)
        return false;
    std::int64_t base =
        gStore.stackTop == PlaceNone ? gStore.storeSize - StackMargin : gStore.stackTop;
    // An entry has no mark byte, hence 3 and not 4. In a store of 196608 bytes the first entry
    // "AB" takes 5 bytes below 196598 and starts at 196593. The arithmetic is signed because a
    // long text can take top below zero.
    std::int64_t top = base - static_cast<std::int64_t>(length + 3);
    if (top < static_cast<std::int64_t>(bytesInUse()) + StackMargin)
        return false;
    auto place = static_cast<std::uint32_t>(top);
    int magnitude = number < 0 ? -number : number;
    auto value = static_cast<std::uint16_t>(magnitude);
    std::uint8_t* p = raw() + place;
    std::memcpy(p, text, length);
    p[length] = 0;
    p[length + 1] = static_cast<std::uint8_t>(value & 0xFF);
    p[length + 2] = static_cast<std::uint8_t>(value >> 8);
    gStore.stackTop = place;
    return true;
}

bool popDeleted(char* text, std::size_t capacity, std::int16_t& number) {
    if (capacity > 0)
        text[0] = 0;
    number = 0;
    std::uint32_t top = gStore.stackTop;
    if (top == PlaceNone || gStore.storeSize < StackMargin)
        return false;
    std::uint32_t bottom = gStore.storeSize - StackMargin;
    if (top >= bottom || raw()[top] == 0)
        return false;
    const void* zero = std::memchr(raw() + top, 0, bottom - top);
    // No terminator below the stack's bottom means the bytes are no entry, and since later entries
    // are found only through this one's length, the whole stack is dropped.
    if (!zero) {
        clearFrom(top);
        return false;
    }
    auto length =
        static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(zero) - (raw() + top));
    std::uint32_t entry = length + 3;
    if (std::uint64_t{top} + entry > bottom) {
        clearFrom(top);
        return false;
    }
    const std::uint8_t* p = raw() + top;
    number = static_cast<std::int16_t>(p[length + 1] | (p[length + 2] << 8));
    if (capacity > 0) {
        // A text longer than the buffer is cut to capacity - 1 bytes, yet the entry is removed
        // whole, so the rest is lost.
        std::size_t copy = std::min<std::size_t>(length, capacity - 1);
        std::memcpy(text, p, copy);
        text[copy] = 0;
    }
    // The whole entry is zeroed, number too, so nothing is left behind the
    // end marker once the stack shrinks past it.
    std::memset(raw() + top, 0, entry);
    top += entry;
    // Popping the 5-byte entry at 196593 brings top to 196598, the bottom, so the stack is empty.
    gStore.stackTop = top >= bottom ? PlaceNone : top;
    return true;
}

bool stackHasEntries() {
    return gStore.stackTop != PlaceNone && gStore.stackTop < gStore.storeSize &&
           raw()[gStore.stackTop] != 0;
}

void discardStackIfNeeded(std::uint32_t newEnd) {
    if (gStore.stackTop == PlaceNone)
        return;
    // With the stack at 196593, records may end at 196583; ending at 196584 drops every entry, not
    // just the lowest.
    if (std::uint64_t{newEnd} + StackMargin > gStore.stackTop)
        clearFrom(gStore.stackTop);
}

bool isEndMarker(std::uint32_t place) {
    // The range test comes first so that PlaceNone and places in the spare bytes are never used as
    // an index for a read.
    return place >= gStore.storeSize || raw()[place] == 0;
}

const char* textOf(std::uint32_t place) {
    if (isEndMarker(place))
        return "";
    // Points into the area, so the text changes or moves with any later operation on those bytes;
    // copy it to keep it.
    return reinterpret_cast<const char*>(raw() + place);
}

std::uint32_t textLengthOf(std::uint32_t place) {
    if (isEndMarker(place))
        return 0;
    // Searching through the spare bytes guarantees a hit, so the result needs no null check.
    const void* zero = std::memchr(raw() + place, 0, gStore.bytes.size() - place);
    return static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(zero) - (raw() + place));
}

std::uint8_t markOf(std::uint32_t place) {
    if (isEndMarker(place))
        return 0;
    return raw()[place + textLengthOf(place) + 1];
}

std::int16_t numberOf(std::uint32_t place) {
    if (isEndMarker(place))
        return 0;
    const std::uint8_t* p = raw() + place + textLengthOf(place) + 2;
    return static_cast<std::int16_t>(p[0] | (p[1] << 8));
}

void setMarkBits(std::uint32_t place, std::uint8_t bits) {
    if (isEndMarker(place))
        return;
    // The record keeps its length, so index and endPlace remain valid.
    raw()[place + textLengthOf(place) + 1] |= bits;
}

void clearMarkBits(std::uint32_t place, std::uint8_t bits) {
    if (isEndMarker(place))
        return;
    raw()[place + textLengthOf(place) + 1] &= static_cast<std::uint8_t>(~bits);
}

void setNumberOf(std::uint32_t place, std::int16_t number) {
    if (isEndMarker(place))
        return;
    // Only the record changes: the bitmap does not learn of the new number, which the caller marks
    // with markNumber if it is to count as taken.
    std::uint8_t* p = raw() + place + textLengthOf(place) + 2;
    auto value = static_cast<std::uint16_t>(number);
    p[0] = static_cast<std::uint8_t>(value & 0xFF);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

} // namespace vok
