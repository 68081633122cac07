// The card-field character rule and the list searches.
#include "views/card_search.h"

#include "core/process.h"
#include "store/fields.h"
#include "store/record_access.h"
#include "store/record_store.h"
#include "ui/keyboard.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace vok {

namespace {

// Folding runs after upcasing, so `from` is compared with the upcased byte; a character missing
// from the table passes through unchanged.
struct AccentFold {
    std::uint8_t from;
    char to;
};

// clang-format off
// accented (code page 437)   plain
constexpr AccentFold kAccentFolds[] = {
    {0x80, 'C'}, {0x9A, 'U'}, {0x8E, 'A'}, {0x8F, 'A'}, {0x90, 'E'}, {0x92, 'A'},
    {0xA5, 'N'}, {0x99, 'O'}, {0xF8, 'A'}, {0xE1, 'B'}, {0xA7, 'O'}, {0xA6, 'A'},
};
// clang-format on

constexpr const char* NumberExtras = "#MP*TX,. ";
constexpr const char* NameExtras = "#*,. ";
// How a text is compared with a card. A one-character text is tried as an initial, longer ones as
// a prefix or anywhere in the card.
constexpr int TypeInitial = 0, TypePrefix = 1, TypeContains = 2;
constexpr char DialMark = '&';
constexpr char TabChar = '\t';

bool isDigit(int c) {
    return c >= '0' && c <= '9';
}
bool isLetter(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
// Behind the text lines numbers and labels alternate: odd fields are numbers, even ones their
// labels.
bool isNumberField(int field) {
    return field > Line5 && field % 2 == 1;
}
bool isLabelField(int field) {
    return field > Number1 && field % 2 == 0;
}
// strchr also finds the terminating zero of the set, so without the test a 0 would count as a
// member.
bool inSet(const char* set, int c) {
    return c != 0 && std::strchr(set, c) != nullptr;
}

// Field i of a stored card text (empty when the text has fewer fields).
std::string_view cardField(const char* text, int field) {
    // Each round cuts one field off the front. For "A\nB\nC" and field 1, "A\n" goes and "B" is
    // returned; the last field needs no closing line feed. The result points into the card text
    // and lives no longer than it.
    std::string_view t(text);
    for (int i = 0; i < field; ++i) {
        std::size_t lf = t.find('\n');
        if (lf == std::string_view::npos)
            return {};
        t.remove_prefix(lf + 1);
    }
    return t.substr(0, t.find('\n'));
}

// The field as its blank-padded buffer would hold it begins with p.
bool paddedStartsWith(std::string_view field, int width, std::string_view p) {
    // Blanks the user typed count: field "AB" of width 5 begins with "AB ", since the missing
    // third character reads as a blank. A text longer than the field can't match.
    if (static_cast<int>(p.size()) > width)
        return false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        char c = i < field.size() ? field[i] : ' ';
        if (c != p[i])
            return false;
    }
    return true;
}

int tabClass() {
    int variant = keyboard().keyVariant;
    if (variant == 0)
        return StateSelected;
    if (variant == 2)
        return StateP;
    return StateDeletion;
}

// p must not be empty, because p[0] is read unchecked. A tab as the one-character text asks for a
// card state instead of an initial. The prefix test runs on the stored text without blank padding,
// unlike paddedStartsWith.
bool cardMatches(std::uint32_t place, std::string_view p, int type) {
    const char* text = textOf(place);
    switch (type) {
    case TypeInitial:
        if (p[0] == TabChar)
            return cardState(place) == tabClass();
        return text[0] == p[0];
    case TypePrefix:
        return std::strncmp(text, p.data(), p.size()) == 0;
    default:
        return std::string_view(text).find(p) != std::string_view::npos;
    }
}

// A card that can be dialled: not deletion-marked, and one of its labels
// carries the dial mark beside a number that is there.
bool hasDialMark(std::uint32_t place) {
    if (numberOf(place) <= 0)
        return false;
    const char* text = textOf(place);
    for (int pair = 0; pair < 3; ++pair) {
        std::string_view label = cardField(text, Label1 + 2 * pair);
        std::string_view number = cardField(text, Number1 + 2 * pair);
        if (label.find(DialMark) != std::string_view::npos && !number.empty() && number[0] != ' ')
            return true;
    }
    return false;
}

// Walks positions from..to-1 by place, so a list in walking mode is not
// walked again for every card; stops where visit answers true.
template <typename Visit> int walkForward(int from, int to, Visit visit) {
    // The range is clamped to the list, and an empty one gives -1. The end marker is tested as
    // well as the count, so a list that ends early stops the walk.
    const int count = recordStore().count;
    if (from < 0)
        from = 0;
    if (to > count)
        to = count;
    if (from >= to)
        return -1;
    std::uint32_t place = recordAt(from);
    for (int i = from; i < to && !isEndMarker(place); ++i, place = nextRecord(place))
        if (visit(place))
            return i;
    return -1;
}

// With 10 cards and start 7 this tries 7 to 9, then 0 to 6, so no card is tried twice.
template <typename Match> int firstFromThenWrap(int start, Match match) {
    if (start < 0)
        start = 0;
    int found = walkForward(start, recordStore().count, match);
    return found >= 0 ? found : walkForward(0, start, match);
}

int searchType(std::string_view p, int start, int direction, int type) {
    const int count = recordStore().count;
    const bool incremental = direction == SearchIncremental;
    if (direction > 0) {
        // Returning true is the only way to end the walk, so this flag tells giving up from a hit.
        // It must be tested before found, which then holds the position of a card that did not
        // match.
        bool stopped = false;
        int found = walkForward(start, count, [&](std::uint32_t place) {
            if (cardMatches(place, p, type))
                return true;
            // The list is sorted by Line1: once the initial changes no
            // later card can begin with the text.
            if (incremental && type != TypeInitial && start != 0 && textOf(place)[0] != p[0])
                stopped = true;
            return stopped;
        });
        if (stopped)
            return -1;
        // An incremental prefix search does not wrap to the cards before start.
        if (found >= 0 || (incremental && type == TypePrefix))
            return found;
        return walkForward(0, start,
                           [&](std::uint32_t place) { return cardMatches(place, p, type); });
    }
    // Backwards the places are gathered first: one walk instead of one a card.
    std::vector<std::uint32_t> places;
    places.reserve(static_cast<std::size_t>(count));
    walkForward(0, count, [&](std::uint32_t place) {
        places.push_back(place);
        return false;
    });
    const int last = static_cast<int>(places.size()) - 1;
    // With 5 cards and start 2 the order is 2, 1, 0, then 4, 3. A start past the end begins at the
    // last card, and the second loop then has nothing to do.
    for (int i = start > last ? last : start; i >= 0; --i)
        if (cardMatches(places[static_cast<std::size_t>(i)], p, type))
            return i;
    for (int i = last; i > start && i >= 0; --i)
        if (cardMatches(places[static_cast<std::size_t>(i)], p, type))
            return i;
    return -1;
}

} // namespace

