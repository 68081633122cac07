// What the screens ask of a message beyond its format, in every language:
// the cells it may take where it is drawn, and the letters of each menu as
// its items show them. The widths come from where the program draws each
// text (column, field width, row length); a translation that is longer
// than its place is cut or runs over a frame.
#pragma once

#include "tools/vokmsg/message_reader.h"

#include <array>
#include <span>
#include <string>

namespace vok::msgtool {

// The widest a one-line text may be where nothing tighter is known: the
// content window, columns 2 to 79.
constexpr int RowCells = 78;

enum class Place {
    Line,  // written as it is
    Title, // centred by the title writer, which frames it as "* * text * *"
           // unless it starts with a blank or a double line
};

struct WidthRule {
    int first; // message numbers first..last
    int last;
    int maxCells;
    Place place;
    // Messages whose texts fill its %s, widest counted; 0 ends the list.
    std::array<int, 3> argumentFrom;
    const char* why;
};

// A menu: its letter list and the item shown at each letter's position
// (-1: a letter with no item of its own).
struct MenuLetters {
    int letters;
    std::array<int, 8> items;
    int itemCount;
    const char* menu;
};

std::span<const WidthRule> widthRules();
std::span<const MenuLetters> menuLetters();

// The rule that covers a message number, or nullptr.
const WidthRule* widthRuleFor(int number);

// Cells a text takes on the screen: mark-up bytes take none, a placeholder
// counts as its widest value (%s as argumentCells).
int shownCells(const std::string& text, int argumentCells);

// Cells a text takes where its rule (or, without one, a plain row) places
// it: a leading '!' is not shown, a framed title gains its frame.
int placedCells(const WidthRule* rule, const std::string& text, int argumentCells);

// The letter an item shows highlighted ("|N|ew", upper-cased), or 0 when
// it highlights none.
char highlightedLetter(const std::string& text);

} // namespace vok::msgtool
