// Above the byte layer: commands (a text and CR, answered by one byte),
// commands with check digits, record frames with their 16-bit checksum in
// both directions, and the reply lines of the organiser. Every command and
// frame waits sendDelayTicks first; the trace (option "/w:") shows each one
// and steps through them, the link log receives what failed.
#pragma once

#include "core/message_numbers.h"
#include "link/serial_port.h"

#include <cstdint>
#include <string>

namespace vok {

constexpr std::uint8_t ByteCr = 13;
constexpr std::uint8_t ByteLf = 10;
constexpr std::uint8_t ByteRemark = 0x60; // accepted with a remark
constexpr std::uint8_t StatusMoreFrames = 0;
constexpr std::uint8_t StatusLastFrame = 0x17;

// sendCommand flags.
constexpr int SendReconnect = 0x01;   // reconnect quietly before each retry
constexpr int SendNoAnswer = 0x02;    // do not wait for an answer
constexpr int SendNoRetry = 0x04;     // no retry after a NAK
constexpr int SendReturnOnAck = 0x10; // on ACK return at once, RTS left on
constexpr int SendTwoAttempts = 0x20; // two attempts instead of three
constexpr int SendSecret = 0x100;     // the text is shown and logged as "*****"

// sendRecordFrame: send once, do not trace, ignore the answer.
constexpr int FrameQuiet = 0x8000;

// Ticks a frame waits for its answer; reply lines wait for their first and
// following characters (plus the slow-line allowance at 9600 bit/s).
constexpr std::uint16_t FrameAnswerTicks = 37;
constexpr std::uint16_t LineFirstCharTicks = 37;
constexpr std::uint16_t LineNextCharTicks = 5;
constexpr std::uint16_t SlowLineExtraTicks = 30;

// The frame text (number line, data, end of text) fits 265 bytes; a reply
// line holds at most 270 characters with its CR.
constexpr int FrameTextCapacity = 265;
constexpr int ReplyLineCapacity = 270;

struct FrameState {
    // The last non-ACK answer of sendCommand, bit 15 set.
    std::uint16_t lastAnswer = 0;
    // Empties lines 2 to 5 of every card sent (as does option "/c").
    bool blankLines2To5 = false;
};

FrameState& frameState();

// 0 when acknowledged, otherwise the last answer | 0x8000 (0x8000 alone
// after a time-out). Only a NAK is retried; a description holding '|' is
// cut there and hides the text like SendSecret.
std::uint16_t sendCommand(const std::string& command, int speedCode, const std::string& description,
                          int flags, std::uint16_t timeoutTicks);
// The command letter, payload and newline with two check digits.
std::uint16_t sendWithCheck(char letter, const std::string& payload, const std::string& description,
                            int flags, std::uint16_t timeoutTicks);
// The text of a command with check digits, without its CR.
std::string withCheckDigits(char letter, const std::string& payload);

// Sends one card as a frame (the low byte of statusAndFlags is the status
// byte); resent up to three times after any answer but ACK. 0 when
// acknowledged, otherwise the answer | 0x8000.
std::uint16_t sendRecordFrame(const std::string& data, int number, int statusAndFlags);
// The frame's bytes before the checksum ("%05d\n", data without '&', "\n")
// and its checksum: the signed-byte sum plus the status plus 13.
std::string frameText(const std::string& data, int number);
std::uint16_t frameChecksum(const std::string& text, std::uint8_t status);

// Collects one reply line or frame up to its CR (at most 270 characters).
// The count with the CR; negative (bit 15 set) when it ended by time-out,
// the partial line then ending in a CR.
int receiveLine(std::string& buffer);

struct FrameCheck {
    bool ok = false;       // the checksum matches
    bool hasEnd = false;   // a newline was found (the status is valid)
    std::uint16_t sum = 0; // computed
    std::uint16_t expected = 0xFFFF;
    std::uint8_t status = 0;
    int size = 0; // the text before the last newline, plus 1
};
// Verifies a received frame and cuts the buffer to its number line and
// data. A frame without a newline never passes.
FrameCheck checkReceivedFrame(std::string& buffer);

// A copy of text with every newline shown as '\'.
std::string shownText(const std::string& text);

} // namespace vok
