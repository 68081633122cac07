// What the program expects of individual messages: placeholders and their
// types, letter lists, bracketed click-zone items, the choices of setting
// messages and the answer hints of yes/no questions. The rows are those of
// the message table (core/messages.def), which the program's constants come
// from as well; a number without a row is a text shown as it is, so it must
// hold no '%'.
#pragma once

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

// The checks a row of the table names beyond placeholders and letters.
struct MessageChecks {
    const char* letterAt = nullptr; // letters fixed by position, '.' any
    int items = 0;                  // bracketed items [..]; exact for zone bars, else at least
    int choices = 0;                // choices between FEh bytes
    int zoneShift = -1;             // undisplayed bytes before each zone item; -1 no zone bar
    int hintFrom = -1;              // message whose two letters end the text as "(A/B) "
    const char* contains = nullptr; // text that must occur
    Rule rule = Rule::None;
};

struct MessageRequirement {
    int number;
    const char* name;
    // Placeholder types in order: i int, l 32-bit, s text, c character; a
    // trailing '?' lets the text stop early. nullptr: shown as it is.
    const char* format;
    int letters; // length of a letter list (distinct A..Z); 0 none
    const char* why;
    MessageChecks checks;
};

// The table, sorted by number.
std::span<const MessageRequirement> messageRequirements();

// The row for a number, or nullptr.
const MessageRequirement* requirementFor(int number);

} // namespace vok::msgtool
