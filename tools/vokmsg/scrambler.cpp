/*
 * Converts a plain message file into its scrambled form in memory, line by line.
 * scrambleMessageBytes sets the line end aside, passes the text between the first and last quote
 * through escapeForScramble and then scrambleText, and puts the line together again. Escaping has
 * to come first, because it works on clear bytes and foresees what the mask makes of them.
 * tokenise follows the same escape rules as decodeEscapes in message_reader.cpp, so a change to
 * one must be made in the other. Errors are gathered over the whole file.
 */
#include "tools/vokmsg/scrambler.h"

#include "core/message_scramble.h"
#include "tools/vokmsg/message_reader.h"

#include <cstdint>

namespace vok::msgtool {

namespace {

constexpr char DosEndOfFile = 0x1A;

// A clear byte that the scrambling turns into something the line reader
// treats specially. The mask itself is left as it is and never becomes 0.
bool needsEscape(char c) {
    // This relies on a mask that turns neither a backslash nor an octal digit into one of the
    // bytes below, since the escapes are written with those characters and are not tested again.
    auto b = static_cast<std::uint8_t>(c);
    if (b == MessageScrambleMask)
        return false;
    auto s = static_cast<std::uint8_t>(b ^ MessageScrambleMask);
    return s == '"' || s == '\r' || s == '\n' || s == 0x1A || s == 0;
}

bool isOctalDigit(char c) {
    return c >= '0' && c <= '7';
}

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string octalEscape(char c) {
    auto b = static_cast<std::uint8_t>(c);
    // Three digits always follow the \0, enough for the highest byte: 0x1A is 26, or 032 octal,
    // and is written \0032; 255 is written \0377.
    std::string e = "\\0";
    e += static_cast<char>('0' + ((b >> 6) & 7));
    e += static_cast<char>('0' + ((b >> 3) & 7));
    e += static_cast<char>('0' + (b & 7));
    return e;
}

// One unit of a text part as the reader sees it: its bytes in the file and
// the byte it stands for.
struct Token {
    std::string raw;
    char value;
};

std::vector<Token> tokenise(const std::string& text) {
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and becomes a token of its own.
        if (text[i] != '\\' || i + 1 >= text.size()) {
            tokens.push_back({std::string(1, text[i]), text[i]});
            continue;
        }
        std::size_t start = i;
        char e = asciiLower(text[++i]);
        char value = e;
        if (e == '0') {
            unsigned v = 0;
            while (i + 1 < text.size() && isOctalDigit(text[i + 1]))
                v = v * 8 + static_cast<unsigned>(text[++i] - '0');
            value = static_cast<char>(v & 0xFF);
        } else if (e == 'n') {
            value = '\n';
        } else if (e == 'r') {
            value = '\r';
        }
        // The raw part runs from the backslash through the last digit taken: \0101 is one token of
        // five characters with the value A.
        tokens.push_back({text.substr(start, i - start + 1), value});
    }
    return tokens;
}

} // namespace

std::string escapeForScramble(const std::string& textPart) {
    std::string out;
    bool lastWasOctal = false;
    for (const Token& t : tokenise(textPart)) {
        bool risky = false;
        // The raw characters are tested, not the value, because they are what gets scrambled. One
        // risky character has the whole unit rewritten from its value.
        for (char c : t.raw)
            risky = risky || needsEscape(c);
        // An escape that ends in digits would swallow a following octal
        // digit, so such a digit gets a backslash of its own ("\5" is 5);
        // a 0 cannot, as "\0" starts an octal escape, and is written as one.
        bool swallowed = lastWasOctal && isOctalDigit(t.raw[0]);
        // The text 75 behind an octal escape becomes \75: the reader takes \7 as 7 and then a
        // plain 5, so the flag is cleared here. A 0 in that place becomes \0060.
        if (swallowed && t.raw[0] != '0') {
            out += '\\';
            out += t.raw;
            lastWasOctal = false;
        } else if (risky || swallowed) {
            out += octalEscape(t.value);
            lastWasOctal = true;
        } else {
            out += t.raw;
            // Longer than two characters means that digits followed the \0; \n and \r are too
            // short to count as octal.
            lastWasOctal = t.raw.size() > 2 && t.raw[0] == '\\' && isOctalDigit(t.raw.back());
        }
    }
    return out;
}

bool scrambleMessageBytes(const std::string& plain, std::string& out,
                          std::vector<std::string>& errors) {
    std::string result;
    int lineNo = 0;
    std::size_t pos = 0;
    while (pos < plain.size()) {
        std::size_t nl = plain.find('\n', pos);
        std::size_t next = nl == std::string::npos ? plain.size() : nl + 1;
        std::string line = plain.substr(pos, next - pos);
        pos = next;
        ++lineNo;

        std::string ending;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            ending = "\n";
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
                ending = "\r\n";
            }
        }
        std::string where = "line " + std::to_string(lineNo) + ": ";
        if (line.find(DosEndOfFile) != std::string::npos)
            errors.push_back(where + "holds the byte 0x1A, which ends the file for the reader");
        if (line.empty() || line[0] != '"') {
            if (line.size() > MaxLineChars)
                errors.push_back(where + "longer than " + std::to_string(MaxLineChars) +
                                 " characters");
            result += line + ending;
            continue;
        }
        std::size_t last = line.rfind('"');
        if (last == 0) {
            errors.push_back(where + "message line without a closing double quote");
            continue;
        }
        std::string text = escapeForScramble(line.substr(1, last - 1));
        scrambleText(text);
        std::string scrambled = '"' + text + line.substr(last);
        // Measured after escaping, which makes five characters of one: a line of 120 with two such
        // bytes grows to 128 and is refused. The line end is not counted.
        if (scrambled.size() > MaxLineChars)
            errors.push_back(where + "scrambled line would have " +
                             std::to_string(scrambled.size()) + " characters (at most " +
                             std::to_string(MaxLineChars) + ")");
        result += scrambled + ending;
    }
    if (!errors.empty())
        return false;
    // The caller's string is set only here, so it keeps its old content when there are errors.
    out = result;
    return true;
}

} // namespace vok::msgtool
