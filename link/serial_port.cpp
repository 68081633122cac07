// Port selection, line set-up and the polled byte I/O of the link.
#include "link/serial_port.h"

#include "core/exit.h"
#include "core/message_catalog.h"
#include "core/message_numbers.h"
#include "core/options.h"
#include "core/timer.h"
#include "ui/keyboard.h"
#include "ui/text_format.h"

#include <cstring>

namespace vok {

namespace {

constexpr std::uint8_t ByteEot = 4;
constexpr std::uint8_t ByteEsc = 27;
constexpr std::uint16_t CloseAnswerTicks = 4;
// Both status bits must be set: the first alone only means another byte could be queued, while the
// last one may still be shifting out on the wire.
constexpr std::uint8_t TransmitterBits = LsrHoldingEmpty | LsrTransmitterEmpty;

// A line flooded with noise still lets a discard come back.
constexpr int MaxDiscardedBytes = 4096;

// clang-format off
// speed code:                             0    1    2    3     4     5     6     7      8      9      10      11
constexpr int kBitRates[SpeedCodeCount] = {110, 150, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
// clang-format on

// Status bits in the order lineStatusText looks at them, with their texts.
struct StatusName {
    std::uint8_t bit;
    int message;
};
// clang-format off
constexpr StatusName kStatusNames[] = {
    {StatusTimedOut, MsgStatusTimeOut},
    {LsrFraming,     MsgStatusFraming},
    {LsrParity,      MsgStatusParity},
    {LsrOverrun,     MsgStatusOverrun},
    {LsrDataReady,   MsgStatusDataReady},
};
// clang-format on

bool transmitterIdle(std::uint8_t lsr) {
    return (lsr & TransmitterBits) == TransmitterBits;
}

// For example 0x03 gives 8N1, while 0x0B, eight bits with the parity bit set, falls back to 7E1.
LineFormat formatOf(std::uint8_t lineParameters) {
    // Word length 8 (bits 0 and 1 set) without parity (bit 3 clear) is 8N1;
    // everything else runs as the link's 7E1.
    return (lineParameters & 0x03) == 0x03 && (lineParameters & 0x08) == 0 ? LineFormat::EightNone
                                                                           : LineFormat::SevenEven;
}

} // namespace

// One instance serves the whole process, so the selected port, the parked ports, the line set-up
// and the last problem are shared by all functions here.
SerialPort& serialPort() {
    static SerialPort instance;
    return instance;
}

bool portExists(int index) {
    return platform().serialPortExists(index & 3);
}

namespace {

// Screen lines show 78 columns; a long device path must not cut the fix.
constexpr std::size_t ProblemLineColumns = 76;

// The text broken at spaces into lines that fit, CR LF between them.
std::string fitLines(const std::string& text) {
    // lineStart and lastSpace are offsets into out, not into text, because each inserted break
    // makes out one character longer than what was read.
    std::string out;
    std::size_t lineStart = 0;
    std::size_t lastSpace = std::string::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            // The newline itself is appended further down, so the new line begins one past the
            // current end.
            lineStart = out.size() + 1;
            lastSpace = std::string::npos;
        } else if (text[i] == ' ') {
            lastSpace = out.size();
        }
        out += text[i];
        // With a space at offset 70 and no later one, the 77th character triggers the break: CR LF
        // take offsets 70 and 71, and the next line starts at 72 with the six characters already
        // copied. A stretch without a space stays whole, however long.
        if (out.size() - lineStart > ProblemLineColumns && lastSpace != std::string::npos) {
            out.replace(lastSpace, 1, "\r\n");
            lineStart = lastSpace + 2;
            lastSpace = std::string::npos;
        }
    }
    return out;
}

bool deviceLost(const std::unique_ptr<SerialDevice>& device) {
    // An empty pointer does not count as lost; callers that need an open device test for that
    // separately.
    return device && device->goneError() != 0;
}

// The text of a problem of port COM`com`.
std::string describeProblem(const SerialProblem& problem, int com) {
    const std::string& path = problem.devicePath;
    const char* reason = std::strerror(problem.error);
    switch (problem.fault) {
    case SerialFault::None:
        return {};
    case SerialFault::Busy:
        // The holder is named only when both its process number and its name are known; otherwise
        // the text without a holder is used.
        if (problem.holderPid > 0 && !problem.holderName.empty())
            return formatText(message(MsgPortInUse),
                              {com, path, problem.holderName, problem.holderPid});
        return formatText(message(MsgPortInUseUnknown), {com, path});
    case SerialFault::NoPermission:
        return formatText(message(MsgPortCannotOpen), {com, path, reason}) + "\r\n" +
               formatText(message(MsgPortGroupFix), {problem.accessGroup, problem.accessGroup});
    case SerialFault::Gone:
        return formatText(message(MsgPortGone), {com, path, reason});
    case SerialFault::Missing:
    case SerialFault::Failed:
        break;
    }
    return formatText(message(MsgPortCannotOpen), {com, path, reason});
}

bool openSelectedPort() {
    SerialPort& sp = serialPort();
    // The problem is kept in the shared state because reopenPort and portProblemText look at it
    // after a failed opening.
    sp.device = platform().openSerial(sp.portIndex, sp.problem);
    return sp.device != nullptr;
}

} // namespace

