/*
 * Turns the bytes of a message file into numbered texts and a list of reading issues. The bytes
 * first go through dosTextMode; the result is walked once to measure physical lines and once more
 * in pieces as the catalog reads them. In each message piece the quotes are looked for before
 * descrambling, because they stand in the clear, and escapes are decoded after it, because their
 * backslashes are scrambled too. readMessageFile ties this to a path, whose name decides whether
 * descrambling takes place.
 */
#include "tools/vokmsg/message_reader.h"

#include "core/message_scramble.h"

#include <fstream>
#include <iterator>

namespace vok::msgtool {

namespace {

constexpr char DosEndOfFile = 0x1A;

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isOctalDigit(char c) {
    return c >= '0' && c <= '7';
}

// DOS text mode: reading stops at 0x1A and CR LF arrives as LF.
std::string dosTextMode(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == DosEndOfFile)
            break;
        // Only the CR is skipped; the LF is added on the next turn. A CR without an LF right
        // behind it stays in the text.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        text += bytes[i];
    }
    return text;
}

} // namespace

bool isScrambledName(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The first dot counts, not the last: texts.mes gives mes and is scrambled, while a.b.mes
    // gives b.mes, whose third character is m, and is not.
    std::size_t dot = name.find('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = name.substr(dot + 1);
    return ext.size() >= 3 && (ext[2] == 'S' || ext[2] == 's');
}

std::string decodeEscapes(const std::string& raw, int lineNo, int number,
                          std::vector<ReadIssue>& issues) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i + 1 >= raw.size()) {
            issues.push_back({lineNo, number, "a backslash ends the text and is dropped"});
            break;
        }
        char e = asciiLower(raw[++i]);
        if (e == '0') {
            unsigned value = 0;
            std::size_t digits = 0;
            // The 0 only introduces the escape, and the octal digits after it are taken without a
            // limit: \0101 has the digits 101, which is 65, the letter A.
            while (i + 1 < raw.size() && isOctalDigit(raw[i + 1])) {
                value = value * 8 + static_cast<unsigned>(raw[++i] - '0');
                ++digits;
            }
            // Catches \0 without digits and also a value such as 0400 octal (256), whose low byte
            // is 0. The break drops the rest of the text and returns what was decoded before it.
            if (digits == 0 || (value & 0xFF) == 0) {
                issues.push_back(
                    {lineNo, number, "an octal escape gives byte 0 and cuts the text"});
                break;
            }
            if (value > 0xFF)
                issues.push_back({lineNo, number,
                                  "an octal escape is above 377 (digits run into the next text?)"});
            // A value above 255 keeps its low byte: \0501 is 321 and gives 65, the letter A,
            // besides the issue.
            out += static_cast<char>(value & 0xFF);
        } else if (e == 'n') {
            out += '\n';
        } else if (e == 'r') {
            out += '\r';
        } else {
            out += e;
        }
    }
    return out;
}

MessageFile readMessageBytes(const std::string& bytes, bool scrambled) {
    MessageFile file;
    std::string text = dosTextMode(bytes);

    // Physical lines first, for the length rule.
    int lineNo = 1;
    std::size_t lineStart = 0;
    // The extra turn at text.size() measures a last line that has no line feed.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            std::size_t length = i - lineStart;
            if (length > MaxLineChars)
                file.issues.push_back({lineNo, -1,
                                       "line has " + std::to_string(length) + " characters; only " +
                                           std::to_string(MaxLineChars) +
                                           " are read, the rest counts as a further line"});
            ++lineNo;
            lineStart = i + 1;
        }
    }

    // Then the reads as the catalog makes them: up to 126 characters or
    // through the line feed, whichever comes first.
    lineNo = 1;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size() && end - pos < MaxLineChars) {
            // The line feed stays in the buffer. A line of 130 characters is read as 126 and then
            // as 4 plus the line feed, and that second piece is a message of its own if it starts
            // with a quote.
            if (text[end++] == '\n')
                break;
        }
        std::string buffer = text.substr(pos, end - pos);
        int bufferLine = lineNo;
        // Only line feeds advance the number, so the pieces of one long line report the same
        // physical line.
        for (char c : buffer)
            if (c == '\n')
                ++lineNo;
        pos = end;

        if (buffer.empty() || buffer[0] != '"')
            continue;
        int number = static_cast<int>(file.messages.size());
        // The buffer starts with a quote, so the search finds at least that one, and 0 means there
        // is no second. What follows the last quote is ignored. An empty pair of quotes is a
        // closed message and takes a number.
        std::size_t last = buffer.rfind('"');
        bool closed = last != 0;
        std::string raw = closed ? buffer.substr(1, last - 1) : buffer.substr(1);
        if (!closed)
            file.issues.push_back(
                {bufferLine, number,
                 "no closing double quote: the line end becomes part of the text"});
        if (scrambled && !raw.empty())
            descrambleText(raw.data(), raw.data() + raw.size());
        std::string decoded = decodeEscapes(raw, bufferLine, number, file.issues);
        file.messages.push_back({number, bufferLine, decoded, closed});
    }
    return file;
}

bool readFileBytes(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool readMessageFile(const std::string& path, MessageFile& result, std::string& error) {
    std::string bytes;
    if (!readFileBytes(path, bytes)) {
        error = "cannot read " + path;
        return false;
    }
    result = readMessageBytes(bytes, isScrambledName(path));
    return true;
}

} // namespace vok::msgtool
