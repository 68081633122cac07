// Finding cards in the current list: the character rule of the card fields
// (shared by the card editor, the browser's search and the line editor's
// card mode), the card prompt's lookup by first line and the list search
// with its match types, directions and the browser's incremental mode.
// Searches read the cards' stored texts and never touch the field buffers,
// so a card being edited keeps its buffers while the list is searched.
#pragma once

namespace vok {

// The direction argument of searchCards for the incremental search.
constexpr int SearchIncremental = 99;
// The prefix longer texts are never searched for.
constexpr int SearchPrefixMax = 33;

// The character to store or search for in a field (upper-cased, accents
// folded), or 0 when the field does not take it. Field 1 stands for any
// name character, field 5 for any number character.
int filterFieldChar(int ch, int position, int field);
// True when filterFieldChar takes ch as a name (or number) character.
bool isNameChar(int ch);
bool isNumberChar(int ch);

// Position of the first card whose Line1 begins with text (one character:
// its first character), or, failing that with keyShift set, whose text
// contains it; -1 when none does.
int findCard(const char* text);

// Position of the card matching text from start in a direction (1, -1 or
// SearchIncremental), with wrap-around; -1 when none matches. A text
// beginning with '&' finds cards with a dial-marked number; the match type
// and the number search follow keyShift, keyModified and keyVariant.
int searchCards(const char* text, int start, int direction);

} // namespace vok
