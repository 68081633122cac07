// The card-file grammar and the organiser CSV rules on plain texts. Built
// into both programs, so it depends on the standard library alone.
#include "files/card_grammar.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace vok {

namespace {

// Turns lines of text into cards and cards back into lines, keeping no state between calls. On the
// way in, a header is classified and its number read, or quotedFields cuts up a CSV line and
// cardFromCsv normalises the pieces and cuts them to the field widths. On the way out,
// cardFileEntry, csvLine and textListEntry take a card as one text with bars between its fields.
// cardFromCsv and csvLine share the same CSV positions, so a field moved in one must move in the
// other.
constexpr std::size_t UnprefixedHeaderLength = 6;
constexpr std::size_t PrefixedHeaderLength = 7;
constexpr std::uint8_t MarkOfDeletionPrefix = 0x09;
constexpr std::uint8_t MarkOfSelectedPrefix = 0x01;
constexpr std::uint8_t MarkOfPPrefix = 0x14;

constexpr const char* LinePunctuation = "#*,. ";
// Upper case only: normaliseText folds letters before looking them up, while isTelephoneText does
// not fold and so refuses "p".
constexpr const char* NumberCharacters = "#MP*TX,. ";

// CSV field numbers of the card's lines, and of the telephone pairs.
constexpr int kCsvLineFields[] = {0, 2, 3, 4, 5};
constexpr int CsvLine5Extra = 6;
constexpr int CsvFirstPair = 7;
constexpr int CsvPairCount = 4;
constexpr int CardPairCount = 3;
constexpr int CsvTrailingEmptyFields = 8;

constexpr bool isLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
bool inSet(const char* set, char c) {
    // strchr also finds the closing zero of the set, so a zero byte has to be ruled out first.
    return c != '\0' && std::strchr(set, c) != nullptr;
}

// Only the line is folded, so start must be given in lower case.
bool startsWithNoCase(std::string_view line, std::string_view start) {
    if (line.size() < start.size())
        return false;
    for (std::size_t i = 0; i < start.size(); ++i) {
        if (lower(line[i]) != start[i])
            return false;
    }
    return true;
}

std::string cut(std::string text, std::size_t width) {
    if (text.size() > width)
        text.resize(width);
    return text;
}

// A line with too few fields gives empty texts for the missing ones, so cardFromCsv needs no
// length checks.
std::string_view field(const std::vector<std::string_view>& fields, int i) {
    return i < static_cast<int>(fields.size()) ? fields[static_cast<std::size_t>(i)]
                                               : std::string_view();
}

// What a character may stay as in a card line and in a telephone number,
// looked up once a byte: the converter passes every byte of its input here.
struct CharacterKinds {
    bool line[256] = {};
    bool number[256] = {};
    // The tables are indexed through unsigned char, since a byte above 127 can be negative as a
    // plain char and would fall outside them.
    constexpr CharacterKinds() {
        for (int c = 0; c < 256; ++c) {
            auto u = static_cast<unsigned char>(c);
            bool digit = c >= '0' && c <= '9';
            line[c] = isLetter(u) || digit;
            number[c] = digit;
        }
        for (const char* p = LinePunctuation; *p; ++p)
            line[static_cast<unsigned char>(*p)] = true;
        for (const char* p = NumberCharacters; *p; ++p)
            number[static_cast<unsigned char>(*p)] = true;
    }
};
constexpr CharacterKinds kKinds;

} // namespace

bool isCardHeader(std::string_view line) {
    if (line.empty() || line.back() != '\n')
        return false;
    char first = line[0];
    // The length counts the line feed: "+00012" passes with 7 and "00012" with 6. The characters
    // behind the first are not checked here.
    if (first == PrefixSelected || first == PrefixDeletion || first == PrefixP)
        return line.size() == PrefixedHeaderLength;
    return line.size() == UnprefixedHeaderLength && first == '0';
}

bool isTemplateHeader(std::string_view line) {
    return startsWithNoCase(line, ".t");
}

bool isDirectiveLine(std::string_view line) {
    return startsWithNoCase(line, ".p") || startsWithNoCase(line, ".a") ||
           startsWithNoCase(line, ".oa");
}

