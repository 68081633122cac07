// The card viewer and editor: one card in a box, its eleven fields typed
// over in place through one editing position 0..245 (the card's character
// cells in screen order). Four modes: new cards, viewing and changing
// cards, deleting cards one by one with a yes/no answer, and the card
// template. Saving puts the card back at its sorted place, marks it edited
// and selects a changed card for the next transfer.
#pragma once

#include "core/message_numbers.h"
#include "ui/line_editor.h"

namespace vok {

// Modes of runCardEditor; the title message is 146 + mode.
enum EditorMode : int {
    EditorDelete = -1,
    EditorNew = 0,
    EditorView = 1,
    EditorTemplate = 2,
};
// Position arguments besides a card position.
constexpr int EditorFromMenu = -1;
constexpr int EditorFromBrowserInsert = -2;

constexpr int EditPositions = 246; // editing positions of a card
constexpr int EditNumberRowsStart = 120;
constexpr int TemplatePosition = 0x7FFF;
constexpr int CardTitleSelectedBit = 0x8000;

// The card window (screen coordinates).
constexpr int CardWindowLeft = 18, CardWindowTop = 8, CardWindowRight = 79, CardWindowBottom = 24;

// Runs the editor; the result is -1 when there was no card to work on or
// the card prompt was cancelled, otherwise the position of the card worked
// on (after a save) or the position argument (after Esc).
int runCardEditor(EditorMode mode, int argument);

// Asks for a card by name (prompt at content row 6, line editor flags):
// its position, -1 cancelled, -2 not found (the user was told).
int cardPrompt(const char* prompt, int flags);
// What a card field lends the line editor: the list search, the field
// characters, the preview's card box and its cells.
EditContext cardEditContext();

// The card box with its title and the side labels (card window).
void drawCard(int position, int numberOffset);
// The title and the box with the card's fields, in the current window.
void drawCardBox(int position, int numberOffset);
// The card's title line with its mark (bit 15 of position: show selected).
void drawCardTitle(int position, int numberOffset);
// What the save question asks about.
enum SaveQuestion : int { SaveTheTemplate = 0, SaveTheCard = 1 };
// The save question: 1 yes, 0 no, -1 Esc; 1 at once when skip is set.
int askSaveCard(SaveQuestion question, bool skip);
// Before the program is left from inside the editor: a changed card is
// saved or dropped as the user answers; false when the user goes back to
// it (Esc, or a card too incomplete to save).
bool settleOpenCard();

// Where an editing position lies: field, column in the field and the
// cell of the card window (1-based column and line).
struct FieldCell {
    int field = 0;
    int column = 0;
    int cellX = 1;
    int cellY = 1;
};
// The field and cell of an editing position (taken modulo 246).
FieldCell positionToField(int position);
// The editing position of column 0 of a field.
int fieldStartPosition(int field);

} // namespace vok
