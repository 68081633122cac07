// Fields, sorted insertion, replacement, deletion and the mark operations on
// the current list of the record store.
#include "store/record_access.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vok {

namespace {

// Edits the cards of the current list in place, in one byte area where each record is its text, a
// zero byte, a mark byte and a number. splitCard copies a record into the shared field buffers,
// and replaceText joins those buffers and writes them back. addCardUnique looks for a duplicate
// and hands the position it reached to insertSorted. Operations that shift records must also
// update endPlace and mark the index stale. A card's state comes from its mark bits together with
// the sign of its number, so the mark operations keep the two in step.
void ignoreFieldFormatError(int, int, long, long, long, int) {}
void ignoreMarksChanged() {}

FieldFormatErrorHandler gFieldFormatError = ignoreFieldFormatError;
void (*gMarksChanged)() = ignoreMarksChanged;

// PlaceNone in secondaryStart means no secondary list is open, and the walk begins at the start of
// the area.
std::uint32_t listStart() {
    RecordStore& s = recordStore();
    return s.secondaryStart == PlaceNone ? 0 : s.secondaryStart;
}

// The card at a list position, or PlaceNone when the position holds none.
std::uint32_t cardPlaceAt(int position) {
    std::uint32_t place = recordAt(position);
    return isEndMarker(place) ? PlaceNone : place;
}

std::int16_t negated(std::int16_t n) {
    return static_cast<std::int16_t>(-static_cast<int>(n));
}

std::int16_t magnitude(std::int16_t n) {
    return n < 0 ? negated(n) : n;
}

// Replaces the whole mark byte: all eight bits are cleared first, because setting bits alone would
// leave old ones behind.
void writeMark(std::uint32_t place, std::uint8_t mark) {
    clearMarkBits(place, 0xFF);
    setMarkBits(place, mark);
}

// Length of a text's sort key: its first line cut to 18 characters, or at
// most 31 characters of a text without line feed.
std::size_t keyLength(const char* text) {
    // The first line "Smith" gives 5, a first line of 25 characters gives 18, and 40 characters
    // without a line feed give 31.
    for (std::size_t i = 0; i < static_cast<std::size_t>(SingleLineKeyLength); ++i) {
        if (text[i] == 0)
            return i;
        if (text[i] == '\n')
            return std::min<std::size_t>(i, SortKeyLength);
    }
    // No zero byte was met in the first 31 characters, so searching from there stays inside the
    // text. A line feed further on means the first line is longer than 18.
    if (std::strchr(text + SingleLineKeyLength, '\n'))
        return SortKeyLength;
    return SingleLineKeyLength;
}

// Keys compare as unsigned bytes; a key that is the beginning of another sorts first.
int compareKeys(const char* a, std::size_t aLength, const char* b, std::size_t bLength) {
    // Only the common length is compared, as keys are not zero-terminated at their cut. "Smi"
    // against "Smith" ties here, and the lengths then put "Smi" first.
    int c = std::memcmp(a, b, std::min(aLength, bLength));
    if (c != 0)
        return c;
    if (aLength == bLength)
        return 0;
    return aLength < bLength ? -1 : 1;
}

} // namespace

void setFieldFormatErrorHandler(FieldFormatErrorHandler handler) {
    // A null handler becomes the empty default, so the place that calls it needs no test.
    gFieldFormatError = handler ? handler : ignoreFieldFormatError;
}

void setMarksChangedHandler(void (*handler)()) {
    gMarksChanged = handler ? handler : ignoreMarksChanged;
}

char* fieldBuffer(int field) {
    if (field < 0 || field >= CardFieldCount)
        return nullptr;
    return recordStore().fieldBuffers.data() + kFieldSlots[field].offset;
}

int fieldWidth(int field) {
    if (field < 0 || field >= CardFieldCount)
        return 0;
    return kFieldSlots[field].width;
}

int numberAt(int position) {
    // The sign belongs to the deletion mark and is not part of the record number.
    return std::abs(static_cast<int>(numberOf(recordAt(position))));
}

std::uint32_t markPlace(std::uint32_t place) {
    if (place >= areaSize())
        return PlaceNone;
    // Steps over the text and its zero byte: a text of 10 bytes at place 100 has its mark at 111
    // and its number at 112.
    return place + textLengthOf(place) + 1;
}

