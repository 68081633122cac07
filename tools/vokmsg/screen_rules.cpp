#include "tools/vokmsg/screen_rules.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace vok::msgtool {

namespace {

constexpr unsigned char ChoiceMark = 0xFE;
constexpr unsigned char DoubleLine = 0xCD;
// A number the program fills in: card counts and positions, bit rates and
// byte counts.
constexpr int IntCells = 5;
constexpr int LongCells = 7;
// "[F2] - " in front of a menu item at column 8 of the content window.
constexpr int MenuItemCells = RowCells - 7 - 8;
// "* * " and " * *" around a title.
constexpr int TitleFrameCells = 8;

using enum Place;
constexpr std::array<int, 3> None{0, 0, 0};

// clang-format off
// first last  cells     place  %s from          why
constexpr WidthRule kWidthRules[] = {
    { 52,  52, 27,       Title, None,            "program title: framed, it must end before column 54 where the page indicator starts"},
    { 53,  53, 12,       Line,  None,            "help indicator at the right end of the title row"},
    { 54,  55, 20,       Line,  None,            "exit item at the left of the title row, before the program title"},
    { 64,  64, 76,       Line,  None,            "key bar centred on the bottom frame: it must leave the frame's corners"},
    { 65,  68, 36,       Line,  None,            "card counts: right part of the status line, from column 42"},
    { 69,  71, 40,       Line,  None,            "file part of the status line, left of the card counts"},
    { 72,  73, RowCells, Title, None,            "screen title"},
    { 74,  74, 57,       Line,  None,            "prompt at column 5 before a 12-character name and its extension"},
    { 88,  89, RowCells, Title, None,            "screen title"},
    { 91,  91, 57,       Line,  None,            "prompt at column 5 before a 12-character name and its extension"},
    { 97,  97, RowCells, Title, None,            "screen title"},
    { 99,  99, 60,       Line,  None,            "prompt at column 5 before an 8-character name and .VOK"},
    {104, 104, RowCells, Title, None,            "screen title"},
    {106, 107, 60,       Line,  None,            "prompt at column 5 before an 8-character name and .VOK"},
    {111, 111, RowCells, Title, None,            "screen title"},
    {112, 112, 41,       Line,  None,            "prompt at column 5 before a folder field of at least 32 characters"},
    {115, 115, RowCells, Title, {385, 386, 387}, "notice with the kind of file"},
    {116, 116, RowCells, Title, None,            "screen title"},
    {117, 123, MenuItemCells, Line, None,        "menu item after its function key"},
    {127, 128, RowCells, Title, None,            "screen title"},
    {135, 136, 15,       Line,  None,            "side label that ends at column 16, left of the card"},
    {137, 137, 27,       Line,  None,            "side label from column 52, right of the card"},
    {138, 140, 15,       Line,  None,            "side label that ends at column 16, left of the card"},
    {141, 141,  8,       Line,  None,            "state marker behind the card number in the card title"},
    {143, 144, 74,       Line,  None,            "question at column 4 of the card screen"},
    {145, 150, RowCells, Title, None,            "screen title"},
    {151, 151, 50,       Line,  None,            "prompt at column 3 before a 24-character name field"},
    {152, 152, RowCells, Line,  {153, 154, 0},   "editor key bar with its hint"},
    {155, 155, 64,       Line,  None,            "question at column 14 of the card screen"},
    {158, 164, RowCells, Title, None,            "screen title"},
    {165, 168, MenuItemCells, Line, None,        "menu item after its function key"},
    {171, 171, 70,       Line,  None,            "prompt at column 3 before a 2-digit field"},
    {172, 172, 62,       Line,  None,            "prompt at column 3 before a 12-character file name"},
    {254, 254, RowCells, Title, None,            "screen title"},
    {256, 256, 72,       Line,  None,            "prompt at column 3 before a 1-digit field"},
    {275, 275, 62,       Line,  None,            "prompt before the 14-character start time"},
    {279, 279, RowCells, Line,  {277, 278, 0},   "end of the dial-out run with its error count"},
    {287, 287, RowCells, Title, None,            "screen title"},
    {288, 291, MenuItemCells, Line, None,        "menu item after its function key"},
    {312, 312, RowCells, Line,  {310, 311, 0},   "end of the dial-out run with its error count"},
    {316, 316, RowCells, Title, None,            "screen title"},
    {317, 321, MenuItemCells, Line, None,        "menu item after its function key"},
    {325, 326, 25,       Line,  None,            "page indicator: right part of the title row, from column 54"},
    {327, 327, 76,       Line,  None,            "key bar centred on the bottom frame: it must leave the frame's corners"},
    {330, 330, RowCells, Title, None,            "screen title"},
    {332, 332, RowCells, Title, None,            "screen title"},
    {333, 336, MenuItemCells, Line, None,        "menu item after its function key"},
    {346, 346, RowCells, Title, None,            "screen title"},
    {347, 353, MenuItemCells, Line, None,        "menu item after its function key"},
    {355, 358, MenuItemCells, Line, None,        "settings row after its function key"},
    {361, 361, 64,       Line,  None,            "prompt at column 5 before the 8-character choice"},
    {363, 365, MenuItemCells, Line, None,        "settings row after its function key"},
    {367, 367, 28,       Line,  None,            "prompt at column 3 before the 48-character heading"},
    {368, 368, 72,       Line,  None,            "prompt at column 3 before a 3-digit field"},
    {369, 369, MenuItemCells, Line, None,        "menu item after its function key"},
    {371, 375, 24,       Line,  None,            "a name line of the card left on an erased organiser"},
    {376, 376, 32,       Line,  None,            "a number of the card left on an erased organiser"},
    {377, 377, 10,       Line,  None,            "a label of the card left on an erased organiser"},
    {378, 378, 32,       Line,  None,            "a number of the card left on an erased organiser"},
    {379, 379, 10,       Line,  None,            "a label of the card left on an erased organiser"},
    {380, 380, 32,       Line,  None,            "a number of the card left on an erased organiser"},
    {381, 381, 10,       Line,  None,            "a label of the card left on an erased organiser"},
    {382, 382, MenuItemCells, Line, None,        "menu item after its function key"},
    {384, 384, MenuItemCells, Line, None,        "settings row after its function key"},
};

// letters  items in display order                 count  menu
constexpr MenuLetters kMenus[] = {
    {354, {347, 348, 349, 350, 351, 352, 382, 353}, 8, "main menu"},
    {337, {333, 334, 335, 336,  -1},                5, "records menu"},
    {124, {118, 119, 120, 121, 122, 123, 384},      7, "card files menu with cards"},
    {125, {117, 118, 123, 384},                     4, "card files menu for a first card"},
    {126, {118, 121, 122, 123, 384},                5, "card files menu without cards"},
    {169, {165, 166, 167, 168},                     4, "print menu"},
    {292, {288, 289, 290, 291, 369},                5, "transfer menu"},
    {322, {317, 318, 319, 320, 321},                5, "link menu"},
    {359, {355, 356, 357, 358, 363, 364, 365},      7, "settings"},
};
// clang-format on

// The cells of one placeholder starting at text[i] ('%'); i moves past it.
int placeholderCells(const std::string& text, std::size_t& i, int argumentCells) {
    std::size_t start = i++;
    if (i < text.size() && text[i] == '%') {
        ++i;
        return 1;
    }
    int width = 0;
    while (i < text.size() && std::string("-+ #0").find(text[i]) != std::string::npos)
        ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        width = width * 10 + (text[i++] - '0');
    bool isLong = false;
    while (i < text.size() && std::string("hlLqjzt.").find(text[i]) != std::string::npos)
        isLong = isLong || text[i++] == 'l';
    if (i >= text.size())
        return static_cast<int>(i - start);
    char conversion = text[i++];
    int cells = conversion == 's'   ? argumentCells
                : conversion == 'c' ? 1
                : isLong            ? LongCells
                                    : IntCells;
    return std::max(cells, width);
}

} // namespace

