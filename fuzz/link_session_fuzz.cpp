// The link above the line: the organiser's answers to probes, commands and
// frames, and the frames of a backup, come from the input over an
// in-memory serial line. The far end answers each thing the PC finishes
// sending (a probe, a control byte, a line up to its CR) with the input's
// next answer: one ACK, NAK or silence (0) byte, else the bytes up to and
// with the next CR; after accepting a log-in it goes on with the next
// answer at once, as the organiser starts sending its cards.
//
// The first byte picks the exchange. A backup acknowledges exactly the
// frames that check (NAK for every other), and the store ends up holding
// exactly the distinct card texts of the acknowledged frames, each a card
// the program can hold. A frame sent by the PC goes out the same at every
// attempt, passes the organiser's check, is sent again only after an
// answer other than ACK, at most three times, and counts as sent exactly
// when the last answer was ACK.
#include "fuzz_support.h"

#include "files/card_grammar.h"
#include "link/backup.h"
#include "link/commands.h"
#include "link/connection.h"
#include "link/frames.h"
#include "store/record_access.h"

#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace {

using namespace vok;
using vok::fuzz::check;

constexpr std::uint32_t Store = 0x20000;
constexpr std::uint8_t Silence = 0;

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

  private:
    void answer(const std::string& sent) {
        ready_.clear();
        pending_ = 0;
        if (at_ < input_.size()) {
            const auto first = static_cast<std::uint8_t>(input_[at_]);
            if (first == ByteAck || first == ByteNak || first == Silence) {
                ++at_;
                if (first != Silence)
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

// The line receiveLine collects from an answer: up to its CR or 270
// characters; one that stopped short ended by time-out and gets its CR.
std::string receivedLine(const std::string& answer) {
    std::string line = answer.substr(0, ReplyLineCapacity);
    const std::size_t cr = line.find('\r');
    if (cr != std::string::npos)
        line.erase(cr + 1);
    else if (line.size() < static_cast<std::size_t>(ReplyLineCapacity))
        line += '\r';
    return line;
}

void checkBackup(const std::vector<Exchange>& log) {
    // The answer before each ACK or NAK the PC sent is the frame it judged.
    std::set<std::string> acknowledged;
    bool loggedIn = false;
    for (std::size_t i = 1; i < log.size(); ++i) {
        const std::string& sent = log[i].sent;
        if (!loggedIn) {
            loggedIn = !log[i - 1].sent.empty() && log[i - 1].sent[0] == 'P' &&
                       log[i - 1].answer == std::string(1, static_cast<char>(ByteAck));
            if (!loggedIn)
                continue;
        }
        if (sent.size() != 1 ||
            (sent[0] != static_cast<char>(ByteAck) && sent[0] != static_cast<char>(ByteNak)))
            continue;
        std::string frame = receivedLine(log[i - 1].answer);
        const FrameCheck fc = checkReceivedFrame(frame);
        const bool good = fc.ok && frame.find('\0') == std::string::npos;
        check(good == (sent[0] == static_cast<char>(ByteAck)));
        const std::size_t lf = frame.find('\n');
        if (good && lf != std::string::npos && lf + 1 < frame.size())
            acknowledged.insert(frame.substr(lf + 1));
    }
    std::set<std::string> stored;
    for (std::uint32_t p = 0; !isEndMarker(p); p = nextRecord(p)) {
        check(textLengthOf(p) <= CardTextChars);
        check(stored.insert(textOf(p)).second);
    }
    check(stored == acknowledged);
    check(fuzz::zeroBehindEndMarker());
}

void checkSentFrame(const std::vector<Exchange>& log, const std::string& data,
                    std::uint16_t result) {
    std::vector<const Exchange*> attempts;
    for (const Exchange& e : log)
        if (e.sent.size() > 1 && e.sent.back() == '\r')
            attempts.push_back(&e);
    check(!attempts.empty() && attempts.size() <= 3);
    for (std::size_t i = 0; i < attempts.size(); ++i) {
        check(attempts[i]->sent == attempts[0]->sent);
        const bool acked =
            !attempts[i]->answer.empty() && attempts[i]->answer[0] == static_cast<char>(ByteAck);
        check(!acked || i + 1 == attempts.size());
    }
    const std::string& last = attempts.back()->answer;
    check((result == 0) == (!last.empty() && last[0] == static_cast<char>(ByteAck)));
    std::string wire = attempts[0]->sent;
    const FrameCheck fc = checkReceivedFrame(wire);
    check(fc.ok && fc.status == StatusMoreFrames);
    std::string expected;
    for (char c : data)
        if (c != '&')
            expected += c;
    check(wire == "00042\n" + expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static bool started = false;
    fuzz::platformWithKeys();
    if (!started) {
        fuzz::resetProgramState();
        fuzz::loadMessages();
        check(initStore(Store));
        installTimerHandler();
        started = true;
    }
    fuzz::resetProgramState();
    resetStore();
    screen().outputSuppressed = true;
    std::vector<Exchange> log;
    const bool backup = (data[0] & 1) == 0;
    std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string cardData;
    if (!backup) {
        // The card to send: the input up to its first NUL, as a card holds it.
        const std::size_t nul = input.find('\0');
        cardData = input.substr(0, std::min<std::size_t>(nul, CardTextChars));
        input.erase(0, nul == std::string::npos ? input.size() : nul + 1);
        std::erase(cardData, '\r');
    }
    SerialPort& sp = serialPort();
    sp.device = std::make_unique<OrganiserLine>(input, log);
    sp.linkSpeedCode = SpeedCode115200;
    if (backup) {
        receiveBackup(ConnectQuiet | ConnectOnePass);
        checkBackup(log);
    } else {
        const std::uint16_t result = sendRecordFrame(cardData, 42, StatusMoreFrames);
        checkSentFrame(log, cardData, result);
    }
    sp.device.reset();
    return 0;
}
