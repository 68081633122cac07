// The byte formats of the serial link as the organiser sees them: control
// bytes, command lines with check digits, record frames with their 16-bit
// checksum, and the dial-string key. Pure functions, no I/O, so the
// emulator's tests can check every rule in-process.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vok::org {

constexpr std::uint8_t CtlEot = 4;
constexpr std::uint8_t CtlEnq = 5;
constexpr std::uint8_t CtlAck = 6;
constexpr std::uint8_t CtlNak = 21;
constexpr std::uint8_t CtlEtb = 0x17;
constexpr std::uint8_t CtlEsc = 27;
constexpr std::uint8_t CtlRemark = 0x60;
constexpr char CharLf = '\n';
constexpr char CharCr = '\r';

// Status byte of a frame: more follow, or the last frame of its batch.
constexpr std::uint8_t StatusMore = 0;
constexpr std::uint8_t StatusLast = CtlEtb;

// The longest line taken in, without its CR: the organiser collects a line
// into 270 bytes with its CR, as the PC does with the organiser's lines, so
// a frame carries at most 257 bytes of card text.
constexpr std::size_t MaxLineBytes = 269;

// Lines of one card: five text lines and three number and label pairs.
constexpr int CardLines = 11;

// The version text of the opening handshake, and the one that follows "SVN".
constexpr std::string_view VersionText = "V0000";
constexpr std::string_view VersionNumberText = "0000";

// The newlines after "99999" in the PC's recovery frame.
constexpr std::size_t RecoveryNewlines = 12;

// The record number the PC uses for its identification record.
constexpr int IdentificationNumber = 9999;

// Value of one hex digit (either case); -1 for any other character. The
// state files take both cases.
int hexValue(char c);

// Value of one upper-case hex digit; -1 for any other character. Checksums
// and check digits on the line are upper case only.
int upperHexValue(char c);

// The signed-byte sum of a frame text (number line, data and end-of-text
// newline) plus the status byte plus 13 for the final CR, modulo 65536.
std::uint16_t frameChecksum(std::string_view frameText, std::uint8_t status);

// The check value of a per-record command ('D' or 'S', five digits, newline):
// the signed-byte sum plus 13, modulo 256.
std::uint8_t checkDigitsValue(std::string_view text);

// A whole frame on the wire, CR included: "%05d\n", the data with every '&'
// removed, "\n", the checksum as "%04X", the status byte, CR.
std::string buildFrame(int number, std::string_view data, std::uint8_t status);

// A per-record command text with its check digits, without the CR.
std::string buildCheckCommand(char letter, int number);

// True when a received line (without CR) has the shape of a frame: five
// characters of digits (or a leading '-', which parseFrame then refuses)
// and a newline.
bool looksLikeFrame(std::string_view line);

// True when a line (without CR) starts with a letter and holds a newline,
// the shape of a per-record command.
bool looksLikeCheckCommand(std::string_view line);

struct ParsedFrame {
    bool ok = false;         // the shape and the checksum are right
    int number = 0;          // the number line's value
    std::string data;        // the card text between number line and end of text
    std::uint8_t status = 0; // the status byte
    std::uint16_t computed = 0;
    std::uint16_t expected = 0;
    std::string problem; // why the frame is refused; empty when ok
};

// Checks a received frame (the bytes before its CR): a number line of five
// digits, four upper-case hex digits and a status byte of 0 or 0x17.
ParsedFrame parseFrame(std::string_view line);

struct CheckCommand {
    bool ok = false;
    char letter = 0;
    int number = 0;
    std::string problem;
};

// Checks a per-record command (letter, five digits, newline, two upper-case
// hex digits).
CheckCommand parseCheckCommand(std::string_view line);

// The PC's recovery frame data: "99999" and twelve newlines, nothing else.
bool isRecoveryData(std::string_view data);

// Why a frame's data is no card, or empty when it is one: exactly
// CardLines lines, no '&' (the sender removes it) and no NUL.
std::string cardProblem(std::string_view data);

// The part of a dial string that selects a number: its digits, '#' and '*'
// (tone/pulse letters, pauses and blanks do not change whom it calls).
std::string dialKey(std::string_view dialString);

// True when every character is a digit or one of "#MP*TX,. " and it is not empty.
bool isDialString(std::string_view text);

// A text for the log: in double quotes, with \n \r \t \\ \" and \xHH escapes.
std::string quoted(std::string_view bytes);

// The name of an answer byte for the log: ACK, NAK, REMARK or its hex value.
std::string answerName(std::uint8_t answer);

} // namespace vok::org
