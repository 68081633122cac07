/*
 * Tells how many screen cells a message text takes and how many its place on the screen leaves for
 * it. widthRuleFor finds the row for a message number, whose cells is the limit to hold the result
 * of placedCells against. placedCells adds the frame of a title to the count from shownCells,
 * which leaves placeholders to placeholderCells. The menu table sets the item messages of a menu
 * beside the message with its letters, and highlightedLetter gets the letter out of one item text.
 * The tables are constants and the functions keep no state.
 */
#include "tools/vokmsg/screen_rules.h"

#include "core/message_numbers.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace vok::msgtool {

namespace {

// Text bytes are cast to unsigned char before they are compared with this. Where plain char is
// signed, a 0xFE read from a text is -2 and would never be equal. shownCells gives the mark no
// cell.
constexpr unsigned char ChoiceMark = 0xFE;
// A title that begins with this byte gets no frame cells from placedCells. shownCells counts the
// byte itself as one cell, like ordinary text.
constexpr unsigned char DoubleLine = 0xCD;
// A number the program fills in: card counts and positions, bit rates and
// byte counts.
constexpr int IntCells = 5;
// Used when an l stands before the conversion letter: %d counts 5 cells and %ld counts 7. These
// are assumed sizes, not limits on the value, so a number with more digits takes more room on the
// screen than is counted here. Raise them if larger values can be filled in.
constexpr int LongCells = 7;
// "[F2] - " in front of a menu item at column 8 of the content window.
constexpr int MenuItemCells = RowCells - 7 - 8;
// "* * " and " * *" around a title.
constexpr int TitleFrameCells = 8;

using enum Place;
// For rows whose text gets no other message filled in. Rows that name fewer than three messages
// pad the list with 0 as well, as the editor key bar does with its two hints, so 0 in that column
// is a filler.
constexpr std::array<int, 3> None{0, 0, 0};

// clang-format off
// first, last, cells, place, the messages that fill %s, why
constexpr WidthRule kWidthRules[] = {
    {MsgProgramTitle,         MsgProgramTitle,          27,            Title, None,                                                 "program title: framed, it must end before column 54 where the page indicator starts"},
    {MsgHelpIndicator,        MsgHelpIndicator,         12,            Line,  None,                                                 "help indicator at the right end of the title row"},
    {MsgExitItemFirstScreen,  MsgExitItem,              20,            Line,  None,                                                 "exit item at the left of the title row, before the program title"},
    {MsgPickerKeyBar,         MsgPickerKeyBar,          76,            Line,  None,                                                 "key bar centred on the bottom frame: it must leave the frame's corners"},
    {MsgMarkedCounts,         MsgNoRecordCount,         36,            Line,  None,                                                 "card counts: right part of the status line, from column 42"},
    {MsgFileLine,             MsgNoRecords,             40,            Line,  None,                                                 "file part of the status line, left of the card counts"},
    {MsgMergeTitle,           MsgOpenTitle,             RowCells,      Title, None,                                                 "screen title"},
    {MsgNamePrompt,           MsgNamePrompt,            57,            Line,  None,                                                 "prompt at column 5 before a 12-character name and its extension"},
    {MsgSaveTitle,            MsgSaveMarkedTitle,       RowCells,      Title, None,                                                 "screen title"},
    {MsgSavePrompt,           MsgSavePrompt,            57,            Line,  None,                                                 "prompt at column 5 before a 12-character name and its extension"},
    {MsgDeleteTitle,          MsgDeleteTitle,           RowCells,      Title, None,                                                 "screen title"},
    {MsgDeletePrompt,         MsgDeletePrompt,          60,            Line,  None,                                                 "prompt at column 5 before an 8-character name and .VOK"},
    {MsgRenameTitle,          MsgRenameTitle,           RowCells,      Title, None,                                                 "screen title"},
    {MsgRenameOldPrompt,      MsgRenameNewPrompt,       60,            Line,  None,                                                 "prompt at column 5 before an 8-character name and .VOK"},
    {MsgDirectoryTitle,       MsgDirectoryTitle,        RowCells,      Title, None,                                                 "screen title"},
    {MsgDirectoryPrompt,      MsgDirectoryPrompt,       41,            Line,  None,                                                 "prompt at column 5 before a folder field of at least 32 characters"},
    {MsgNoFileOfKind,         MsgNoFileOfKind,          RowCells,      Title, {MsgCardFilesName, MsgCsvFilesName, MsgAnyFilesName}, "notice with the kind of file"},
    {MsgFileMenuTitle,        MsgFileMenuTitle,         RowCells,      Title, None,                                                 "screen title"},
    {MsgFirstCardItem,        MsgDirectoryItem,         MenuItemCells, Line,  None,                                                 "menu item after its function key"},
    {MsgLoadForBrowser,       MsgBrowserTitle,          RowCells,      Title, None,                                                 "screen title"},
    {MsgSideLabelFirst,       MsgSideLabelFirst + 1,    15,            Line,  None,                                                 "side label that ends at column 16, left of the card"},
    {MsgSideLabelFirst + 2,   MsgSideLabelFirst + 2,    27,            Line,  None,                                                 "side label from column 52, right of the card"},
    {MsgSideLabelFirst + 3,   MsgSideLabelFirst + 5,    15,            Line,  None,                                                 "side label that ends at column 16, left of the card"},
    {MsgMarkerP,              MsgMarkerP,               8,             Line,  None,                                                 "state marker behind the card number in the card title"},
    {MsgSaveTemplate,         MsgSaveCard,              74,            Line,  None,                                                 "question at column 4 of the card screen"},
    {MsgEditorTitleDelete,    MsgLoadForView,           RowCells,      Title, None,                                                 "screen title"},
    {MsgCardPrompt,           MsgCardPrompt,            50,            Line,  None,                                                 "prompt at column 3 before a 24-character name field"},
    {MsgEditorKeyBar,         MsgEditorKeyBar,          RowCells,      Line,  {MsgKeyBarView, MsgKeyBarNew, 0},                     "editor key bar with its hint"},
    {MsgDeleteQuestion,       MsgDeleteQuestion,        64,            Line,  None,                                                 "question at column 14 of the card screen"},
    {MsgPrintTitleFirst,      MsgPrintMenuTitleMarked,  RowCells,      Title, None,                                                 "screen title"},
    {MsgPrintItemFirst,       MsgPrintItemFirst + 3,    MenuItemCells, Line,  None,                                                 "menu item after its function key"},
    {MsgLabelSize,            MsgLabelSize,             70,            Line,  None,                                                 "prompt at column 3 before a 2-digit field"},
    {MsgOutputName,           MsgOutputName,            62,            Line,  None,                                                 "prompt at column 3 before a 12-character file name"},
    {MsgPortTestTitle,        MsgPortTestTitle,         RowCells,      Title, None,                                                 "screen title"},
    {MsgPortTestPrompt,       MsgPortTestPrompt,        72,            Line,  None,                                                 "prompt at column 3 before a 1-digit field"},
    {MsgStartTimePrompt,      MsgStartTimePrompt,       62,            Line,  None,                                                 "prompt before the 14-character start time"},
    {MsgDialRunFinished,      MsgDialRunFinished,       RowCells,      Line,  {MsgDialOneError, MsgDialErrors, 0},                  "end of the dial-out run with its error count"},
    {MsgSendMenuTitle,        MsgSendMenuTitle,         RowCells,      Title, None,                                                 "screen title"},
    {MsgSendMenuItemFirst,    MsgSendMenuItemFirst + 3, MenuItemCells, Line,  None,                                                 "menu item after its function key"},
    {MsgBatchRunFinished,     MsgBatchRunFinished,      RowCells,      Line,  {MsgBatchOneError, MsgBatchErrors, 0},                "end of the dial-out run with its error count"},
    {MsgLinkMenuTitle,        MsgLinkMenuTitle,         RowCells,      Title, None,                                                 "screen title"},
    {MsgLinkMenuItemFirst,    MsgLinkMenuItemFirst + 4, MenuItemCells, Line,  None,                                                 "menu item after its function key"},
    {MsgPageMore,             MsgPageLast,              25,            Line,  None,                                                 "page indicator: right part of the title row, from column 54"},
    {MsgViewerKeyBar,         MsgViewerKeyBar,          76,            Line,  None,                                                 "key bar centred on the bottom frame: it must leave the frame's corners"},
    {MsgQuitTitle,            MsgQuitTitle,             RowCells,      Title, None,                                                 "screen title"},
    {MsgRecordsTitle,         MsgRecordsTitle,          RowCells,      Title, None,                                                 "screen title"},
    {MsgRecordsItemFirst,     MsgRecordsItemFirst + 3,  MenuItemCells, Line,  None,                                                 "menu item after its function key"},
    {MsgMainTitle,            MsgMainTitle,             RowCells,      Title, None,                                                 "screen title"},
    {MsgMainItemFirst,        MsgMainQuitItem,          MenuItemCells, Line,  None,                                                 "menu item after its function key"},
    {MsgSettingPort,          MsgSettingDialLimit,      MenuItemCells, Line,  None,                                                 "settings row after its function key"},
    {MsgChoicePrompt,         MsgChoicePrompt,          64,            Line,  None,                                                 "prompt at column 5 before the 8-character choice"},
    {MsgSettingRemote,        MsgSettingHandOff,        MenuItemCells, Line,  None,                                                 "settings row after its function key"},
    {MsgFormatterHeading,     MsgFormatterHeading,      28,            Line,  None,                                                 "prompt at column 3 before the 48-character heading"},
    {MsgFormatterNumber,      MsgFormatterNumber,       72,            Line,  None,                                                 "prompt at column 3 before a 3-digit field"},
    {MsgEraseItem,            MsgEraseItem,             MenuItemCells, Line,  None,                                                 "menu item after its function key"},
    {MsgStarterCardFirst,     MsgStarterCardFirst + 4,  24,            Line,  None,                                                 "a name line of the card left on an erased organiser"},
    {MsgStarterCardFirst + 5, MsgStarterCardFirst + 5,  32,            Line,  None,                                                 "a number of the card left on an erased organiser"},
    {MsgStarterCardFirst + 6, MsgStarterCardFirst + 6,  10,            Line,  None,                                                 "a label of the card left on an erased organiser"},
    {MsgStarterCardFirst + 7, MsgStarterCardFirst + 7,  32,            Line,  None,                                                 "a number of the card left on an erased organiser"},
    {MsgStarterCardFirst + 8, MsgStarterCardFirst + 8,  10,            Line,  None,                                                 "a label of the card left on an erased organiser"},
    {MsgStarterCardFirst + 9, MsgStarterCardFirst + 9,  32,            Line,  None,                                                 "a number of the card left on an erased organiser"},
    {MsgStarterCardLast,      MsgStarterCardLast,       10,            Line,  None,                                                 "a label of the card left on an erased organiser"},
    {MsgHandOffItem,          MsgHandOffItem,           MenuItemCells, Line,  None,                                                 "menu item after its function key"},
    {MsgFileKindItem,         MsgFileKindItem,          MenuItemCells, Line,  None,                                                 "settings row after its function key"},
};

// letters, items in display order, count, menu
constexpr MenuLetters kMenus[] = {
    {MsgMainLetters,      {MsgMainItemFirst, MsgMainItemFirst + 1, MsgMainItemFirst + 2, MsgMainItemFirst + 3, MsgMainItemFirst + 4, MsgMainItemFirst + 5, MsgHandOffItem, MsgMainQuitItem}, 8, "main menu"},
    {MsgRecordsLetters,   {MsgRecordsItemFirst, MsgRecordsItemFirst + 1, MsgRecordsItemFirst + 2, MsgRecordsItemFirst + 3, -1},                                                              5, "records menu"},
    {MsgLettersWithCards, {MsgOpenItem, MsgMergeItem, MsgSaveItem, MsgDeleteItem, MsgRenameItem, MsgDirectoryItem, MsgFileKindItem},                                                         7, "card files menu with cards"},
    {MsgLettersFirstCard, {MsgFirstCardItem, MsgOpenItem, MsgDirectoryItem, MsgFileKindItem},                                                                                                4, "card files menu for a first card"},
    {MsgLettersNoCards,   {MsgOpenItem, MsgDeleteItem, MsgRenameItem, MsgDirectoryItem, MsgFileKindItem},                                                                                    5, "card files menu without cards"},
    {MsgPrintLetters,     {MsgPrintItemFirst, MsgPrintItemFirst + 1, MsgPrintItemFirst + 2, MsgPrintItemFirst + 3},                                                                          4, "print menu"},
    {MsgSendMenuLetters,  {MsgSendMenuItemFirst, MsgSendMenuItemFirst + 1, MsgSendMenuItemFirst + 2, MsgSendMenuItemFirst + 3, MsgEraseItem},                                                5, "transfer menu"},
    {MsgLinkMenuLetters,  {MsgLinkMenuItemFirst, MsgLinkMenuItemFirst + 1, MsgLinkMenuItemFirst + 2, MsgLinkMenuItemFirst + 3, MsgLinkMenuItemFirst + 4},                                    5, "link menu"},
    {MsgSettingLetters,   {MsgSettingPort, MsgSettingSpeed, MsgSettingDisplay, MsgSettingDialLimit, MsgSettingRemote, MsgSettingPrinter, MsgSettingHandOff},                                 7, "settings"},
};
// clang-format on

// The cells of one placeholder starting at text[i] ('%'); i moves past it.
int placeholderCells(const std::string& text, std::size_t& i, int argumentCells) {
    // The placeholder is read in printf's order: flags, width, length modifiers, conversion
    // letter. The index belongs to the caller and is moved along, so shownCells goes on with the
    // byte behind the placeholder. The start is kept to measure one that the end of the text cuts
    // off.
    std::size_t start = i++;
    // %% prints a single percent sign. It has to be tested first, or the second % would be taken
    // for a conversion letter and counted as a number of 5 cells.
    if (i < text.size() && text[i] == '%') {
        ++i;
        return 1;
    }
    int width = 0;
    // Flags go before the width because 0 can be either: in %08ld the 0 is a flag and the width is
    // 8.
    while (i < text.size() && std::string("-+ #0").find(text[i]) != std::string::npos)
        ++i;
    // The cast is needed because isdigit is undefined for negative values other than EOF, which
    // bytes above 127 can be. Without digits the width stays 0 and has no effect on the maximum
    // below.
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        width = width * 10 + (text[i++] - '0');
    bool isLong = false;
    while (i < text.size() && std::string("hlLqjzt.").find(text[i]) != std::string::npos)
        isLong = isLong || text[i++] == 'l';
    // The text ended before a conversion letter, so the characters read so far are counted as they
    // stand: a lone % gives 1 and %-5 gives 3.
    if (i >= text.size())
        return static_cast<int>(i - start);
    char conversion = text[i++];
    // argumentCells matters for %s alone. A conversion letter other than s and c is counted as a
    // number, so a new kind of placeholder with another size needs its own case here.
    int cells = conversion == 's'   ? argumentCells
                : conversion == 'c' ? 1
                : isLong            ? LongCells
                                    : IntCells;
    // A printf width is a minimum, so the larger figure counts: %-20s with a 12-cell argument
    // takes 20 cells, while %3d stays at 5.
    return std::max(cells, width);
}

} // namespace

