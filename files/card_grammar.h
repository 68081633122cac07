// The card-file grammar and the organiser CSV rules, in the one form that
// both programs compile: the main program's loader and writer, and the
// converter, which builds from this source alone. Nothing here reaches the
// record store, the screen or the platform; it works on plain texts.
#pragma once

#include "store/fields.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vok {

// Header lines are read into 512 bytes, field lines into the card text
// buffer; both leave room for the zero byte.
constexpr std::size_t HeaderLineChars = 511;
constexpr std::size_t FieldLineChars = 258;
// The longest card text the store takes (line feeds between the fields).
constexpr std::size_t CardTextChars = 256;
// The most entries of a card file the program takes in.
constexpr int MaxCardEntries = 2048;
constexpr char EndOfFileByte = 0x1A;
constexpr char FieldSeparator = '|';
constexpr int CsvMinimumFields = 21;

// Prefixes of the card states.
constexpr char PrefixSelected = '+';
constexpr char PrefixDeletion = '-';
constexpr char PrefixP = '*';

// Modes of normaliseText.
constexpr int NormaliseLine = 0;
constexpr int NormaliseNumber = 1;
constexpr int NormaliseLabel = 2;

// True for a card header: unprefixed, 6 characters with the line feed and
// a leading "0"; prefixed ("+", "-", "*"), 7 characters. The line keeps its LF.
bool isCardHeader(std::string_view line);
// ".t" in either case: a template entry follows.
bool isTemplateHeader(std::string_view line);
// ".p", ".a" or ".oa" in either case: a directive, skipped.
bool isDirectiveLine(std::string_view line);
// The mark byte a header's first character gives ("-" 9, "+" 1, "*" 20, else 0).
std::uint8_t markForHeader(std::string_view line);
// The header's number: a signed decimal reading, from behind a "*" prefix,
// stopping at the first non-digit; clamped to the 16-bit range.
long headerNumber(std::string_view line);
// The prefix a card state is written with ("" for none).
const char* statePrefix(int state);

// Upper-cases a-z, drops trailing spaces, starts at the first non-space
// and replaces every character the mode does not allow.
std::string normaliseText(std::string_view text, int mode);
// A non-empty text of digits and "#MP*TX,. " only.
bool isTelephoneText(std::string_view text);

// The texts between pairs of double quotes; the line end is not part of a
// field, and a missing closing quote runs the field to the end of the line.
std::vector<std::string_view> quotedFields(std::string_view line);

// The eleven fields of one card.
using CardFields = std::array<std::string, CardFieldCount>;

// Builds a card from the fields of an organiser CSV line (at least 21):
// lines from fields 0, 2..5 (field 6 appended to Line5 when it fits), up to
// three telephone pairs from fields 7..14 whose number is not empty,
// Number1 "." when there is none. labelMode is the normalisation of labels.
CardFields cardFromCsv(const std::vector<std::string_view>& fields, int labelMode);
// The fields joined by one separator character.
std::string joinCardFields(const CardFields& fields, char separator);
// Splits a text at every separator into the eleven fields (the rest empty,
// anything past the eleventh kept in the last).
CardFields splitCardFields(std::string_view text, char separator);

// One card of a card file: "%s%05d\n" with the prefix and number, then the
// fields on one line with their bars and a line feed.
std::string cardFileEntry(const char* prefix, int number, std::string_view barText);
// The trailer: the cursor as "%05d" and the end-of-file byte.
std::string cardFileTrailer(int numberCursor);
// The organiser CSV line of a card given with bars between its fields.
std::string csvLine(std::string_view barText);
// The text-list entry of a card given with bars: its lines and a blank line.
std::string textListEntry(std::string_view barText);

// One line of a DOS text file as the C library's text-mode line reading
// gives it: at most maxChars characters, CR LF read as LF, the line feed
// kept, a NUL ending the text (the rest of the line is passed over, so
// such a line reads as one without its line feed). Source has next() and
// peek(): the next byte, -1 at the end of the file (Ctrl-Z included).
// False, with atEnd set, when nothing was left to read.
template <class Source>
bool readDosTextLine(Source& source, std::string& line, std::size_t maxChars, bool& atEnd) {
    line.clear();
    if (atEnd)
        return false;
    std::size_t taken = 0;
    bool cut = false;
    while (taken < maxChars) {
        int c = source.next();
        if (c < 0) {
            atEnd = true;
            break;
        }
        if (c == '\r' && source.peek() == '\n')
            c = source.next();
        ++taken;
        if (c == 0)
            cut = true;
        if (!cut)
            line += static_cast<char>(c);
        if (c == '\n')
            break;
    }
    return taken > 0;
}

} // namespace vok
