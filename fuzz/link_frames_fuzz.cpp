// Reply lines and record frames from the organiser: the bytes arrive on an
// in-memory serial device and are collected line by line, then each line
// is checked as a received frame. A line holds exactly the bytes that
// arrived, up to its CR or 270 characters; a time-out only adds the CR; the
// frame check only ever cuts the line at its last newline; and a frame
// built by the sender from any data passes the check.
#include "fuzz_support.h"

#include "link/frames.h"
#include "ui/text_format.h"

#include <memory>

namespace {

using vok::fuzz::check;

class BytesDevice : public vok::SerialDevice {
  public:
    BytesDevice(const std::string& bytes, std::size_t& pos) : bytes_(bytes), pos_(pos) {}
    bool configure(int, vok::LineFormat) override { return true; }
    std::uint8_t lineStatus() override {
        std::uint8_t status = vok::LsrHoldingEmpty | vok::LsrTransmitterEmpty;
        return pos_ < bytes_.size() ? status | vok::LsrDataReady : status;
    }
    std::uint8_t readByte() override {
        return pos_ < bytes_.size() ? static_cast<std::uint8_t>(bytes_[pos_++]) : 0;
    }
    void writeByte(std::uint8_t) override {}
    void setModemControl(std::uint8_t) override {}

  private:
    const std::string& bytes_;
    std::size_t& pos_;
};

void checkFrame(const std::string& line) {
    std::string buffer = line;
    vok::FrameCheck fc = vok::checkReceivedFrame(buffer);
    const auto lastNewline = line.rfind('\n');
    check(fc.hasEnd == (lastNewline != std::string::npos));
    check(!fc.ok || fc.hasEnd);
    check(buffer == (fc.hasEnd ? line.substr(0, lastNewline) : line));
    check(fc.size == static_cast<int>(buffer.size()) + 1);
}

// The sender's frame for the line's text as data passes the check and
// gives back the number line and the data.
void checkSentFrame(const std::string& line, int number) {
    std::string data;
    for (char c : line)
        if (c != '\r' && c != '&')
            data += c;
    for (std::uint8_t status : {vok::StatusMoreFrames, vok::StatusLastFrame}) {
        std::string text = vok::frameText(data, number);
        std::uint16_t sum = vok::frameChecksum(text, status);
        std::string wire = text + vok::formatText("%04X", {static_cast<int>(sum)}) +
                           static_cast<char>(status) + '\r';
        vok::FrameCheck fc = vok::checkReceivedFrame(wire);
        check(fc.ok && fc.status == status && fc.sum == sum);
        check(wire == text.substr(0, text.size() - 1));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vok;
    if (size == 0)
        return 0;
    fuzz::platformWithKeys();
    fuzz::startOnce([] {
        fuzz::loadMessages();
        installTimerHandler();
    });
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    std::size_t pos = 0;
    SerialPort& sp = serialPort();
    sp.device = std::make_unique<BytesDevice>(bytes, pos);
    sp.linkSpeedCode = (data[0] & 1) ? SpeedCode9600 : SpeedCode115200;

    std::string line;
    for (;;) {
        const std::size_t start = pos;
        const int n = receiveLine(line);
        const int count = n & 0x7FFF;
        const bool timedOut = n < 0;
        check(count == static_cast<int>(pos - start));
        check(count <= ReplyLineCapacity);
        if (timedOut) {
            check(pos == bytes.size() && count < ReplyLineCapacity);
            check(line == bytes.substr(start, pos - start) + '\r');
        } else {
            check(line == bytes.substr(start, pos - start));
            check(line.back() == '\r' || count == ReplyLineCapacity);
        }
        checkFrame(line);
        checkSentFrame(line, static_cast<int>(start % 100000));
        if (timedOut)
            break;
    }
    sp.device.reset();
    return 0;
}
