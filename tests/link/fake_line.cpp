// The in-memory serial line of the link tests.
#include "fake_line.h"

#include <cerrno>

namespace vok::test {

namespace {
constexpr std::uint8_t Enq = 5;
constexpr std::uint8_t Cr = 13;
constexpr std::uint8_t Esc = 27;
} // namespace

// The delay is turned into an absolute tick here, so it runs from the moment of queueing.
void PeerLine::queue(std::uint8_t byte, unsigned delayTicks, std::uint8_t errors) {
    toPc.push_back({byte, errors, tp.virtualTicks + delayTicks});
}

void PeerLine::queueText(const std::string& text, unsigned delayTicks) {
    // All characters get the same ready time, so a delayed text becomes readable as a whole.
    for (char c : text)
        queue(static_cast<std::uint8_t>(c), delayTicks);
}

void PeerLine::take(std::uint8_t byte) {
    sent += static_cast<char>(byte);
    // The byte that reaches the limit is recorded in sent but not acted on. Setting the limit back
    // to -1 lets the line work again once it is plugged in.
    if (unplugAfterBytes >= 0 && sent.size() >= static_cast<std::size_t>(unplugAfterBytes)) {
        unplugged = true;
        unplugAfterBytes = -1;
        return;
    }
    // An ENQ counts as a probe only between lines; inside a line it is kept as text.
    if (byte == Enq && partial.empty()) {
        ++probes;
        probeRates.push_back(bitRate);
        if (!probeScript.empty()) {
            Answer a = probeScript.front();
            probeScript.pop_front();
            if (a.byte != Silent)
                queue(static_cast<std::uint8_t>(a.byte), a.delayTicks, a.errors);
            return;
        }
        if (answerRate == -1 || (answerRate != 0 && bitRate == answerRate))
            queue(static_cast<std::uint8_t>(probeAnswer));
        return;
    }
    if (byte == Esc) {
        partial.clear();
        if (onEscape)
            onEscape();
        return;
    }
    // Without a handler, or in the middle of a line, these bytes fall through and join the line.
    if (onControl && partial.empty() && (byte == 4 || byte == 0x17 || byte == 6 || byte == 21)) {
        onControl(byte);
        return;
    }
    if (byte != Cr) {
        partial += static_cast<char>(byte);
        return;
    }
    lines.push_back({partial, bitRate});
    partial.clear();
    if (onLine) {
        // The handler gets a reference into lines, so it must not add to that list while it uses
        // the text.
        onLine(lines.back().text);
        return;
    }
    Answer a = lineDefault;
    if (!lineScript.empty()) {
        a = lineScript.front();
        lineScript.pop_front();
    }
    if (a.byte != Silent)
        queue(static_cast<std::uint8_t>(a.byte), a.delayTicks, a.errors);
}

int PeerLine::framesNumbered(int number) const {
    char head[8];
    // The number is padded to five digits: 42 looks for lines that begin with "00042" and a line
    // feed.
    std::snprintf(head, sizeof head, "%05d\n", number);
    int n = 0;
    for (const auto& l : lines)
        if (l.text.rfind(head, 0) == 0)
            ++n;
    return n;
}

bool PeerDevice::configure(int bitRate, LineFormat format) {
    ++line_->deviceCalls;
    line_->bitRate = bitRate;
    line_->format = format;
    line_->configuredRates.push_back(bitRate);
    return true;
}

int PeerDevice::goneError() const {
    if (line_->unplugged && goneError_ == 0)
        goneError_ = EIO;
    return goneError_;
}

std::uint8_t PeerDevice::lineStatus() {
    ++line_->deviceCalls;
    if (goneError() != 0)
        return LsrHoldingEmpty | LsrTransmitterEmpty;
    bool busy = line_->transmitterStuck || line_->busyLooksLeft > 0;
    // Each look uses up one busy turn: after a write with busyLooksAfterWrite at 2, two looks show
    // busy and the third shows free.
    if (line_->busyLooksLeft > 0)
        --line_->busyLooksLeft;
    std::uint8_t status = busy ? 0 : (LsrHoldingEmpty | LsrTransmitterEmpty);
    status |= line_->statusErrors;
    // Only the front byte is examined, so a delayed byte also holds back those queued after it.
    if (!line_->toPc.empty() && line_->toPc.front().readyAt <= line_->tp.virtualTicks)
        status |= LsrDataReady | line_->toPc.front().errors;
    return status;
}

std::uint8_t PeerDevice::readByte() {
    ++line_->deviceCalls;
    if (line_->toPc.empty())
        return 0;
    std::uint8_t b = line_->toPc.front().byte;
    // The ready time is not checked here; a caller has to see LsrDataReady first.
    line_->toPc.pop_front();
    return b;
}

void PeerDevice::writeByte(std::uint8_t b) {
    ++line_->deviceCalls;
    if (goneError() != 0)
        return;
    line_->busyLooksLeft = line_->busyLooksAfterWrite;
    line_->take(b);
}

void PeerDevice::setModemControl(std::uint8_t mcr) {
    ++line_->deviceCalls;
    line_->modemControl.push_back(mcr);
}

FakePorts::FakePorts(TestPlatform& platform) : tp(platform) {
    // Every opening makes a new device on the same PeerLine, so queued bytes and records survive a
    // reopening. The factory captures this, so the FakePorts must outlive its use.
    tp.serialFactory = [this](int index) -> std::unique_ptr<SerialDevice> {
        if (!line[index] || line[index]->unplugged)
            return nullptr;
        return std::make_unique<PeerDevice>(line[index]);
    };
}

std::shared_ptr<PeerLine> FakePorts::add(int index) {
    line[index] = std::make_shared<PeerLine>(tp);
    tp.serialPorts[index] = true;
    return line[index];
}

} // namespace vok::test