std::uint8_t markForHeader(std::string_view line) {
    if (line.empty())
        return 0;
    switch (line[0]) {
    case PrefixDeletion:
        return MarkOfDeletionPrefix;
    case PrefixSelected:
        return MarkOfSelectedPrefix;
    case PrefixP:
        return MarkOfPPrefix;
    default:
        return 0;
    }
}

long headerNumber(std::string_view line) {
    std::size_t i = 0;
    // Only "*" is stepped over; "+" and "-" are left to the sign step below. So "*00012" reads as
    // 12, but "-00012" as -12.
    if (!line.empty() && line[0] == PrefixP)
        i = 1;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '-' || line[i] == '+'))
        negative = line[i++] == '-';
    long value = 0;
    while (i < line.size() && isDigit(static_cast<unsigned char>(line[i]))) {
        // Digits past the limit are still consumed but no longer added, so a long run cannot
        // overflow: value peaks at 32767 * 10 + 9 = 327679 and is clamped afterwards.
        if (value <= SHRT_MAX)
            value = value * 10 + (line[i] - '0');
        ++i;
    }
    if (value > SHRT_MAX)
        value = SHRT_MAX;
    return negative ? -value : value;
}

const char* statePrefix(int state) {
    switch (state) {
    case -1:
        return "-";
    case 1:
        return "+";
    case 2:
        return "*";
    default:
        return "";
    }
}

// Each byte gives one byte, so the result is as long as the text without its outer spaces:
// "O'Neil-x" becomes "O.NEIL,X" in line mode. Tabs are not trimmed; they turn into "#".
std::string normaliseText(std::string_view text, int mode) {
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ')
        ++start;
    std::size_t end = text.size();
    while (end > start && text[end - 1] == ' ')
        --end;
    std::string out(end - start, ' ');
    char* to = out.data();
    bool ampersandKept = false;
    for (std::size_t i = start; i < end; ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        auto u = static_cast<unsigned char>(c);
        bool allowed;
        if (mode == NormaliseNumber) {
            allowed = kKinds.number[u];
        } else {
            allowed = kKinds.line[u];
            // A label keeps its first ampersand and later ones become "*": "a&b&c" gives "A&B*C".
            if (mode == NormaliseLabel && c == '&' && !ampersandKept) {
                allowed = true;
                ampersandKept = true;
            }
        }
        // The four substitutes are allowed in both tables, so a number-mode result that is not
        // empty passes isTelephoneText.
        if (!allowed) {
            switch (c) {
            case '&':
                c = '*';
                break;
            case '\'':
                c = '.';
                break;
            case '-':
                c = ',';
                break;
            default:
                c = '#';
                break;
            }
        }
        *to++ = c;
    }
    return out;
}

bool isTelephoneText(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text) {
        if (!isDigit(static_cast<unsigned char>(c)) && !inSet(NumberCharacters, c))
            return false;
    }
    return true;
}

// The views point into the caller's text, which must outlive them. Whatever stands outside quotes
// is passed over, commas included. A doubled quote is no escape: it closes one field and opens the
// next.
std::vector<std::string_view> quotedFields(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    // Fields are short: a plain scan beats a library search started per quote.
    auto quoteFrom = [line](std::size_t from) {
        while (from < line.size() && line[from] != '"')
            ++from;
        return from < line.size() ? from : std::string_view::npos;
    };
    std::vector<std::string_view> fields;
    fields.reserve(CsvMinimumFields + 1);
    std::size_t at = 0;
    for (;;) {
        std::size_t open = quoteFrom(at);
        if (open == std::string_view::npos)
            break;
        std::size_t close = quoteFrom(open + 1);
        if (close == std::string_view::npos) {
            fields.push_back(line.substr(open + 1));
            break;
        }
        fields.push_back(line.substr(open + 1, close - open - 1));
        at = close + 1;
    }
    return fields;
}