bool selectPort(int index) {
    SerialPort& sp = serialPort();
    // Only the low two bits count, so the index always fits the parked array; 5 selects port 1.
    index &= 3;
    if (index == sp.portIndex && sp.device && !deviceLost(sp.device))
        return true;
    // The port being left stays open in its slot, so returning to it needs no new opening. If the
    // same port is selected again after its device was lost, the device passes through the slot,
    // is dropped below and is opened anew.
    if (sp.device)
        sp.parked[static_cast<std::size_t>(sp.portIndex)] = std::move(sp.device);
    sp.portIndex = index;
    sp.device = std::move(sp.parked[static_cast<std::size_t>(index)]);
    if (deviceLost(sp.device))
        sp.device.reset();
    return sp.device != nullptr || openSelectedPort();
}

bool reopenPort() {
    SerialPort& sp = serialPort();
    if (sp.simulatedLink || (sp.device && !deviceLost(sp.device)))
        return true;
    // Read this before the device is dropped and before the opening overwrites the problem. The
    // second source covers repeated attempts: once a loss has been noted, later failures still
    // report it with its first error.
    const int lostError = sp.device                               ? sp.device->goneError()
                          : sp.problem.fault == SerialFault::Gone ? sp.problem.error
                                                                  : 0;
    // The lost device is released before the same port is opened again.
    sp.device.reset();
    if (!openSelectedPort()) {
        // Still unplugged: it is the device that went away that is missed.
        if (lostError != 0 && sp.problem.fault == SerialFault::Missing) {
            sp.problem.fault = SerialFault::Gone;
            sp.problem.error = lostError;
        }
        return false;
    }
    // A port opened afresh has the line set-up of the port it replaces.
    if (sp.bitRate != 0)
        sp.device->configure(sp.bitRate, formatOf(sp.lineParameters));
    return true;
}

bool portLost() {
    return deviceLost(serialPort().device);
}

std::string portProblemText() {
    SerialPort& sp = serialPort();
    if (sp.simulatedLink || (sp.device && !deviceLost(sp.device)))
        return {};
    // Working on a copy leaves the stored problem as the last opening left it. A device still held
    // at this point is a lost one, as the check above returned for a working one.
    SerialProblem problem = sp.problem;
    if (sp.device) {
        problem.fault = SerialFault::Gone;
        problem.error = sp.device->goneError();
    }
    return fitLines(describeProblem(problem, sp.portIndex + 1));
}

std::string linkFailureText(const std::string& failure) {
    // A port problem explains the failure better than the caller's text, so it takes precedence.
    std::string problem = portProblemText();
    return problem.empty() ? failure : problem;
}

