// The record store: every card of the open card file in one contiguous byte
// area, packed back to back (text, zero byte, mark byte, 16-bit little-endian
// number), ended by four zero bytes. Every byte behind the end marker is zero
// (except the deleted-card stack, which grows down from the top of the area).
// The store hands out record numbers from a bitmap, finds cards by list
// position through a lazily rebuilt index, holds a temporary secondary list
// behind the main one (the file picker's names) and keeps the deleted-card
// stack. Snapshots write the area to disk as it lies, so its layout is a file
// format. There is exactly one store; all operations act on it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <vector>

#include "store/fields.h"

namespace vok {

// Mark byte bits.
constexpr std::uint8_t MarkStoredSelected = 0x01; // stored "+" or "-"
constexpr std::uint8_t MarkToggled = 0x02;        // flipped by select actions
constexpr std::uint8_t MarkP = 0x04;              // in the P state now
constexpr std::uint8_t MarkStoredDeletion = 0x08; // stored "-"
constexpr std::uint8_t MarkStoredP = 0x10;        // stored "*"
constexpr std::uint8_t MarkEdited = 0x20;         // changed in the editor, not yet sent

// Marks a card gets from its card-file prefix.
constexpr std::uint8_t MarkFileNone = 0x00;
constexpr std::uint8_t MarkFileSelected = 0x01; // "+"
constexpr std::uint8_t MarkFileDeletion = 0x09; // "-" (the number is negative too)
constexpr std::uint8_t MarkFileP = 0x14;        // "*"

// Card states, derived from the mark byte and the sign of the number.
constexpr int StateNone = 0;
constexpr int StateSelected = 1;
constexpr int StateP = 2;
constexpr int StateDeletion = -1;

// indexState values.
constexpr std::int16_t IndexWalking = -1; // lookups walk the list
constexpr std::int16_t IndexStale = 0;    // the next lookup rebuilds the index
constexpr std::int16_t IndexValid = 1;

constexpr std::uint32_t DefaultStoreSize = 0x30000; // without "/buff:"
constexpr std::size_t NumberBitmapBytes = 1024;
constexpr int HighestNumber = 8191;         // record numbers are 1..8191
constexpr int PositionIndexEntries = 2048;  // 2047 cards plus the end marker
constexpr std::uint32_t RecordOverhead = 4; // terminator, mark, two number bytes
constexpr std::uint32_t StackMargin = 10;   // records never come closer to the stack
// Zero bytes kept behind StoreSize: room for an end marker behind a full store
// and for the 20 bytes a snapshot writes behind the end marker.
constexpr std::uint32_t AreaSpareBytes = 32;
constexpr std::uint32_t PlaceNone = 0xFFFFFFFF; // "unset" for places
constexpr int SplitNone = -100;                 // splitPosition when no card is split

struct RecordStore {
    // The record area: storeSize bytes plus AreaSpareBytes that stay zero.
    std::vector<std::uint8_t> bytes;
    std::uint32_t storeSize = 0;

    std::array<std::uint8_t, NumberBitmapBytes> numberBitmap{};
    std::int16_t numberCursor = 0; // last number given out or highest loaded

    std::array<std::uint32_t, PositionIndexEntries> positionIndex{};
    std::int16_t indexState = IndexStale;
    int indexedCards = 0; // cards the last rebuild walked

    std::int16_t count = 0;        // cards in the current list
    std::int16_t savedCount = 0;   // the main list's count while a secondary list is open
    int fieldCount = 11;           // fields per record of the current list (11 or 1)
    std::int16_t changeCount = 0;  // unsaved additions and changes; callers adjust it
    std::int16_t flaggedCount = 0; // cards with MarkToggled, set by countMarks

    std::uint32_t secondaryStart = PlaceNone; // PlaceNone: no secondary list
    std::uint32_t stackTop = PlaceNone;       // lowest stack entry; PlaceNone: empty

    // Cached place of the current list's end marker (PlaceNone: walk to find it).
    std::uint32_t endPlace = PlaceNone;

    // Record access (record_access.h): the split card and its field buffers.
    std::array<char, FieldBufferBytes> fieldBuffers{};
    int splitPosition = SplitNone;                  // SplitNone or -1: no card split
    std::uint32_t splitPlace = PlaceNone;           // place of the split card
    std::array<char, CardTextBytes> cardText{};     // working text
    std::int16_t cardNumber = 0;                    // of the split card, with its sign
    std::uint8_t cardMark = 0;                      // of the split card
    std::array<char, CardTextBytes> cardTemplate{}; // text of a new card
    bool hasTemplate = false;
    int lastAddedPosition = -1; // list position of the card addCardUnique added last

