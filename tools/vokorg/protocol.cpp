// Link byte formats of the organiser emulator.
#include "tools/vokorg/protocol.h"

#include <algorithm>
#include <cstdio>

namespace vok::org {

namespace {

// Plain char is signed on some platforms and unsigned on others; the cast makes both give the same
// sums. Byte 0xE4 counts as -28, not 228.
int signedByte(char c) {
    return static_cast<signed char>(c);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads upper-case hex digits; -1 when one of them is not one.
long hexNumber(std::string_view digits) {
    // The callers pass two or four digits, so the value stays at or below 0xFFFF and -1 cannot be
    // mistaken for a number.
    long value = 0;
    for (char c : digits) {
        int v = upperHexValue(c);
        if (v < 0)
            return -1;
        value = value * 16 + v;
    }
    return value;
}

// The five decimal digits of a record number.
bool parseNumberField(std::string_view field, int& number) {
    if (field.size() != 5)
        return false;
    int value = 0;
    for (char c : field) {
        if (!isDigit(c))
            return false;
        value = value * 10 + (c - '0');
    }
    // Written only on success, so a refused field leaves the caller's number as it was.
    number = value;
    return true;
}

// A number line as a negative number comes out of "%05d": '-' and four digits.
bool isNegativeNumberField(std::string_view field) {
    return field.size() == 5 && field[0] == '-' &&
           std::all_of(field.begin() + 1, field.end(), isDigit);
}

std::string hex2(std::uint8_t value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value));
    return text;
}

std::string hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

} // namespace

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Only the range a to f has to be shut out here, since hexValue already gives -1 for everything
// else that is no digit.
int upperHexValue(char c) {
    if (c >= 'a' && c <= 'f')
        return -1;
    return hexValue(c);
}

// The sum runs in unsigned arithmetic, where adding a negative byte wraps around; the low 16 bits
// still equal those of the signed sum. For "00001\nA\n" with status 0 the bytes give 326, plus 13
// is 339, sent as "0153". With status 0x17 it is 362, "016A".
std::uint16_t frameChecksum(std::string_view frameText, std::uint8_t status) {
    unsigned sum = static_cast<unsigned>(status) + 13u;
    for (char c : frameText)
        sum += static_cast<unsigned>(signedByte(c));
    return static_cast<std::uint16_t>(sum & 0xFFFFu);
}

// For "D00001\n" the bytes add up to 319, plus 13 is 332, and modulo 256 leaves 76, so the command
// ends in "4C". The text must include the newline but not the check digits.
std::uint8_t checkDigitsValue(std::string_view text) {
    unsigned sum = 13u;
    for (char c : text)
        sum += static_cast<unsigned>(signedByte(c));
    return static_cast<std::uint8_t>(sum & 0xFFu);
}

std::string buildFrame(int number, std::string_view data, std::uint8_t status) {
    // The longest int, its sign, the newline and the NUL take 13 bytes, so the number line is
    // never cut. Numbers from 0 to 99999 give the five digits that parseFrame takes.
    char numberLine[16];
    std::snprintf(numberLine, sizeof numberLine, "%05d\n", number);
    std::string text = numberLine;
    // The '&' has to go before the checksum is computed, because the receiver sums only the bytes
    // that arrive.
    for (char c : data)
        if (c != '&')
            text += c;
    text += CharLf;
    std::string frame = text + hex4(frameChecksum(text, status));
    // The status is a raw byte and may be NUL, so the frame has to be handled by its length, not
    // as a C string.
    frame += static_cast<char>(status);
    frame += CharCr;
    return frame;
}

std::string buildCheckCommand(char letter, int number) {
    char text[16];
    std::snprintf(text, sizeof text, "%c%05d\n", letter, number);
    char check[4];
    std::snprintf(check, sizeof check, "%02X", static_cast<unsigned>(checkDigitsValue(text)));
    return std::string(text) + check;
}

bool looksLikeFrame(std::string_view line) {
    int number = 0;
    if (line.size() < 6 || line[5] != CharLf)
        return false;
    std::string_view field = line.substr(0, 5);
    // A negative number passes here, so that parseFrame can refuse the line as a frame with its
    // own reason instead of it being taken for something else.
    return parseNumberField(field, number) || isNegativeNumberField(field);
}

bool looksLikeCheckCommand(std::string_view line) {
    if (line.empty())
        return false;
    char first = line[0];
    bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
    // The test is loose on purpose of shape alone: a command with a digit lost still passes and
    // parseCheckCommand then names what is wrong with it.
    return letter && line.find(CharLf) != std::string_view::npos;
}