std::uint32_t numberPlace(std::uint32_t place) {
    if (place >= areaSize())
        return PlaceNone;
    return place + textLengthOf(place) + 2;
}

int cardState(std::uint32_t place) {
    // Both parts are needed: low bits 1 or 2 with number 7 mean selected, the same bits with -7
    // mean deletion. With low bits 0, 3, 6 or 7 the sign is ignored and the card counts as
    // unmarked.
    std::uint8_t low = markOf(place) & 0x07;
    bool negative = numberOf(place) < 0;
    switch (low) {
    case 1:
    case 2:
        return negative ? StateDeletion : StateSelected;
    case 4:
    case 5:
        return negative ? StateDeletion : StateP;
    default:
        return StateNone;
    }
}

bool isPOrStoredP(std::uint32_t place) {
    return cardState(place) == StateP || (markOf(place) & MarkStoredP) != 0;
}

void resetFieldBuffers() {
    RecordStore& s = recordStore();
    // The zeros go in first; the spaces then cover only each width and leave the terminating zero
    // behind it.
    s.fieldBuffers.fill(0);
    for (const FieldSlot& f : kFieldSlots)
        std::memset(s.fieldBuffers.data() + f.offset, ' ', f.width);
}

void splitCard(int position) {
    RecordStore& s = recordStore();
    // The buffers are reused while the position is unchanged. insertSorted and deleteAt therefore
    // reset splitPosition, since the same position may then hold another card.
    if (position == s.splitPosition)
        return;
    resetFieldBuffers();

    std::uint32_t place = position >= 0 && position < s.count ? cardPlaceAt(position) : PlaceNone;
    const char* source;
    if (place != PlaceNone) {
        s.splitPlace = place;
        // At most 258 bytes are copied into the zeroed buffer, so the text ends with a zero byte
        // even when cut.
        std::size_t length = std::min<std::size_t>(textLengthOf(place), CardTextBytes - 1);
        s.cardText.fill(0);
        std::memcpy(s.cardText.data(), textOf(place), length);
        s.cardNumber = numberOf(place);
        s.cardMark = markOf(place);
        source = s.cardText.data();
    } else {
        s.splitPlace = PlaceNone;
        // Forces an end on the template so that strlen below cannot run past it.
        s.cardTemplate.back() = 0;
        source = s.cardTemplate.data();
    }

    const std::size_t textLength = std::strlen(source);
    const long reportPlace = place == PlaceNone ? -1L : static_cast<long>(place);
    const int fields = std::min(s.fieldCount, static_cast<int>(CardFieldCount));
    std::size_t start = 0;
    // start may equal textLength, which is the empty field behind a final line feed. For
    // "Ann\nBob" the fields are 0 to 3 and 4 to 7; start then becomes 8, beyond the length of 7,
    // and the loop ends.
    for (int i = 0; textLength > 0 && i < fields && start <= textLength; ++i) {
        std::size_t end = textLength;
        // The last field takes all the remaining text, including further line feeds.
        if (i < fields - 1) {
            const char* lf = std::strchr(source + start, '\n');
            if (lf)
                end = static_cast<std::size_t>(lf - source);
        }
        std::size_t length = end - start;
        const FieldSlot& f = kFieldSlots[i];
        if (length > static_cast<std::size_t>(f.width))
            gFieldFormatError(i, static_cast<int>(length), static_cast<long>(start), reportPlace,
                              f.offset, f.width);
        else
            std::memcpy(s.fieldBuffers.data() + f.offset, source + start, length);
        start = end + 1;
    }
    s.splitPosition = position;
}

