// Text between the card file's characters (code page 437, then the card's
// own normalisation) and the Unicode of the outside world.
#pragma once

#include <string>
#include <string_view>

namespace vok {

enum class Charset { Utf8, Latin1, Windows1252, Latin9, Cp437 };

// The charset a CHARSET= value names (case-blind); false when unknown.
bool charsetByName(std::string_view name, Charset& charset);
bool isValidUtf8(std::string_view bytes);
// The bytes as UTF-8. Invalid UTF-8 sequences become U+FFFD.
std::string toUtf8(std::string_view bytes, Charset from);

// UTF-8 folded to the characters a card can hold before its normalisation:
// ASCII as it is, accented Latin letters to their base letters, typographic
// quotes, dashes and spaces to their plain forms. Anything else becomes "?"
// (which the normalisation turns into "#") and sets lost.
std::string foldForCard(std::string_view utf8, bool& lost);

// A spreadsheet's UTF-8 line folded to the card's characters; a line that
// is not UTF-8 beyond ASCII stays the bytes it is (code page 437).
void foldUtf8Line(std::string& line);
// The UTF-8 byte order mark a spreadsheet writes at the start of a file.
void dropByteOrderMark(std::string& firstLine);

} // namespace vok
