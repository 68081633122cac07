// An in-memory serial line to a far end that answers from the fuzz input:
// each thing the PC finishes sending (a probe, a control byte, a line up to
// its CR) gets the input's next answer: one ACK, NAK or silence (0) byte,
// else the bytes up to and with the next CR. After accepting a log-in the
// far end goes on with the next answer at once, as the organiser starts
// sending its cards. Every exchange is kept for the properties.
#pragma once

#include "link/commands.h"
#include "link/connection.h"
#include "link/serial_port.h"

#include <string>
#include <vector>

namespace vok::fuzz {

constexpr std::uint8_t AnswerSilence = 0;

struct Exchange {
    std::string sent;   // what the PC finished sending
    std::string answer; // what the far end gave back
};

class OrganiserLine : public SerialDevice {
  public:
    OrganiserLine(const std::string& input, std::vector<Exchange>& log)
        : input_(input), log_(log) {}

    bool configure(int, LineFormat) override { return true; }
    std::uint8_t lineStatus() override {
        std::uint8_t status = LsrHoldingEmpty | LsrTransmitterEmpty;
        return pending_ < ready_.size() ? status | LsrDataReady : status;
    }
    std::uint8_t readByte() override {
        if (pending_ >= ready_.size())
            return 0;
        const auto b = static_cast<std::uint8_t>(ready_[pending_++]);
        if (pending_ == ready_.size() && goOnAfterLogin_) {
            goOnAfterLogin_ = false;
            answer(std::string());
        }
        return b;
    }
    void writeByte(std::uint8_t b) override {
        const bool control = b == ByteEnq || b == ByteAck || b == ByteNak || b == ByteEot ||
                             b == ByteEsc || b == ByteEndOfBatch;
        if (line_.empty() && control) {
            answer(std::string(1, static_cast<char>(b)));
            return;
        }
        line_ += static_cast<char>(b);
        if (b == ByteCr) {
            std::string finished;
            finished.swap(line_);
            answer(finished);
        }
    }
    void setModemControl(std::uint8_t) override {}
    // The far end speaks unasked (a verdict that comes later): the input's
    // next answer, logged with nothing sent.
    void answerUnasked() { answer(std::string()); }

  private:
    void answer(const std::string& sent) {
        ready_.clear();
        pending_ = 0;
        if (at_ < input_.size()) {
            const auto first = static_cast<std::uint8_t>(input_[at_]);
            if (first == ByteAck || first == ByteNak || first == AnswerSilence) {
                ++at_;
                if (first != AnswerSilence)
                    ready_ = std::string(1, static_cast<char>(first));
            } else {
                std::size_t cr = input_.find('\r', at_);
                std::size_t end = cr == std::string::npos ? input_.size() : cr + 1;
                ready_ = input_.substr(at_, end - at_);
                at_ = end;
            }
        }
        goOnAfterLogin_ = !sent.empty() && sent[0] == 'P' && ready_.size() == 1 &&
                          ready_[0] == static_cast<char>(ByteAck);
        log_.push_back({sent, ready_});
    }

    const std::string& input_;
    std::vector<Exchange>& log_;
    std::size_t at_ = 0;
    std::string ready_;
    std::size_t pending_ = 0;
    std::string line_;
    bool goOnAfterLogin_ = false;
};

} // namespace vok::fuzz
