// Establishing the link: ENQ probes until four ACKs in a row answer at one
// bit rate, from the starting bit rate downwards (9600 wraps to 115200),
// five bit rates a pass, optionally alternating between COM1 and COM2, with
// the identification record sent to an organiser that stays silent.
#pragma once

#include "core/message_numbers.h"
#include <cstdint>
#include <string>

namespace vok {

// Control bytes of the probe and the answers.
constexpr std::uint8_t ByteEnq = 5;
constexpr std::uint8_t ByteAck = 6;
constexpr std::uint8_t ByteNak = 21;
constexpr std::uint8_t ByteEsc = 27;

// connect flags: one pass instead of two; any other bit makes it quiet.
constexpr int ConnectOnePass = 0x4000;
constexpr int ConnectQuiet = 1;

// connect results.
constexpr int ConnectOk = 0;
constexpr int ConnectTransmitterStuck = 1;
constexpr int ConnectNoAnswer = 2;
constexpr int ConnectNoAckRun = 3;
constexpr int ConnectPortLost = 4;

// Probes answered by ACK in a row that make a connection.
constexpr int ConnectAckRun = 4;
// Ticks a probe waits for its answer.
constexpr std::uint16_t ProbeAnswerTicks = 3;

// The identification record: record number, status byte and flags.
constexpr int IdentificationNumber = 9999;
constexpr int IdentificationStatus = 0x8017; // last frame, sent once, answer ignored

// The probe budget of a speed code in the second pass (halved in the
// first); 0 outside the link's codes 7..11.
int probeBudget(int speedCode);

// 0 connected (linkSpeedCode := the code that answered, tryOtherPort
// cleared); 1 a probe could not be sent, 2 a probe went unanswered, 3 never
// four ACKs in a row (the class of the last bit rate tried), 4 the port's
// device went away (reported at once, not after the probes). A port that
// could not be opened or went away is opened again first. Esc raises
// abortPoint with the value 1.
int connect(int startCode, int flags);
// Sends the identification record, unacknowledged.
void sendIdentification();
// The 11-line identification text (123 characters, no final newline).
const std::string& identificationText();
// " (ACK) ", " (NAK) " or " " for any other answer byte.
const char* answerName(int code);

} // namespace vok
