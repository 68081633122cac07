// A serial port over a host terminal device (a UART, a USB adapter or a
// pty), seen through the registers the UART driver polls. Received bytes
// are read ahead without blocking; with parity checking on, the host marks
// bad bytes and they surface as line-status error bits. A device that goes
// away reports no data and swallows writes.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace vok {

// What a wait for input should watch on open serial devices.
struct SerialWaitSet {
    std::vector<int> readFds;  // descriptors that may bring bytes
    std::vector<int> writeFds; // descriptors with bytes still to hand over
    bool dataBuffered = false; // bytes already read ahead: no need to wait
    // Nanoseconds until the host's transmit queue should have gone out at
    // the line rate (no descriptor event marks that); -1 when it is empty.
    std::int64_t drainNs = -1;
};

class LinuxSerialDevice final : public SerialDevice {
  public:
    // Opens the device without blocking and without making it the
    // controlling terminal, in raw mode; null when it cannot be opened.
    static std::unique_ptr<LinuxSerialDevice> open(const std::string& devicePath);
    ~LinuxSerialDevice() override;
    LinuxSerialDevice(const LinuxSerialDevice&) = delete;
    LinuxSerialDevice& operator=(const LinuxSerialDevice&) = delete;

    // Bit rates 110..230400; 7 data bits even parity or 8N1, one stop bit.
    bool configure(int bitRate, LineFormat format) override;
    std::uint8_t lineStatus() override;
    std::uint8_t readByte() override;
    void writeByte(std::uint8_t b) override;
    // DTR (bit 0) and RTS (bit 1); refused on devices without them.
    void setModemControl(std::uint8_t mcr) override;

    // True once the device has hung up or vanished.
    bool gone() const { return gone_; }
    SerialWaitSet waitSet() const;

  private:
    explicit LinuxSerialDevice(int fd);
    void readAhead();
    void flushTransmit();
    void markGone();

    struct Received {
        std::uint8_t byte;
        std::uint8_t errors;
    };
    int fd_;
    int bitRate_ = 9600;
    bool modemLines_ = true;  // false once the device refused them
    bool outputQueue_ = true; // false for a pty, whose writes never queue
    // After a read found nothing, no byte can be whole before this moment.
    std::int64_t quietUntilNs_ = 0;
    bool gone_ = false;
    std::string raw_; // read but not yet unmarked
    std::deque<Received> received_;
    std::string transmit_; // written but not yet taken by the host
    bool overrun_ = false;
};

// True when the device can be opened for reading and writing.
bool serialDeviceOpens(const std::string& devicePath);
// The wait set of every serial device open now.
SerialWaitSet serialWaitSet();

} // namespace vok