// The span looks into a constant table that lives as long as the program, so callers may keep it.
// The cells of a row follow from the screen position named in its reason: the page indicator
// starts at column 54 and has 25 cells, so it may reach column 78. A row has to change together
// with the screen that draws the text.
std::span<const WidthRule> widthRules() {
    return kWidthRules;
}

// Only the first count entries of a row's items belong to the menu, so count must change with the
// list. The records menu counts an entry of -1, which is no message number, and a caller has to
// test for it before looking up a text. The three card files menus share the open, directory and
// file kind items, so a new highlighted letter in one of those texts concerns three letter lists.
std::span<const MenuLetters> menuLetters() {
    return kMenus;
}

// Searches from the top and returns the first row whose range holds the number, so with
// overlapping ranges the earlier row would win. The rows need not be sorted. The pointer refers to
// the constant table and is not to be freed.
const WidthRule* widthRuleFor(int number) {
    for (const WidthRule& r : kWidthRules)
        if (number >= r.first && number <= r.last)
            return &r;
    // No row means that the table sets no limit for this message; placedCells accepts the null
    // pointer and then adds no frame.
    return nullptr;
}

// Counts cells, not bytes: "|N|ew %s" with argumentCells 10 gives 3 for New, 1 for the space and
// 10 for the argument, 14 together. The same argumentCells is used for each %s in the text, so
// with several of them it must cover the widest.
int shownCells(const std::string& text, int argumentCells) {
    int cells = 0;
    // The loop has no step of its own because the branches move on by different amounts; a new
    // branch must advance i too, or the loop never ends.
    for (std::size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        // The ^ and the byte behind it take no cell. When ^ is the last byte, i lands one past the
        // size, and the loop condition still ends the count.
        if (b == '^') {
            i += 2;
            continue;
        }
        // The highlight bars and the choice marks take no cell, so the choices of a setting
        // message are counted one after another as a single run of text.
        if (b == '|' || b == ChoiceMark) {
            ++i;
            continue;
        }
        if (b == '%') {
            cells += placeholderCells(text, i, argumentCells);
            continue;
        }
        // One byte is one cell, including bytes above 127, as in a DOS code page. Texts in a
        // multi-byte encoding would be counted too wide.
        ++cells;
        ++i;
    }
    return cells;
}