char* joinFields(char* target) {
    RecordStore& s = recordStore();
    // With all eleven fields full the result is 246 characters, ten line feeds and a zero byte,
    // 257 bytes in all, which fits CardTextBytes.
    std::memset(target, 0, CardTextBytes);
    const int fields = std::min(s.fieldCount, static_cast<int>(CardFieldCount));
    std::size_t out = 0;
    for (int i = 0; i < fields; ++i) {
        const FieldSlot& f = kFieldSlots[i];
        // A preview may leave a line break where a buffer's zero byte was, so
        // a buffer is never read beyond its width.
        const char* buffer = s.fieldBuffers.data() + f.offset;
        std::size_t end = strnlen(buffer, f.width);
        std::size_t begin = 0;
        while (begin < end && (buffer[begin] == ' ' || buffer[begin] == '\t'))
            ++begin;
        while (end > begin && buffer[end - 1] == ' ')
            --end;
        std::memcpy(target + out, buffer + begin, end - begin);
        out += end - begin;
        // Empty fields get their line feed too, so later fields keep their index when the text is
        // split again. Blank fields therefore give an empty text only when there is no more than
        // one field.
        if (i < fields - 1)
            target[out++] = '\n';
    }
    target[out] = 0;
    return target;
}

int insertSorted(const char* text, std::int16_t number, std::uint8_t mark, int startPosition) {
    RecordStore& s = recordStore();
    // A text taken from the area itself would move under the insertion.
    std::string copy;
    const auto* raw = reinterpret_cast<const std::uint8_t*>(text);
    if (raw >= area() && raw < area() + areaSize()) {
        copy = text;
        text = copy.c_str();
    }
    auto length = static_cast<std::uint32_t>(std::strlen(text));
    if (length == 0)
        return -1;
    const std::uint32_t size = length + RecordOverhead;
    // Checked before any byte moves, so a refusal leaves the list as it was.
    if (!ensureRoomForCard(size))
        return -1;
    if (startPosition < 0)
        startPosition = 0;

    const std::size_t key = keyLength(text);
    const std::uint32_t end = bytesInUse();
    std::uint32_t place = end;
    // A start at or behind the end of the list appends the card without comparing keys. The caller
    // must not start behind the sorted place, because the search only goes forward.
    int position = s.count;
    if (startPosition < s.count) {
        place = recordAt(startPosition);
        position = startPosition;
        while (!isEndMarker(place)) {
            const char* other = textOf(place);
            // Only a greater key stops the walk, so the new card lands behind those with an equal
            // key.
            if (compareKeys(other, keyLength(other), text, key) > 0)
                break;
            place = nextRecord(place);
            ++position;
        }
    }

    discardStackIfNeeded(end + size);
    std::uint8_t* bytes = recordStore().bytes.data();
    // Opens a gap by moving the following records and the end marker. With place 150, end 200 and
    // size 24, the 50 bytes of cards plus RecordOverhead move from 150 to 174. The ranges overlap,
    // hence memmove.
    std::memmove(bytes + place + size, bytes + place, end + RecordOverhead - place);
    std::memcpy(bytes + place, text, length);
    bytes[place + length] = 0;
    bytes[place + length + 1] = mark;
    // The number is written last because its place is found from the text length, which needs the
    // new text and its zero byte.
    setNumberOf(place, number);

    s.endPlace = end + size;
    ++s.count;
    s.splitPosition = SplitNone;
    markIndexStale();
    return position;
}

bool replaceText(int position) {
    RecordStore& s = recordStore();
    std::uint32_t place = cardPlaceAt(position);
    if (place == PlaceNone)
        return false;
    // cardText serves as the work buffer and holds the joined text afterwards, even when false is
    // returned.
    joinFields(s.cardText.data());
    const auto newLength = static_cast<std::uint32_t>(std::strlen(s.cardText.data()));
    if (newLength == 0)
        return false;
    const std::uint32_t oldLength = textLengthOf(place);
    // Mark and number lie behind the text, where a longer text or the moved tail can overwrite
    // them, so they are saved and written again at the end.
    const std::uint8_t mark = markOf(place);
    const std::int16_t number = numberOf(place);
    const std::uint32_t end = bytesInUse();

    // Only growth needs room: from 20 to 25 characters, 5 more bytes are requested.
    if (newLength > oldLength) {
        if (!ensureRoom(newLength - oldLength))
            return false;
        discardStackIfNeeded(end + (newLength - oldLength));
    }
    std::uint8_t* bytes = s.bytes.data();
    if (newLength != oldLength) {
        // The tail starts behind the whole old record and includes the end marker. A changed Line1
        // does not move the card, so the sort order is not restored here.
        const std::uint32_t tail = place + oldLength + RecordOverhead;
        std::memmove(bytes + place + newLength + RecordOverhead, bytes + tail,
                     end + RecordOverhead - tail);
        const std::uint32_t newEnd = end + newLength - oldLength;
        // A shorter text leaves old bytes behind the moved end marker. From 25 to 20 characters,
        // five bytes are cleared.
        if (newLength < oldLength)
            std::memset(bytes + newEnd + RecordOverhead, 0, oldLength - newLength);
        s.endPlace = newEnd;
        markIndexStale();
    }
    std::memcpy(bytes + place, s.cardText.data(), newLength);
    bytes[place + newLength] = 0;
    bytes[place + newLength + 1] = mark;
    setNumberOf(place, number);
    return true;
}

