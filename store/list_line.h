// The parts of the record store that draw: the one-line list form of a card
// and the report of a card field too long for its buffer.
#pragma once

namespace vok {

// At column 1 of window line row + 3: the card's state character, then its
// number in the list, Line1, Number1 and Label1, in the state's attributes.
void drawListLine(int position, int row);

// The field-format report: a diagnostic line at the top left, "Record
// Format Error" on screen line 18, a wait for a key (Esc ends the program),
// then the screen as it was.
void reportRecordFormatError(int field, int length, long textPos, long cardPlace, long bufferPlace,
                             int width);

// Start-up: the store reports format errors here and redraws the record
// counts after every mark change.
void installListLineHandlers();

} // namespace vok