// The cells the text needs in its place, in the same measure as WidthRule::cells. The limit is not
// compared here, and the messages that may fill %s are not looked up: the caller passes their
// width as argumentCells.
int placedCells(const WidthRule* rule, const std::string& text, int argumentCells) {
    // A ! at the very front is left out of the count; one further on counts as a normal character.
    std::size_t from = !text.empty() && text[0] == '!' ? 1 : 0;
    std::string shown = text.substr(from);
    int cells = shownCells(shown, argumentCells);
    // A frame is added only for a Title row, and not when the text starts with a space or a double
    // line. The test looks at the first byte after a leading !, so "! Merge" counts as unframed.
    // An empty title passes as framed and needs 8 cells.
    bool framed = rule && rule->place == Title &&
                  !(!shown.empty() &&
                    (shown[0] == ' ' || static_cast<unsigned char>(shown[0]) == DoubleLine));
    // "Merge" as a title takes 5 + 8 = 13 cells, and " Merge" takes 6. The program title has a
    // limit of 27, which leaves 19 cells for a framed text.
    return framed ? cells + TitleFrameCells : cells;
}

// Returns the letter in upper case, or 0 when the text marks none, so callers must test for 0
// before they compare letters.
char highlightedLetter(const std::string& text) {
    // "|N|ew" highlights one letter; a longer highlight marks no letter.
    std::size_t bar = text.find('|');
    // Only the first bar is looked at. "Sa|v|e" has it at 2 and the closing one at 4, which gives
    // V; "|New|" has an e where the closing bar should be and gives 0, and a later one-letter
    // highlight in the same text would not be found. The size test comes before the access, so a
    // bar near the end reads nothing past the text.
    if (bar == std::string::npos || bar + 2 >= text.size() || text[bar + 2] != '|')
        return 0;
    // Upper case makes "|n|ew" and "|N|ew" give the same letter. The cast keeps bytes above 127
    // from reaching toupper as negative values.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(text[bar + 1])));
}

} // namespace vok::msgtool
