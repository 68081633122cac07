// The one way text is typed: a bracketed input field at the cursor with a
// character rule (the edit mode), an optional starting text, and a list
// mode in which the cursor keys walk the record store's current list, PgDn
// and PgUp search it, and a small card window previews the card found.
#pragma once

#include "core/message_numbers.h"
#include <string>

namespace vok {

// Edit modes: which characters the field takes.
constexpr int EditDigits = 0;
constexpr int EditFileName = 1;
constexpr int EditText = 2;
constexpr int EditOutputName = 3;
constexpr int EditPath = 4;
constexpr int EditCardField = 5;
constexpr int EditTimeDate = 6;
constexpr int EditFreeText = 7;
constexpr int EditNameWithExtension = 8;

// Flags, combined by the callers.
constexpr int EditListMode = 0x0001;
constexpr int EditAcceptEmpty = 0x0002;
constexpr int EditRequireFull = 0x0004;
constexpr int EditAlwaysAccept = 0x0008;
constexpr int EditPreview = 0x0010;
constexpr int EditDialPrompt = 0x0020;
constexpr int EditAutoSearch = 0x0040;
constexpr int EditShowExtension = 0x0080;
constexpr int EditKeepStart = 0x0100;
constexpr int EditOfferStart = 0x0200;
constexpr int EditOfferAndSearch = 0x0400;
constexpr int EditPlainStart = 0x0800;
constexpr int EditKeepList = 0x1000;
constexpr int EditMasked = 0x2000;

constexpr int EditMaxLength = 63;

// Results besides n + 1 (entry n of the current list).
constexpr int EditCancelled = 0;
constexpr int EditTyped = -1;

struct LineEditorState {
    std::string searchText; // what the last list search looked for
    int previewedCard = -1; // card in the preview window, -1 none
    int dialRotation = 0;   // where the dial-number choice goes on
};

LineEditorState& lineEditor();

// What a caller lends the editor for one field, the way each caller of a
// list view hands it its own callbacks: the file kind whose extension a
// file-name field shows, and for list mode the search of the current list,
// the character rule of card fields, the preview's card box and the cell of
// an editing position, and the dial-number stepping. An entry left empty is
// a feature the field does not offer (a card field then takes the plain
// name and number characters, the preview draws no box).
struct EditContext {
    int fileKind = 0; // 0 card files, 3 CSV
    int (*searchList)(const char* text, int start, int direction) = nullptr;
    int (*filterFieldChar)(int ch, int position, int field) = nullptr;
    void (*drawCardBox)(int position, int numberOffset) = nullptr;
    void (*positionToField)(int editPosition, int& column, int& line) = nullptr;
    // The next telephone number of a card into errorText (empty: none).
    void (*nextDialNumber)(int position) = nullptr;
    // The next card with a dial-marked number (-1: none).
    int (*nextDialCard)(int start, int row, int pair) = nullptr;
};

// Edits text (a starting text is used only when the flags ask for it) in a
// field of maxLength (1..63) characters. 0: Esc; -1: text holds what was
// typed or shown; n + 1: the field stands for entry n of the current list.
int editLine(std::string& text, int mode, int maxLength, int flags,
             const EditContext& context = {});

// Records the card in previewedCard; with EditPreview draws it in the lower
// right window (-1 clears it) with highlight, when found, highlighted.
void showCardPreview(int position, int flags, const std::string& highlight,
                     const EditContext& context = {});

// errorText := name + ".VOK" (kind 0), ".CSV" (kind 3) or ".*"; returns it.
const std::string& nameWithExtension(int kind, const std::string& name);
// Removes trailing blanks in place; returns the text.
std::string& trimTrailingBlanks(std::string& text);
char* trimTrailingBlanks(char* text);
// Ends the text at its first line break.
std::string& cutAtLineBreak(std::string& text);

} // namespace vok