    // Counts by state, set by countMarks.
    int markedCount = 0;  // cards not in StateNone
    int markedHigh = 0;   // in StateDeletion
    int markedClass2 = 0; // in StateP
    int markedClass1 = 0; // in StateSelected
};

// The one store of the program.
RecordStore& recordStore();

// Raised by the default store-full handler.
struct StoreFullError : std::exception {
    const char* what() const noexcept override { return "record store full"; }
};

// Called, before anything changes, when an operation would make the records
// exceed StoreSize. The default throws StoreFullError; start-up points it at
// the load recovery point. Should a handler return, the operation changes
// nothing and reports its own failure value. nullptr restores the default.
void setStoreFullHandler(void (*handler)());

// Allocates the area of storeSizeBytes (plus spare) and sets the start state:
// area and bitmap cleared (number 0 set), counts 0, fieldCount 11, the card
// template of record access reset. False when the memory cannot be had or
// the size exceeds what 32-bit places can address; the store is then unusable.
bool initStore(std::uint32_t storeSizeBytes);

// Read-only view of the whole area (snapshots write it as it lies).
const std::uint8_t* area();
// Bytes in the area: StoreSize plus the spare bytes behind it.
std::uint32_t areaSize();
// StoreSize.
std::uint32_t storeSize();

// Result of loadArea.
struct AreaLoad {
    int cards = 0;         // well-formed cards now in the store
    bool complete = false; // the bytes held a whole list that fitted
};
// Replaces the area with the given bytes (a snapshot's record area): closes
// the secondary list, empties the stack, copies at most StoreSize bytes, then
// walks the records and cuts the list at the first record that does not lie
// whole inside the bytes copied; every byte behind the end marker is zeroed.
// count, the bitmap and numberCursor are left to the caller; the index
// becomes stale (walking mode stays).
AreaLoad loadArea(const std::uint8_t* data, std::size_t length);
// The same for bytes that `read` puts straight into the area (it is given
// the area and at most StoreSize; it answers the bytes it put there), so a
// file's area is copied once. Complete only when all `length` bytes came.
AreaLoad loadAreaInPlace(std::size_t length,
                         const std::function<std::size_t(std::uint8_t*, std::size_t)>& read);

// Empties the store for a new or reloaded file: area zeroed, count and
// savedCount 0, secondary list and stack gone, numberCursor 0, bitmap reset
// (only number 0 set), fieldCount 11, index stale.
void resetStore();
// Zeroes from place to StoreSize and discards the stack; a valid index
// becomes stale. A place at or beyond StoreSize only discards the stack.
void clearFrom(std::uint32_t place);
// Overlapping move inside the first StoreSize bytes; false (nothing moved)
// when either range leaves them. A valid index becomes stale.
bool moveBytes(std::uint32_t to, std::uint32_t from, std::uint32_t length);
// Place of the end marker of the current list (the secondary list's while open).
std::uint32_t bytesInUse();

// Gives out the next free number above numberCursor (wrapping once to the
// lowest free number above 0) and marks it; 8191 when every number is taken.
std::int16_t allocateNumber();
// Marks |n| as in use; false (bitmap untouched) when |n| is 0 or above 8191.
bool markNumber(int n);
// True when |n| is marked in the bitmap (false for numbers outside it).
bool numberInUse(int n);

// Place of the record after the one at place; the same place for the end
// marker (or any place outside the area).
std::uint32_t nextRecord(std::uint32_t place);
// Place of the card at a list position of the current list; any position
// outside 0..count-1 gives the current list's end marker.
std::uint32_t recordAt(int position);
// Fills the index from the main list; valid when the cards walked equal
// count, stale otherwise. A list of more than 2047 cards sets walking mode.
// Does nothing while a secondary list is open (the index is not used then).
void rebuildIndex();
// Bulk operations: lookups walk the list until countMarks or endWalkingMode.
void setWalkingMode();
// Walking mode ends (the index is stale and rebuilt at the next lookup).
void endWalkingMode();
// Marks a valid index stale (after a change that moves records).
void markIndexStale();

// Store-full check for adding bytes to the current list: true when they fit;
// otherwise calls the store-full handler (and answers false if it returns).
bool ensureRoom(std::uint32_t addedBytes);
// Store-full check for a new card of recordBytes (text length plus 4); the
// 16-bit count is a limit too.
bool ensureRoomForCard(std::uint32_t recordBytes);
// Writes a card behind the last card of the current list without sorting
// (loading in file order): store-full check with text length plus 4, stack
// discarded if needed, count raised, index stale. Returns the card's place,
// or PlaceNone for an empty text or a full store whose handler returned.
std::uint32_t appendRecord(const char* text, std::int16_t number, std::uint8_t mark);

// Secondary list: closes an open one, sets walking mode, starts an empty
// list at the main list's end marker, clears the area behind it (discarding
// the stack), savedCount = count, count = 0, fieldCount = 1.
void openSecondaryList();
// Zeroes the secondary list through its end marker, restores count, index
// stale, fieldCount 11. Does nothing when no secondary list is open.
void closeSecondaryList();
// True while a secondary list is open.
bool secondaryListOpen();

// Pushes a deleted card (text and |number|) below the stack's lowest entry;
// false (nothing pushed) for an empty text or when the entry would come within
// 10 bytes of the records.
bool pushDeleted(const char* text, std::int16_t number);
// Takes the most recent entry back into text (capacity bytes, zero-ended)
// and number and zeroes its bytes; false with an empty text when the stack
// is empty.
bool popDeleted(char* text, std::size_t capacity, std::int16_t& number);
// True when the deleted-card stack holds an entry.
bool stackHasEntries();
// Discards the whole stack when records ending at newEnd would come within
// 10 bytes of it.
void discardStackIfNeeded(std::uint32_t newEnd);

// Reading a card at a place; the end marker (and any place outside the
// area) reads as an empty text with mark 0 and number 0.
bool isEndMarker(std::uint32_t place);
const char* textOf(std::uint32_t place);
std::uint32_t textLengthOf(std::uint32_t place);
std::uint8_t markOf(std::uint32_t place);
std::int16_t numberOf(std::uint32_t place); // with its sign
// Changing a card's mark bits or number in place; ignored for the end marker.
void setMarkBits(std::uint32_t place, std::uint8_t bits);
void clearMarkBits(std::uint32_t place, std::uint8_t bits);
void setNumberOf(std::uint32_t place, std::int16_t number);

} // namespace vok