std::uint32_t deleteAt(int position) {
    RecordStore& s = recordStore();
    std::uint32_t place = recordAt(position);
    // The split cache and the index are dropped even if no card is deleted, so the place is looked
    // up before this.
    s.splitPosition = SplitNone;
    markIndexStale();
    if (isEndMarker(place) || position < 0 || position >= s.count)
        return place;
    const std::uint32_t size = textLengthOf(place) + RecordOverhead;
    const std::uint32_t end = bytesInUse();
    std::uint8_t* bytes = s.bytes.data();
    // The end marker is not moved; the zeros written next take its place. With place 100, size 24
    // and end 200, 76 bytes move from 124 to 100, bytes 176 to 199 are cleared and the list ends
    // at 176.
    std::memmove(bytes + place, bytes + place + size, end - (place + size));
    std::memset(bytes + end - size, 0, size);
    s.endPlace = end - size;
    --s.count;
    // The place now holds the card that followed, or the end marker if the last card was deleted.
    return place;
}

int addCardUnique(CardSource source, std::uint8_t mark, const char* linkText) {
    RecordStore& s = recordStore();
    const char* text;
    if (source == CardSource::LinkBuffer) {
        const char* lf = linkText ? std::strchr(linkText, '\n') : nullptr;
        if (!lf)
            return 0;
        // Skips the number line: "12\nSmith" yields "Smith". A frame ending at that line feed
        // gives an empty text and is refused below.
        text = lf + 1;
    } else {
        s.cardText.back() = 0;
        text = s.cardText.data();
    }
    const auto length = static_cast<std::uint32_t>(std::strlen(text));
    if (length == 0)
        return 0;

    setWalkingMode();
    // The list is in the order of the sort keys, cards of equal keys as they
    // came: every card up to the first greater key may be the same text.
    const std::size_t key = keyLength(text);
    std::uint32_t place = listStart();
    int position = 0;
    while (!isEndMarker(place)) {
        const char* other = textOf(place);
        if (compareKeys(other, keyLength(other), text, key) > 0)
            break;
        // The whole text must match, not just the key. For working text an equal card marked for
        // deletion is passed over, so the text can be added again; for a link frame such a card
        // still blocks it.
        if (std::strcmp(other, text) == 0 &&
            (source == CardSource::LinkBuffer || cardState(place) != StateDeletion))
            return 0;
        place = nextRecord(place);
        ++position;
    }

    // The room is checked before the count and the bitmap change.
    if (!ensureRoomForCard(length + RecordOverhead))
        return 0;
    ++s.changeCount;
    std::int16_t number = allocateNumber();
    // The sign must agree with the mark, since cardState reports a deletion only for a negative
    // number.
    if (mark == MarkFileDeletion)
        number = negated(number);
    // The walk stopped at the first greater key or the end of the list, so insertSorted has no
    // further cards to pass.
    s.lastAddedPosition = insertSorted(text, number, mark, position);
    return 1;
}

void toggleSelect(int position, bool deletionMode) {
    std::uint32_t place = cardPlaceAt(position);
    if (place == PlaceNone)
        return;
    const int state = cardState(place);
    std::int16_t number = numberOf(place);
    if (state == StateDeletion || deletionMode)
        number = negated(number);
    const bool negative = number < 0;
    setNumberOf(place, number);
    // The bit flips when the card enters or leaves the marked states, not when it changes between
    // them. In deletion mode, an unmarked card 5 becomes -5 with the bit flipped, while a selected
    // card 5 becomes -5 with the bit kept. A second deletion toggle gives 5 and flips the bit,
    // unmarking it.
    if ((negative && state == StateNone) || (!negative && state != StateNone) || !deletionMode)
        writeMark(place, markOf(place) ^ MarkToggled);
    gMarksChanged();
}