CardFields cardFromCsv(const std::vector<std::string_view>& fields, int labelMode) {
    CardFields card;
    for (int i = 0; i < 5; ++i)
        card[static_cast<std::size_t>(Line1 + i)] =
            cut(normaliseText(field(fields, kCsvLineFields[i]), NormaliseLine),
                static_cast<std::size_t>(kFieldSlots[Line1 + i].width));
    std::string extra = normaliseText(field(fields, CsvLine5Extra), NormaliseLine);
    const std::size_t line5Length = card[Line5].size();
    // The extra text is joined only when it and the space leave at least one position of the width
    // unused; otherwise it is dropped whole. With a width of 30, 20 and 8 characters join (29), 20
    // and 9 do not.
    if (!extra.empty() &&
        line5Length + 1 + extra.size() < static_cast<std::size_t>(kFieldSlots[Line5].width)) {
        extra.insert(extra.begin(), ' ');
        card[Line5].append(extra);
    }

    // Has to be set before the loop, where the first pair found overwrites it.
    card[Number1].assign(1, '.');
    int pair = 0;
    // csvPair walks the line's four pairs, pair the card's three. A pair with an empty number is
    // skipped together with its label and uses up no slot, so numbers in the second and fourth
    // pairs land in the card's first and second. When all four have numbers, the last is left out.
    for (int csvPair = 0; csvPair < CsvPairCount && pair < CardPairCount; ++csvPair) {
        int at = CsvFirstPair + 2 * csvPair;
        std::string number = normaliseText(field(fields, at), NormaliseNumber);
        if (number.empty())
            continue;
        std::string label = normaliseText(field(fields, at + 1), labelMode);
        int numberField = Number1 + 2 * pair;
        card[static_cast<std::size_t>(numberField)] =
            cut(number, static_cast<std::size_t>(kFieldSlots[numberField].width));
        card[static_cast<std::size_t>(numberField + 1)] =
            cut(label, static_cast<std::size_t>(kFieldSlots[numberField + 1].width));
        ++pair;
    }
    return card;
}

std::string joinCardFields(const CardFields& fields, char separator) {
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            text += separator;
        text += fields[i];
    }
    return text;
}

CardFields splitCardFields(std::string_view text, char separator) {
    CardFields fields;
    std::size_t i = 0;
    for (char c : text) {
        // The bound keeps i inside the array: the tenth separator moves on to index 10, and a
        // further one is added to that field as plain text.
        if (c == separator && i + 1 < fields.size()) {
            ++i;
            continue;
        }
        fields[i] += c;
    }
    return fields;
}

std::string cardFileEntry(const char* prefix, int number, std::string_view barText) {
    // Number 7 gives "00007", which with a one-character prefix and the line feed makes the 7
    // characters isCardHeader asks for.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%05d", number);
    std::string out = prefix;
    out += digits;
    out += '\n';
    out += barText;
    out += '\n';
    return out;
}

// No line feed follows the digits. The loader meets the trailer as a header line at the end of the
// file, so it adds no card, and an open raises its cursor from it.
std::string cardFileTrailer(int numberCursor) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%05d", numberCursor);
    return std::string(digits) + EndOfFileByte;
}

// Writes 22 fields: Line1 at 0, Line2 to Line5 at 2 to 5, the telephone pairs at 7 to 12. Fields 1
// and 6 are written though empty, because cardFromCsv finds the others by position. The last field
// has no comma behind it.
std::string csvLine(std::string_view barText) {
    CardFields f = splitCardFields(barText, FieldSeparator);
    std::string out;
    auto quoted = [&out](const std::string& s) {
        out += '"';
        out += s;
        out += "\",";
    };
    quoted(f[Line1]);
    out += "\"\",";
    for (int i = Line2; i <= Line5; ++i)
        quoted(f[static_cast<std::size_t>(i)]);
    out += "\"\",";
    for (int i = Number1; i <= Label3; ++i)
        quoted(f[static_cast<std::size_t>(i)]);
    for (int i = 0; i < CsvTrailingEmptyFields; ++i)
        out += "\"\",";
    out += "\"\"\n";
    return out;
}

std::string textListEntry(std::string_view barText) {
    std::string out;
    std::size_t i = 0;
    while (i < barText.size()) {
        if (barText[i] != FieldSeparator) {
            out += barText[i++];
            continue;
        }
        std::size_t run = 0;
        while (i < barText.size() && barText[i] == FieldSeparator) {
            ++run;
            ++i;
        }
        // One bar ends a line and two leave a blank line; longer runs, from several empty fields,
        // count as two. "A|B||||C" gives A, B, a blank line and C.
        out.append(run >= 3 ? 2 : run, '\n');
    }
    // Empty fields at the card's end would otherwise add blank lines; after this exactly one parts
    // the entries.
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    out += "\n\n";
    return out;
}

} // namespace vok