void closePorts() {
    SerialPort& sp = serialPort();
    sp.device.reset();
    for (auto& d : sp.parked)
        d.reset();
}

int bitRateOfCode(int speedCode) {
    if (speedCode < 0 || speedCode >= SpeedCodeCount)
        return 0;
    return kBitRates[speedCode];
}

// Only the rates from 9600 up are accepted: 57600 yields its code, whereas 4800 is in the table
// but yields -1.
int linkSpeedCodeOf(long bitRate) {
    for (int code = SpeedCode9600; code <= SpeedCode115200; ++code)
        if (kBitRates[code] == bitRate)
            return code;
    return -1;
}

std::uint16_t setLine(std::uint8_t lineParameters, int speedCode) {
    SerialPort& sp = serialPort();
    // Both settings are stored even when no device is open, so that reopenPort can apply them
    // later.
    sp.lineParameters = lineParameters;
    sp.bitRate = bitRateOfCode(speedCode & 0x0F);
    // The status travels in the high byte of the result, as in a LinkResult.
    if (!sp.device)
        return StatusTimedOut << 8;
    if (!sp.device->configure(sp.bitRate, formatOf(lineParameters)))
        return static_cast<std::uint16_t>((sp.device->lineStatus() | StatusTimedOut) << 8);
    return static_cast<std::uint16_t>(sp.device->lineStatus() << 8);
}

std::uint8_t linkLineParameters() {
    const auto& value = optionValue(Option::EightBits);
    if (!value)
        return LineSevenEvenOne;
    // An option given without a value counts as switched on, as does a leading character '1' or a
    // byte of value 1; any other value keeps 7E1.
    if (value->empty() || (*value)[0] == '1' || (*value)[0] == 1)
        return LineEightNoneOne;
    return LineSevenEvenOne;
}

std::uint8_t readLineStatus() {
    SerialPort& sp = serialPort();
    // Zero reads as no data and a busy transmitter, which leads waitTransmitterIdle to its failure
    // branch when there is no device.
    return sp.device ? sp.device->lineStatus() : 0;
}

void setModemControl(std::uint8_t mcr) {
    SerialPort& sp = serialPort();
    if (sp.device)
        sp.device->setModemControl(mcr);
}

void discardReceived() {
    SerialPort& sp = serialPort();
    if (!sp.device)
        return;
    for (int n = 0; n < MaxDiscardedBytes && (sp.device->lineStatus() & LsrDataReady); ++n)
        sp.device->readByte();
}

void resetModemLines() {
    setModemControl(McrOff);
    discardReceived();
}

void PortPoller::pause() {
    idlePoint();
}

// The result carries the value in the low byte and the line status in the high byte. A transmitter
// idle at once gives the bare value, but after waiting the idle bits are included too, so callers
// must test the failure bits and not compare with the value.
LinkResult waitTransmitterIdle(std::uint8_t value) {
    std::uint8_t lsr = readLineStatus();
    if (transmitterIdle(lsr))
        return value;
    // Without a port nothing is polled; the wait still lets time pass so that
    // callers that loop on their own counters come to an end.
    if (!serialPort().device || portLost()) {
        idlePoint();
        return static_cast<LinkResult>(value | ResultFailed);
    }
    TimerState& t = timer();
    t.waitTicks = TransmitterWaitTicks;
    PortPoller poller;
    while (!transmitterIdle(readLineStatus()) && t.waitTicks != 0)
        poller.pause();
    // The status is read afresh, so a transmitter that became idle on the very last tick is not
    // reported as timed out.
    std::uint8_t status = readLineStatus();
    if (!transmitterIdle(status))
        status |= StatusTimedOut;
    return static_cast<LinkResult>(value | status << 8);
}