void toggleP(int position) {
    RecordStore& s = recordStore();
    std::uint32_t place = cardPlaceAt(position);
    if (place == PlaceNone)
        return;
    const bool wasP = cardState(place) == StateP;
    // Entering or leaving the P state removes a deletion mark, so the number becomes positive in
    // both cases.
    setNumberOf(place, magnitude(numberOf(place)));
    std::uint8_t mark = markOf(place) & static_cast<std::uint8_t>(~(MarkToggled | MarkP));
    if (wasP) {
        // A card stored as selected returns to that selection when it leaves the P state.
        if (mark & MarkStoredSelected)
            mark |= MarkToggled;
        writeMark(place, mark);
        if (cardState(place) != StateP && (mark & MarkStoredP) == 0)
            --s.changeCount;
    } else {
        // Only a departure from the stored state counts as a change. A card not stored as P adds
        // one on entering, which is taken back on leaving; a card stored as P changes nothing
        // either way.
        if ((mark & MarkStoredP) == 0)
            ++s.changeCount;
        writeMark(place, mark | MarkP);
    }
    gMarksChanged();
}

void revertMarks() {
    for (std::uint32_t place = listStart(); !isEndMarker(place); place = nextRecord(place)) {
        // Clears only the working bits; the stored bits remain, and the sign and P bit are rebuilt
        // from them.
        std::uint8_t mark = markOf(place) & static_cast<std::uint8_t>(~(MarkToggled | MarkP));
        std::int16_t number = magnitude(numberOf(place));
        if (mark & MarkStoredDeletion)
            number = negated(number);
        if (mark & MarkStoredP)
            mark |= MarkP;
        writeMark(place, mark);
        setNumberOf(place, number);
    }
    gMarksChanged();
}

void clearMarks(ClearMarksMode mode) {
    const bool forgetP = mode == ClearAllMarksAndP || mode == ClearKeepingDeletionDropP;
    const bool keepDeletion = mode == ClearKeepingDeletionDropP || mode == ClearKeepingDeletionAndP;
    for (std::uint32_t place = listStart(); !isEndMarker(place); place = nextRecord(place)) {
        // The P bits go before the state is read, so the tests below see the card without them.
        if (forgetP)
            clearMarkBits(place, MarkP | MarkStoredP);
        const int state = cardState(place);
        // Unmarked cards must be skipped because the bit below is flipped, not cleared, and would
        // be switched on for them.
        if (state == StateNone || (state == StateDeletion && keepDeletion))
            continue;
        setNumberOf(place, magnitude(numberOf(place)));
        writeMark(place, markOf(place) ^ MarkToggled);
    }
    gMarksChanged();
}

void countMarks() {
    RecordStore& s = recordStore();
    endWalkingMode();
    int marked = 0;
    int deletion = 0;
    int p = 0;
    int flagged = 0;
    for (std::uint32_t place = listStart(); !isEndMarker(place); place = nextRecord(place)) {
        const int state = cardState(place);
        if (state != StateNone)
            ++marked;
        if (state == StateDeletion)
            ++deletion;
        if (state == StateP)
            ++p;
        // Counts the raw bit, whatever state the card is in, so this total can differ from the
        // marked one.
        if (markOf(place) & MarkToggled)
            ++flagged;
    }
    s.markedCount = marked;
    s.markedHigh = deletion;
    s.markedClass2 = p;
    // The rest are the selected cards: 10 marked with 3 deletions and 2 in the P state leave 5.
    s.markedClass1 = marked - deletion - p;
    s.flaggedCount = static_cast<std::int16_t>(flagged);
}

bool anyEdited() {
    for (std::uint32_t place = listStart(); !isEndMarker(place); place = nextRecord(place)) {
        // The first hit ends the walk; an empty list gives false.
        if (markOf(place) & MarkEdited)
            return true;
    }
    return false;
}

int trimmedLength(const char* text) {
    std::size_t n = std::strlen(text);
    // Only spaces are dropped, so a trailing tab counts; a text of nothing but spaces gives 0.
    while (n > 0 && text[n - 1] == ' ')
        --n;
    return static_cast<int>(n);
}

} // namespace vok
