// The two exchange formats besides card files: the organiser's CSV export
// (one card per line, fields between double quotes) and plain text lists
// (a few address lines, then numbers with their labels, entries separated
// by a blank line). The readers build one card text each from what the
// card-file loader could not read as a card file; the writers serve the
// save of the file kinds 1 to 3.
#pragma once

#include "files/text_reader.h"

#include <string>
#include <string_view>

namespace vok {

// Lines of a text list are read in pieces of at most this many characters.
constexpr std::size_t TextListLineChars = 127;

// 0: not CSV (the line does not begin with a quote, file kind 0 or 2);
// -1: not CSV for kinds 1 and 3 (dropped); -n: only n <= 20 fields
// (dropped); n: the field count, with the card text (fields joined by line
// feeds) in text.
int readCsvEntry(std::string_view line, int fileKind, std::string& text);

// 0: the line belongs to a card file, or the file ends before an entry;
// -1: the entry has no first line; -2: its first number is no telephone
// number; 1: the card text, ending with a line feed, in text. Reads on from
// the reader and leaves it at the start of the line after the entry.
int readTextListEntry(std::string_view line, TextReader& reader, std::string& text);

// A card given with bars between its fields, as the CSV line or the
// text-list entry the save writes; false when the file refused the bytes.
bool csvWriteCard(std::string_view barText, DosFile& file);
bool textListWriteCard(std::string_view barText, DosFile& file);

// Text mode on writing: every LF goes out as CR LF.
std::string dosTextBytes(std::string_view text);

} // namespace vok
