// The serial port that links the PC to the organiser: which port is
// selected, its speed, and the line's byte counters and switches.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vok {

enum class LinkTrace { Absent, Off, On };

constexpr int SpeedCode9600 = 7;
constexpr int SpeedCode115200 = 11;

struct SerialPort {
    int portIndex = 0;
    // The open device of the selected port; null when it does not exist.
    std::unique_ptr<SerialDevice> device;
    int linkSpeedCode = SpeedCode115200;
    bool tryOtherPort = false;
    std::uint32_t bytesSent = 0;
    bool simulatedLink = false;
    LinkTrace linkTrace = LinkTrace::Absent;
    int sendDelayTicks = 1;
    std::string statusText;
};

SerialPort& serialPort();

// Selects port 0..3; false when the port does not exist (no device).
bool selectPort(int index);
// True when the port index names an existing port.
bool portExists(int index);

} // namespace vok
