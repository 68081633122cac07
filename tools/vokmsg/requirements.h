// What the program expects of individual messages: placeholders and their
// types, letter lists, bracketed click-zone items, the choices of setting
// messages and the answer hints of yes/no questions. One row per message
// number that has such an expectation; a number without a row is a text
// shown as it is, so it must hold no '%'.
#pragma once

#include <cstddef>
#include <span>

namespace vok::msgtool {

// Extra checks that only a few messages need.
enum class Rule {
    None,
    NonEmpty,     // an empty text would match everywhere
    UpperCase,    // compared with typed text, which is upper-cased
    BatchSafe,    // ends up inside a quoted argument of a batch line
    Hidden2,      // right-aligned by its byte length: 2 bytes must be undisplayed
    Hidden3,      // as Hidden2, 3 bytes
    HidesCommand, // a command description: its '|' hides the command text
};

struct MessageRequirement {
    int number;
    // Placeholder types in order: i int, l 32-bit, s text, c character; a
    // trailing '?' lets the text stop early. nullptr: shown as it is.
    const char* format;
    int letters;          // length of a letter list (distinct A..Z); 0 none
    const char* letterAt; // letters fixed by position, '.' any; nullptr none
    int items;            // bracketed items [..]; exact for zone bars, else at least
    int choices;          // choices between FEh bytes; 0 none
    int zoneShift;        // undisplayed bytes before each zone item; -1 no zone bar
    int hintFrom;         // message whose two letters end the text as "(A/B) "; -1 none
    const char* contains; // text that must occur; nullptr none
    Rule rule;
    const char* why;
};

// The table, sorted by number.
std::span<const MessageRequirement> messageRequirements();

// The row for a number, or nullptr.
const MessageRequirement* requirementFor(int number);

} // namespace vok::msgtool
