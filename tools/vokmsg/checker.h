// Checks a message file as read by the catalog against what the program
// expects: the number of message lines, readable lines, and for every
// message with a row in the requirement table its placeholders, letters,
// click-zone items, choices and answer hint; for every other message that
// it is a plain text. Also the mark-up slips that spoil a screen line, the
// width of every text where it is drawn, and the menu letters against the
// letters their items highlight (screen_rules.h).
#pragma once

#include "core/message_numbers.h"
#include "tools/vokmsg/message_reader.h"

#include <string>
#include <vector>

namespace vok::msgtool {

// The number of message lines a complete file holds: one past the last row
// of the message table.
constexpr int ExpectedMessageCount = MessageCount;

struct Problem {
    int lineNo; // physical line, 0 when the whole file is meant
    int number; // message number, -1 when no message is meant
    std::string text;
};

// The placeholder types of a format text (i, l, s, c), or false with why.
bool placeholderTypes(const std::string& text, std::string& types, std::string& error);

// Every problem of the file, in line order. language is the file's code
// ("GR" lets German umlauts be hot keys); empty for none.
std::vector<Problem> checkMessageFile(const MessageFile& file, int expectedCount,
                                      const std::string& language = "");

// The language code of a message file's name: the first two letters after
// "MSGS.", upper-cased; empty for another name.
std::string languageOfPath(const std::string& path);

// One report line: "path:line: message n: text".
std::string formatProblem(const std::string& path, const Problem& problem);

} // namespace vok::msgtool
