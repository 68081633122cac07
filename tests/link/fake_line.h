// An in-memory serial line for the link tests: the PC's end is a
// SerialDevice handed out by the test platform, the far end a small
// organiser model that answers probes at its own bit rate, answers each
// CR-ended line from a script and keeps what it received. Answers can be
// delayed by virtual ticks.
#pragma once

#include "platform/test_platform.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vok::test {

// One answer of the organiser: a byte after some ticks, or silence.
struct Answer {
    int byte; // -1: no answer
    unsigned delayTicks = 0;
    std::uint8_t errors = 0; // line-status error bits delivered with it
};
constexpr int Silent = -1;

struct ReceivedLine {
    std::string text; // without the CR
    int bitRate = 0;  // the line's bit rate when the CR arrived
};

// The far end of one port.
struct PeerLine {
    explicit PeerLine(TestPlatform& platform) : tp(platform) {}

    TestPlatform& tp;
    // Line set-up as the PC left it.
    int bitRate = 0;
    LineFormat format = LineFormat::SevenEven;
    std::vector<int> configuredRates;
    std::vector<std::uint8_t> modemControl;
    // Every byte the PC sent, in order.
    std::string sent;
    // Bytes on their way to the PC.
    struct Pending {
        std::uint8_t byte;
        std::uint8_t errors;
        unsigned readyAt;
    };
    std::deque<Pending> toPc;
    bool transmitterStuck = false;
    // The device is pulled out (its devices go away, none opens) once the
    // PC has sent this many bytes; unplugged until the test plugs it in.
    int unplugAfterBytes = -1;
    bool unplugged = false;
    // Like a UART, the transmitter shows busy for this many looks after a
    // write; error bits shown in every line status.
    int busyLooksAfterWrite = 0;
    int busyLooksLeft = 0;
    std::uint8_t statusErrors = 0;
    int deviceCalls = 0;

    // The organiser model.
    int answerRate = 0;              // bit rate at which probes are answered; 0 none, -1 all
    int probeAnswer = 6;             // the answer to a probe at that rate
    std::deque<Answer> probeScript;  // answers to probes before the default
    std::deque<Answer> lineScript;   // answers to lines before the default
    Answer lineDefault{6};           // ACK
    std::string partial;             // the line being received
    std::vector<ReceivedLine> lines; // complete lines
    int probes = 0;                  // ENQs received
    std::vector<int> probeRates;     // the bit rate of each ENQ
    // When set, answers every complete line in place of the scripts.
    std::function<void(const std::string&)> onLine;
    // When set, receives the control bytes sent outside a line (EOT, 0x17,
    // ACK, NAK) and the probes are still answered as above.
    std::function<void(std::uint8_t)> onControl;
    // When set, told of every ESC (which also throws away a partial line).
    std::function<void()> onEscape;

    void queue(std::uint8_t byte, unsigned delayTicks = 0, std::uint8_t errors = 0);
    void queueText(const std::string& text, unsigned delayTicks = 0);
    // The PC's byte arrives.
    void take(std::uint8_t byte);
    // Lines that have the shape of a frame with this record number.
    int framesNumbered(int number) const;
};

class PeerDevice : public SerialDevice {
  public:
    explicit PeerDevice(std::shared_ptr<PeerLine> line) : line_(std::move(line)) {}
    bool configure(int bitRate, LineFormat format) override;
    std::uint8_t lineStatus() override;
    std::uint8_t readByte() override;
    void writeByte(std::uint8_t b) override;
    void setModemControl(std::uint8_t mcr) override;
    int goneError() const override;

  private:
    std::shared_ptr<PeerLine> line_;
    // Once gone, a device stays gone: a plugged-in device is a new one.
    mutable int goneError_ = 0;
};

// Connects the ports of the test platform to peer lines; a port without a
// line does not exist.
struct FakePorts {
    explicit FakePorts(TestPlatform& tp);
    std::shared_ptr<PeerLine> add(int index);
    std::shared_ptr<PeerLine> line[4];
    TestPlatform& tp;
};

} // namespace vok::test
