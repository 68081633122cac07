// Record access: the working operations of the card views, the file code and
// the link on the record store. A card is split into the eleven fixed-width
// field buffers and joined back; cards are inserted at their sorted place
// (by the first 18 characters of Line1, as unsigned bytes), replaced,
// deleted, added while skipping duplicates, and marked. All operations act on
// the current list (the secondary list while one is open) and look cards up
// through recordAt, so a position outside the list means the end marker and
// changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "store/fields.h"
#include "store/record_store.h"

namespace vok {

// Where addCardUnique takes the new card's text from.
enum class CardSource {
    WorkingText, // cardText
    LinkBuffer,  // a received frame: number line, line feed, card text
};

// Reports a field longer than its buffer while splitting: field index, its
// length, its offset in the card text, the card's place (-1 for the
// template), the buffer's offset in FieldBuffers and the buffer's width. The
// field stays blank and splitting goes on when the handler returns. The
// default does nothing; nullptr restores it.
using FieldFormatErrorHandler = void (*)(int field, int length, long textPos, long cardPlace,
                                         long bufferPlace, int width);
void setFieldFormatErrorHandler(FieldFormatErrorHandler handler);
// Called at the end of every mark operation (the status line's counts). The
// default does nothing; nullptr restores it.
void setMarksChangedHandler(void (*handler)());

// The buffer of field i (0..10) inside FieldBuffers; the card editor edits it in place.
char* fieldBuffer(int field);
// Width of field i.
int fieldWidth(int field);

// Absolute record number of the card at a position (0 outside the list).
int numberAt(int position);
// Place of a card's mark byte, of its number.
std::uint32_t markPlace(std::uint32_t place);
std::uint32_t numberPlace(std::uint32_t place);
// StateNone, StateSelected, StateDeletion or StateP of the card at place.
int cardState(std::uint32_t place);
// True when the card is in StateP or was stored in the P state.
bool isPOrStoredP(std::uint32_t place);

// Every field buffer full of spaces with its terminating zero.
void resetFieldBuffers();
// Fills the field buffers from the card at position (cardText, cardNumber,
// cardMark and splitPlace too), or from cardTemplate for a position outside
// the list. Cached: nothing is done when position equals splitPosition. A
// field longer than its width is reported and left blank.
void splitCard(int position);
// Joins the field buffers (leading spaces and tabs, trailing spaces dropped)
// into target (at least CardTextBytes): fields separated by line feeds.
char* joinFields(char* target);
// Inserts a card behind every card from startPosition on whose key is not
// greater; returns its position. Store-full check first. -1 (nothing
// changed) for an empty text or a full store whose handler returned. A
// negative startPosition counts as 0.
int insertSorted(const char* text, std::int16_t number, std::uint8_t mark, int startPosition);
// Replaces the text of the card at position by the joined field buffers,
// keeping its place in the list, mark and number; false (nothing changed)
// outside the list, for an empty joined text or a full store whose handler returned.
bool replaceText(int position);
// Deletes the card at position (its number stays taken); returns the place
// where it stood (the end marker's place outside the list).
std::uint32_t deleteAt(int position);
// Adds a card unless an equal text exists (from the working text an equal
// deletion-marked card does not count); a new number (negative for mark
// MarkFileDeletion), sorted insertion, changeCount raised, lastAddedPosition
// set. linkText is the received frame for CardSource::LinkBuffer. 1 when
// added, 0 when skipped or the handler of a full store returned.
int addCardUnique(CardSource source, std::uint8_t mark, const char* linkText = nullptr);

// Select action (deletionMode false) or deletion mark (true) on a card.
void toggleSelect(int position, bool deletionMode);
// Puts a card into the P state or takes it out, adjusting changeCount.
void toggleP(int position);
// Every card of the current list gets back the state it was stored with.
void revertMarks();
// What clearMarks keeps.
enum ClearMarksMode : int {
    ClearAllMarks = 0,             // every mark; P bits stay
    ClearAllMarksAndP = 1,         // every mark and the P bits
    ClearKeepingDeletionDropP = 2, // deletion marks stay, P bits go
    ClearKeepingDeletionAndP = 4,  // deletion marks and P bits stay
};
// Unmarks the cards of the current list as the mode says.
void clearMarks(ClearMarksMode mode);
// Walks the current list and sets markedCount, markedHigh, markedClass2,
// markedClass1 and flaggedCount; ends walking mode.
void countMarks();
// True when some card of the current list has MarkEdited.
bool anyEdited();
// Length of text without trailing spaces.
int trimmedLength(const char* text);

} // namespace vok