ParsedFrame parseFrame(std::string_view line) {
    ParsedFrame frame;
    if (!looksLikeFrame(line)) {
        frame.problem = "no number line";
        return frame;
    }
    // Reached with a field such as "-0005", which has the shape of a frame but no five digits.
    if (!parseNumberField(line.substr(0, 5), frame.number)) {
        frame.problem = "record number not five digits";
        return frame;
    }
    // Card text holds newlines itself, so the last one marks the end of the text. Neither the hex
    // digits nor a valid status byte is a newline. At index 5 it is the number line's own; index 6
    // means empty data.
    std::size_t endOfText = line.rfind(CharLf);
    if (endOfText < 6) {
        frame.problem = "no end of text";
        return frame;
    }

    std::string_view tail = line.substr(endOfText + 1);
    if (tail.size() != 5) {
        frame.problem = "checksum and status malformed";
        return frame;
    }
    long expected = hexNumber(tail.substr(0, 4));
    if (expected < 0) {
        frame.problem = "checksum not four upper-case hex digits";
        return frame;
    }
    frame.status = static_cast<std::uint8_t>(tail[4]);
    if (frame.status != StatusMore && frame.status != StatusLast) {
        frame.problem = "status byte " + hex2(frame.status) + "h, not 0 or 17h";
        return frame;
    }
    // Both sums and the data are filled in before the comparison, so they are there for the caller
    // even when the checksum is wrong.
    frame.expected = static_cast<std::uint16_t>(expected);
    frame.computed = frameChecksum(line.substr(0, endOfText + 1), frame.status);
    frame.data = std::string(line.substr(6, endOfText - 6));
    if (frame.computed != frame.expected) {
        frame.problem = "bad checksum (sent " + hex4(frame.expected) + ", computed " +
                        hex4(frame.computed) + ")";
        return frame;
    }
    frame.ok = true;
    return frame;
}

CheckCommand parseCheckCommand(std::string_view line) {
    CheckCommand command;
    // One letter, five digits, the newline at index 6 and two check digits make exactly nine
    // bytes.
    if (line.size() != 9 || line[6] != CharLf) {
        command.problem = "malformed";
        return command;
    }
    command.letter = line[0];
    int number = 0;
    if (!parseNumberField(line.substr(1, 5), number) || number < 0) {
        command.problem = "number malformed";
        return command;
    }
    command.number = number;
    long check = hexNumber(line.substr(7, 2));
    if (check < 0) {
        command.problem = "check digits not two upper-case hex digits";
        return command;
    }
    if (static_cast<std::uint8_t>(check) != checkDigitsValue(line.substr(0, 7))) {
        command.problem = "bad check digits";
        return command;
    }
    command.ok = true;
    return command;
}

bool isRecoveryData(std::string_view data) {
    return data == "99999" + std::string(RecoveryNewlines, CharLf);
}

std::string cardProblem(std::string_view data) {
    // Newlines separate the lines, so a card has ten of them and empty data counts as one line.
    // The recovery data counts as 13 lines and is no card by this test.
    auto lines = 1 + std::count(data.begin(), data.end(), CharLf);
    if (lines != CardLines)
        return std::to_string(lines) + " lines, a card has " + std::to_string(CardLines);
    if (data.find('&') != std::string_view::npos)
        return "'&' in the card text";
    if (data.find('\0') != std::string_view::npos)
        return "NUL in the card text";
    return {};
}

// "T0,123 #" gives "0123#". A string without digits, '#' or '*' gives an empty key, even if
// isDialString accepts it.
std::string dialKey(std::string_view dialString) {
    std::string key;
    for (char c : dialString)
        if (isDigit(c) || c == '#' || c == '*')
            key += c;
    return key;
}

bool isDialString(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text)
        if (!isDigit(c) && std::string_view("#MP*TX,. ").find(c) == std::string_view::npos)
            return false;
    return true;
}

std::string quoted(std::string_view bytes) {
    std::string text = "\"";
    for (char c : bytes) {
        // The range test below needs the unsigned value: where char is signed, 0xE4 would be
        // negative.
        auto b = static_cast<unsigned char>(c);
        switch (c) {
        case '\n':
            text += "\\n";
            break;
        case '\r':
            text += "\\r";
            break;
        case '\t':
            text += "\\t";
            break;
        case '\\':
            text += "\\\\";
            break;
        case '"':
            text += "\\\"";
            break;
        default:
            if (b < 0x20 || b >= 0x7F) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(b));
                text += escape;
            } else {
                text += c;
            }
        }
    }
    return text + "\"";
}

std::string answerName(std::uint8_t answer) {
    switch (answer) {
    case CtlAck:
        return "ACK";
    case CtlNak:
        return "NAK";
    case CtlRemark:
        return "REMARK";
    default: {
        char text[8];
        std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(answer));
        return text;
    }
    }
}

} // namespace vok::org