std::span<const WidthRule> widthRules() {
    return kWidthRules;
}

std::span<const MenuLetters> menuLetters() {
    return kMenus;
}

const WidthRule* widthRuleFor(int number) {
    for (const WidthRule& r : kWidthRules)
        if (number >= r.first && number <= r.last)
            return &r;
    return nullptr;
}

int shownCells(const std::string& text, int argumentCells) {
    int cells = 0;
    for (std::size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b == '^') {
            i += 2;
            continue;
        }
        if (b == '|' || b == ChoiceMark) {
            ++i;
            continue;
        }
        if (b == '%') {
            cells += placeholderCells(text, i, argumentCells);
            continue;
        }
        ++cells;
        ++i;
    }
    return cells;
}

int placedCells(const WidthRule* rule, const std::string& text, int argumentCells) {
    std::size_t from = !text.empty() && text[0] == '!' ? 1 : 0;
    std::string shown = text.substr(from);
    int cells = shownCells(shown, argumentCells);
    bool framed = rule && rule->place == Title &&
                  !(!shown.empty() &&
                    (shown[0] == ' ' || static_cast<unsigned char>(shown[0]) == DoubleLine));
    return framed ? cells + TitleFrameCells : cells;
}

char highlightedLetter(const std::string& text) {
    // "|N|ew" highlights one letter; a longer highlight marks no letter.
    std::size_t bar = text.find('|');
    if (bar == std::string::npos || bar + 2 >= text.size() || text[bar + 2] != '|')
        return 0;
    return static_cast<char>(std::toupper(static_cast<unsigned char>(text[bar + 1])));
}

} // namespace vok::msgtool