// Returns the character to store, which may differ from the one typed, or 0 to refuse it.
int filterFieldChar(int ch, int position, int field) {
    int c = upcaseChar(static_cast<std::uint8_t>(ch & 0xFF));
    for (const AccentFold& f : kAccentFolds) {
        if (c == f.from) {
            c = f.to;
            break;
        }
    }
    if (isNumberField(field)) {
        if (c == 'G')
            c = '#';
        return isDigit(c) || inSet(NumberExtras, c) ? c : 0;
    }
    if (isDigit(c) || isLetter(c) || inSet(NameExtras, c))
        return c;
    if (isLabelField(field)) {
        if (c == ':')
            return c;
        if (c == DialMark) {
            // A label holds one dial mark at most. With the mark in column 3, typing it again
            // there is accepted, but in column 5 it is refused.
            const char* label = fieldBuffer(field);
            int width = fieldWidth(field);
            bool here = position >= 0 && position < width && label[position] == DialMark;
            bool none = std::memchr(label, DialMark, static_cast<std::size_t>(width)) == nullptr;
            return here || none ? c : 0;
        }
    }
    return 0;
}

// Field 1 is neither number nor label, so the plain text rule applies and no field buffer is read.
bool isNameChar(int ch) {
    return ch != 0 && filterFieldChar(ch, 0, 1) != 0;
}
bool isNumberChar(int ch) {
    return ch != 0 && filterFieldChar(ch, 0, Number1) != 0;
}

// Searches from the top of the list; text must not be null. One character is compared with the
// card's first character, more with the padded Line1. Only with keyShift set does a failed longer
// text get a second pass through the whole card.
int findCard(const char* text) {
    std::string_view p(text);
    if (p.empty())
        return -1;
    const int count = recordStore().count;
    const int width = fieldWidth(Line1);
    int found = walkForward(0, count, [&](std::uint32_t place) {
        const char* card = textOf(place);
        return p.size() == 1 ? card[0] == p[0] : paddedStartsWith(cardField(card, Line1), width, p);
    });
    if (found < 0 && p.size() > 1 && keyboard().keyShift != 0)
        found = walkForward(0, count, [&](std::uint32_t place) {
            return std::string_view(textOf(place)).find(p) != std::string_view::npos;
        });
    return found;
}

int searchCards(const char* text, int start, int direction) {
    std::string_view p(text ? text : "");
    if (p.empty() || recordStore().count <= 0)
        return -1;
    // Only the first character counts here: the rest of the text and the direction are ignored.
    if (p[0] == DialMark)
        return firstFromThenWrap(start, hasDialMark);
    // In this mode the typed text is matched against the first number instead of the name.
    if (direction == SearchIncremental && keyboard().keyModified != 0) {
        const int width = fieldWidth(Number1);
        return firstFromThenWrap(start, [&](std::uint32_t place) {
            return paddedStartsWith(cardField(textOf(place), Number1), width, p);
        });
    }
    int type = p.size() == 1 ? TypeInitial : keyboard().keyShift != 0 ? TypeContains : TypePrefix;
    int found = searchType(p, start, direction, type);
    // The looser search starts only after the prefix search has failed, so a card beginning with
    // the text wins over one that merely contains it. Incremental searches go without it.
    if (found < 0 && type == TypePrefix && direction != SearchIncremental)
        found = searchType(p, start, direction, TypeContains);
    return found;
}

} // namespace vok