LinkResult sendByte(std::uint8_t byte) {
    SerialPort& sp = serialPort();
    if (sp.simulatedLink)
        return static_cast<LinkResult>(byte | ResultTransmitterIdle);
    // A byte that arrived and was not collected belongs to an earlier
    // exchange; the UART's one-byte buffer would not have kept it either.
    discardReceived();
    // This wait also guards the device pointer: without a device it returns a failure, and nothing
    // is written or counted.
    LinkResult r = waitTransmitterIdle(byte);
    if (r & ResultFailed)
        return r;
    setModemControl(McrDtrRts);
    sp.device->writeByte(byte);
    ++sp.bytesSent;
    sp.lineUsed = true;
    // RTS stays raised until the byte has left the transmitter or the wait has run out; only then
    // is it lowered.
    r = waitTransmitterIdle(byte);
    setModemControl(McrDtr);
    return r;
}

LinkResult receiveByte(std::uint16_t timeoutTicks) {
    // A byte still going out must finish before RTS is lowered for listening. The failure return
    // also means that sp.device is set below.
    LinkResult r = waitTransmitterIdle(0);
    if (r & ResultFailed)
        return r;
    SerialPort& sp = serialPort();
    setModemControl(McrDtr);
    TimerState& t = timer();
    t.receiveTicks = timeoutTicks;
    PortPoller poller;
    std::uint8_t status = readLineStatus();
    // Three things end the wait: a byte, the expired counter or a lost device. The status is
    // tested first afterwards, so a byte arriving with the last tick is still taken.
    while (!(status & LsrDataReady) && t.receiveTicks != 0 && !portLost()) {
        poller.pause();
        status = readLineStatus();
    }
    if (status & LsrDataReady)
        r = waitTransmitterIdle(sp.device->readByte());
    else
        r = static_cast<LinkResult>(status << 8 | ResultFailed);
    setModemControl(McrDtrRts);
    return r;
}

void closeLink() {
    // A line that carried nothing in this run has no link to close; waiting
    // for an answer there would only hold up the exit.
    if (!serialPort().device || !serialPort().lineUsed)
        return;
    sendByte(ByteEot);
    // The answer is not examined; the call only gives the other side a few ticks before the modem
    // lines drop.
    receiveByte(CloseAnswerTicks);
    setModemControl(McrOff);
}

void sendEscape() {
    if (serialPort().device)
        sendByte(ByteEsc);
}

const char* lineStatusText(LinkResult result) {
    auto status = static_cast<std::uint8_t>(result >> 8);
    // The first match wins, so a status with both time-out and framing error yields the time-out
    // text.
    for (const auto& row : kStatusNames)
        if (status & row.bit)
            return message(row.message);
    return nullptr;
}

bool formatLineError(LinkResult result) {
    SerialPort& sp = serialPort();
    // Clearing first keeps the text of an earlier error from being taken for a new one, since the
    // return value depends on the text.
    sp.statusText.clear();
    if (result & ResultFailedOrLineError) {
        const char* name = lineStatusText(result);
        sp.statusText =
            formatText(message(MsgLineError), {static_cast<int>(result), name ? name : ""});
    }
    return !sp.statusText.empty();
}

void pauseTicks(std::uint16_t ticks) {
    // This uses the same counter as waitTransmitterIdle, so the two waits cannot overlap.
    waitOnCounter(&TimerState::waitTicks, ticks);
}

void spinWait(int n) {
    // The length is a number of polls, not a time; zero or a negative count returns at once.
    for (int i = 0; i < n; ++i)
        pollPoint();
}

int checkTransferKey() {
    // Escape leaves the program from here; every other key, including the two that switch the
    // trace, is passed back to the caller.
    KeyCode key = readConsoleKey();
    if ((key & 0xFF) == CharEsc)
        exitProgram(ExitError);
    if (key == '0')
        serialPort().linkTrace = LinkTrace::Absent;
    else if (key == '1')
        serialPort().linkTrace = LinkTrace::On;
    return key;
}

} // namespace vok
