// The lowest layer of the link: the selected serial port, its line format
// and bit rate, and single bytes sent and received with time-outs counted in
// timer ticks. The port is driven by polling the emulated UART registers
// (receive buffer, line status, modem control) of the platform's device.
// A simulated link (option "/t") sends nothing at all.
//
// Byte operations answer a LinkResult: the data byte in the low byte, the
// line status in the high byte when the transmitter was not idle at the
// first look, and bit 15 for failure (transmitter stuck, nothing received).
#pragma once

#include "core/message_numbers.h"
#include "platform/platform.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace vok {

enum class LinkTrace { Absent, Off, On };

// Speed codes: 0..7 are the BIOS codes (110 ... 9600 bit/s), 8..11 the
// divisor-latch rates 19200 ... 115200 bit/s. The link uses 7..11.
constexpr int SpeedCode9600 = 7;
constexpr int SpeedCode19200 = 8;
constexpr int SpeedCode38400 = 9;
constexpr int SpeedCode57600 = 10;
constexpr int SpeedCode115200 = 11;
constexpr int SpeedCodeCount = 12;

// Line parameters (low five bits of the BIOS parameter byte).
constexpr std::uint8_t LineSevenEvenOne = 0x1A;
constexpr std::uint8_t LineEightNoneOne = 0x03;

// Modem control register values.
constexpr std::uint8_t McrOff = 0;
constexpr std::uint8_t McrDtr = 1;
constexpr std::uint8_t McrDtrRts = 3;

// LinkResult bits.
using LinkResult = std::uint16_t;
constexpr LinkResult ResultFailed = 0x8000;
constexpr LinkResult ResultFailedOrLineError = 0x8E00;
constexpr LinkResult ResultTransmitterIdle = 0x6000; // both transmitter-empty bits
constexpr std::uint8_t StatusTimedOut = 0x80;        // set by the program in the status byte

// Ticks a transmitter may stay busy before a send gives up.
constexpr std::uint16_t TransmitterWaitTicks = 4;

struct SerialPort {
    int portIndex = 0;
    // The open device of the selected port; null when it could not be
    // opened, and then problem says why.
    std::unique_ptr<SerialDevice> device;
    SerialProblem problem;
    // Devices of the other ports, kept open while the link alternates.
    std::array<std::unique_ptr<SerialDevice>, 4> parked;
    int linkSpeedCode = SpeedCode115200;
    bool tryOtherPort = false;
    std::uint32_t bytesSent = 0;
    // Set by the first byte written to a device in this run.
    bool lineUsed = false;
    bool simulatedLink = false;
    LinkTrace linkTrace = LinkTrace::Absent;
    int sendDelayTicks = 1;
    std::string statusText;
    // What setLine last gave the selected port (0 before the first call).
    int bitRate = 0;
    std::uint8_t lineParameters = 0;
};

SerialPort& serialPort();

// True while the trace is on (the third state of linkTrace).
inline bool traceOn() {
    return serialPort().linkTrace == LinkTrace::On;
}

// Selects port 0..3 (index masked); false when the port cannot be opened
// (no device, no right to it, held by another program), in which case the
// link addresses no port until another is selected. Keeps the devices of
// ports already opened; one that went away is opened afresh.
bool selectPort(int index);
// At the start of an operation: the selected port, when it could not be
// opened or went away, is opened again (an adapter plugged back in, a port
// another program let go). True when it has a device now.
bool reopenPort();
// True when the selected port's device went away while open.
bool portLost();
// Why the selected port cannot be used (held by whom, the system's reason
// and the fix, gone); empty when it can, or the link is simulated.
std::string portProblemText();
// The port's problem when it has one, else the failure text given.
std::string linkFailureText(const std::string& failure);
// True when the port index names an existing port.
bool portExists(int index);
// Closes every open port device, so the next selection opens it afresh
// (an adapter that was pulled out and plugged in again).
void closePorts();

// The bit rate of a speed code; 0 for a code outside 0..11.
int bitRateOfCode(int speedCode);
// The speed code of a bit rate the link uses (9600 ... 115200); -1 for any
// other rate.
int linkSpeedCodeOf(long bitRate);

// Sets the line format and bit rate of the selected port; returns the
// BIOS-style status word (line status in the high byte), which callers
// ignore.
std::uint16_t setLine(std::uint8_t lineParameters, int speedCode);
// The line parameters connect uses: 8N1 with "/s8" (empty value or a value
// beginning with '1'), 7E1 otherwise.
std::uint8_t linkLineParameters();

// Waits up to 4 ticks for an idle transmitter; value in the low byte.
LinkResult waitTransmitterIdle(std::uint8_t value);
// Discards a waiting byte, then sends one byte with RTS raised.
LinkResult sendByte(std::uint8_t byte);
// Waits up to timeoutTicks for a byte (RTS dropped while waiting); a byte
// already waiting is taken even with a time-out of 0.
LinkResult receiveByte(std::uint16_t timeoutTicks);
// Writes the modem control register of the selected port.
void setModemControl(std::uint8_t mcr);
// The line status register of the selected port (0 without a port).
std::uint8_t readLineStatus();
// Throws away every byte waiting in the receive buffer.
void discardReceived();
// MCR := 0 and the receive buffer emptied: done before every connection.
void resetModemLines();
// Ends a link at program exit: EOT, up to 4 ticks for an answer (ignored),
// all modem lines off; nothing when no byte went out on the line in this run.
void closeLink();
// Sends ESC to the organiser; nothing without a port.
void sendEscape();

// The message naming the first status bit of the result's high byte
// (time-out, framing, parity, overrun, data ready); null when none is set.
const char* lineStatusText(LinkResult result);
// Forms the line-error text of a failed result in statusText; true when a
// text was formed (statusText is emptied otherwise).
bool formatLineError(LinkResult result);

// Returns after the given number of timer ticks.
void pauseTicks(std::uint16_t ticks);
// n poll points between port polls; no timing meaning.
void spinWait(int n);
// Waits for one key while the trace steps through a transfer: Esc ends the
// program, '0' removes the trace, '1' switches it on. Returns the key.
int checkTransferKey();

// The waiting style of every link loop: one idle point a look, which sleeps
// in the platform until the port has a byte, the transmitter should have
// drained, a key comes or the next tick is due, so waiting costs no
// processor time and a byte is seen as soon as it arrives.
class PortPoller {
  public:
    void pause();
};

} // namespace vok
