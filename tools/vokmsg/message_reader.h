// Reads a message file the way the program's catalog does: DOS text mode
// (CR LF folded, 0x1A ends the file), lines taken 126 characters at a time,
// a message line starting with a double quote and ending at the last one,
// scrambled texts undone, then the backslash escapes replaced. Besides the
// texts it keeps what a checker needs to point at: the physical line of each
// message, physical lines that are too long, and escapes that misbehave.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vok::msgtool {

// The catalog reads at most this many characters of a line.
constexpr std::size_t MaxLineChars = 126;

// An escape or line-shape problem met while reading one message.
struct ReadIssue {
    int lineNo;          // physical line, 1-based
    int number;          // message number, -1 when the line is not a message
    std::string problem; // what is wrong, in one sentence
};

struct Message {
    int number;       // 0-based position among the message lines
    int lineNo;       // physical line the text starts on, 1-based
    std::string text; // the text as the catalog holds it (escapes done)
    bool closed;      // the line had a closing double quote
};

struct MessageFile {
    std::vector<Message> messages;
    std::vector<ReadIssue> issues;
};

// True when a file of this name is read scrambled: the third letter of the
// part after the name's first '.' is 'S' (either case).
bool isScrambledName(const std::string& path);

// Replaces the escapes of one clear text part; problems go to issues.
std::string decodeEscapes(const std::string& raw, int lineNo, int number,
                          std::vector<ReadIssue>& issues);

// Reads message file bytes; scrambled chooses the descrambling step.
MessageFile readMessageBytes(const std::string& bytes, bool scrambled);

// Reads the file at path (scrambled by its name); false when it cannot be read.
bool readMessageFile(const std::string& path, MessageFile& result, std::string& error);

// Reads a whole file into bytes; false when it cannot be opened.
bool readFileBytes(const std::string& path, std::string& bytes);

} // namespace vok::msgtool
