// Writes the scrambled form of a plain message file. Each message line keeps
// its quotes in the clear and gets its text part scrambled with the shared
// mask; every other line is copied unchanged. A clear byte whose scrambled
// value would end or split the line for the reader (a quote, CR, LF, 0x1A)
// is first written as an octal escape, so the descrambled text still reads
// back to the same bytes.
#pragma once

#include <string>
#include <vector>

namespace vok::msgtool {

// The clear text part with every escape-needing byte written as \0ooo;
// the meaning for the reader is unchanged.
std::string escapeForScramble(const std::string& textPart);

// Scrambles a whole plain file; false (and nothing in out) when a line
// cannot be scrambled safely, with one entry per reason in errors.
bool scrambleMessageBytes(const std::string& plain, std::string& out,
                          std::vector<std::string>& errors);

} // namespace vok::msgtool
