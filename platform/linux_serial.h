// A serial port over a host terminal device (a UART, a USB adapter or a
// pty), seen through the registers the UART driver polls. Received bytes
// are read ahead without blocking; with parity checking on, the host marks
// bad bytes and they surface as line-status error bits. A terminal device
// is locked while open (platform/linux_serial_lock.h). A device that goes
// away (a read or write fails, the line hangs up) is closed and unlocked at
// once; it then reports no data, swallows writes and says why it went.
#pragma once

#include "platform/linux_serial_lock.h"
#include "platform/platform.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/types.h>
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
    // controlling terminal, locked, in raw mode; null, with the reason in
    // problem, when it cannot be opened or another program holds it. A
    // device this program holds already (two ports on one device) is shared.
    static std::unique_ptr<LinuxSerialDevice> open(const std::string& devicePath,
                                                   SerialProblem* problem = nullptr,
                                                   const std::string& lockDir = SerialLockDir);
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
    int goneError() const override { return gone_ ? goneError_ : 0; }
    // A wait saw the line hang up: it leaves the wait set until the next
    // look finds out what is left to read.
    void noteHangUp() { hangUpSeen_ = true; }
    int descriptor() const { return fd_; }
    SerialWaitSet waitSet() const;

  private:
    explicit LinuxSerialDevice(int fd);
    bool lock(const std::string& devicePath, const std::string& lockDir, SerialProblem& problem);
    void closeDevice();
    void readAhead();
    void flushTransmit();
    void markGone(int error);

    struct Received {
        std::uint8_t byte;
        std::uint8_t errors;
    };
    int fd_;
    dev_t deviceNumber_ = 0; // of a terminal device, else 0
    pid_t owner_;            // a forked child is another program
    bool locked_ = false;    // this object holds the flock (and lockFile_)
    std::string lockFile_;   // the UUCP lock file it made, if any
    bool hangUpSeen_ = false;
    int goneError_ = 0;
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
// Passes on what a wait saw on serial descriptors (hang-ups).
void noteSerialEvents(const std::vector<pollfd>& fds);

} // namespace vok
