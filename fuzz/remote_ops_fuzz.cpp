// The dial-out's remote operations on the far end's answers
// (organiser_line.h): the card-by-card remote update, the wait for the
// verdict of a pass-on and the remote log-in. The first byte chooses the
// operation (mod 3), a few bytes behind it set it up, the rest are the
// answers. Only command texts, check-digit lines, frames and the control
// bytes reach the line. The update deletes and sends exactly the marked
// cards in the list's order, inside an opened exchange, resends a line only
// after a NAK and at most three times, and reports success only when every
// card it had to send was acknowledged. The verdict wait takes a verdict
// that comes inside its limit, never one after it, gives up with ESC once
// the limit has passed and waits no longer. The log-in runs at most once,
// sends its four texts in their order, and hangs up either way.
#include "fuzz_support.h"
#include "organiser_line.h"

#include "core/recovery.h"
#include "link/dial_out.h"
#include "link/exchange.h"
#include "link/frames.h"
#include "link/link_log.h"
#include "link/passwords.h"
#include "link/services.h"
#include "store/record_access.h"
#include "ui/text_format.h"

#include <memory>
#include <vector>

namespace {

using namespace vok;
using vok::fuzz::check;
using vok::fuzz::Exchange;
using vok::fuzz::OrganiserLine;

// Room for the few cards an update marks: the store is copied at every reset.
constexpr std::uint32_t Store = 0x2000;
constexpr std::size_t MaxCards = 12;
constexpr int Attempts = 3;
// Ticks the verdict may come early or late of the limit either way: the
// elapsed time is looked at every third tick.
constexpr std::uint32_t LimitSlack = 4;

enum class Operation { Update = 0, Wait = 1, Login = 2 };

bool controlByte(std::uint8_t b) {
    return b == ByteEnq || b == ByteAck || b == ByteNak || b == ByteEot || b == ByteEsc ||
           b == ByteEndOfBatch;
}

// The line as the tick and the PC see it: the verdict is given unasked
// once its tick has come, and every byte the PC writes is checked and kept
// with the tick it went out at.
class RemoteLine : public OrganiserLine {
  public:
    using OrganiserLine::OrganiserLine;

    std::uint32_t verdictTick = UINT32_MAX;
    std::vector<std::pair<std::uint8_t, std::uint32_t>> written;

    std::uint8_t lineStatus() override {
        if (timer().tickCount >= verdictTick) {
            verdictTick = UINT32_MAX;
            answerUnasked();
        }
        return OrganiserLine::lineStatus();
    }
    void writeByte(std::uint8_t b) override {
        if (!(line_.empty() && controlByte(b)))
            checkLineByte(b);
        written.emplace_back(b, timer().tickCount);
        OrganiserLine::writeByte(b);
    }
    int escapes() const {
        int n = 0;
        for (const auto& w : written)
            n += w.first == ByteEsc;
        return n;
    }

  private:
    static bool frameStatus(std::uint8_t b) {
        return b == StatusMoreFrames || b == StatusLastFrame;
    }
    // A line holds printable text and newlines; a frame's status byte
    // stands just before its CR.
    void checkLineByte(std::uint8_t b) {
        if (b == ByteCr) {
            line_.clear();
            return;
        }
        check(line_.empty() || !frameStatus(static_cast<std::uint8_t>(line_.back())));
        check((b >= ' ' && b < 0x7F) || b == ByteLf || (!line_.empty() && frameStatus(b)));
        line_ += static_cast<char>(b);
    }

    std::string line_;
};

bool acked(const Exchange& e) {
    return !e.answer.empty() && (e.answer[0] == static_cast<char>(ByteAck) ||
                                 e.answer[0] == static_cast<char>(ByteRemark));
}
bool naked(const Exchange& e) {
    return e.answer.size() == 1 && e.answer[0] == static_cast<char>(ByteNak);
}

// The lines of the log in turn, a resent line once, each with its last
// answer; a line is resent only after a NAK, and at most three times.
struct Sent {
    std::string text;
    bool acked;
};
std::vector<Sent> collapse(const std::vector<Exchange>& log, bool (*keep)(const std::string&)) {
    std::vector<Sent> out;
    int attempts = 0;
    const Exchange* previous = nullptr;
    for (const Exchange& e : log) {
        if (!keep(e.sent))
            continue;
        if (previous != nullptr && previous->sent == e.sent && naked(*previous)) {
            check(++attempts <= Attempts);
            out.back().acked = acked(e);
        } else {
            attempts = 1;
            out.push_back({e.sent, acked(e)});
        }
        previous = &e;
    }
    return out;
}

bool anyLine(const std::string& s) {
    return !s.empty() && s.back() == '\r';
}

bool recordLine(const std::string& s) {
    return s.size() == 10 && (s[0] == 'D' || s[0] == 'S') && s[6] == '\n';
}

// --- The remote update ------------------------------------------------------

void runUpdate(std::string& input, RemoteLine& line, const std::vector<Exchange>& log) {
    const std::size_t cards =
        input.empty() ? 1 : 1 + static_cast<std::uint8_t>(input[0]) % MaxCards;
    input.erase(0, std::min<std::size_t>(1, input.size()));
    for (std::size_t i = 0; i < cards; ++i) {
        const int number = static_cast<int>(10 + 7 * i);
        const std::string text = "CARD " + std::to_string(100 + i) + "\n\n\n\n\n0301234\n&";
        appendRecord(text.c_str(), static_cast<std::int16_t>(number), 0);
        markNumber(number);
    }
    markIndexStale();
    for (std::size_t i = 0; i < cards && !input.empty(); ++i) {
        const int action = static_cast<std::uint8_t>(input[0]) & 3;
        input.erase(0, 1);
        if (action == 1 || action == 2)
            toggleSelect(static_cast<int>(i), action == 2);
        else if (action == 3)
            toggleP(static_cast<int>(i));
    }
    // A refusal asks the user only when someone is there.
    process().unattended = true;
    std::vector<std::string> deletions, sends;
    std::vector<bool> toDelete;
    const RecordStore& rs = recordStore();
    for (int p = 0; p < rs.count; ++p) {
        const int state = cardState(recordAt(p));
        const std::string number = formatText("%05d", {numberAt(p)});
        if (state == StateSelected || state == StateDeletion) {
            deletions.push_back(number);
            toDelete.push_back(state == StateDeletion);
        }
        if (state == StateSelected)
            sends.push_back(number);
    }

    const int result = remoteUpdate(0);

    if (deletions.empty()) {
        check(result == 1 && line.written.empty());
        return;
    }
    // Every record line checks and goes out inside its opened exchange.
    bool deleteOpen = false, sendOpen = false;
    for (const Exchange& e : log) {
        if (e.sent == "DRR\r" && acked(e))
            deleteOpen = true;
        if (e.sent == "SRR\r" && acked(e))
            sendOpen = true;
        const bool opening = e.sent == "DRR\r" || e.sent == "SRR\r";
        if (!opening && !e.sent.empty() && (e.sent[0] == 'D' || e.sent[0] == 'S'))
            check(recordLine(e.sent));
        if (recordLine(e.sent)) {
            check(e.sent == withCheckDigits(e.sent[0], e.sent.substr(1, 5)) + "\r");
            check(e.sent[0] == 'D' ? deleteOpen : sendOpen);
        }
    }
    const std::vector<Sent> lines = collapse(log, recordLine);
    std::size_t d = 0, s = 0;
    bool allSent = true, deletedAll = true;
    for (const Sent& l : lines) {
        const std::string number = l.text.substr(1, 5);
        if (l.text[0] == 'D') {
            // The deletions first, in the list's order, each once.
            check(s == 0 && d < deletions.size() && deletions[d] == number);
            deletedAll = deletedAll && (l.acked || !toDelete[d]);
            ++d;
        } else {
            check(s < sends.size() && sends[s] == number);
            allSent = allSent && l.acked;
            ++s;
        }
    }
    if (result >= 0)
        check(d == deletions.size() && s == sends.size());
    // Success only when every card was sent and every deletion-marked card
    // deleted.
    if (result == 1)
        check(allSent && deletedAll);
    if (result == -1)
        check(!process().errorText.empty());
}

// --- The verdict wait ---------------------------------------------------

void runWait(std::string& input, RemoteLine& line, const std::vector<Exchange>& log,
             TestPlatform& tp) {
    std::uint8_t setUp[3] = {};
    for (std::uint8_t& b : setUp) {
        if (!input.empty()) {
            b = static_cast<std::uint8_t>(input[0]);
            input.erase(0, 1);
        }
    }
    const int cards = setUp[0] % 64;
    constexpr std::uint16_t States[] = {RemoteAwaitingVerdict, RemoteAwaitingVerdict,
                                        RemoteAwaitingVerdict, RemoteIdle, RemoteUnexpected};
    TimerState& t = timer();
    t.remoteState = States[setUp[1] % std::size(States)];
    const std::uint16_t stateBefore = t.remoteState;
    const std::uint32_t start = t.tickCount;
    const std::uint32_t delay = setUp[2] * 16u;
    // Where in the verdict's answer the first ACK or NAK stands: the tick
    // reads one byte a tick.
    std::size_t verdictAt = std::string::npos;
    char verdict = 0;
    if (!input.empty()) {
        const auto first = static_cast<std::uint8_t>(input[0]);
        if (first == ByteAck || first == ByteNak) {
            verdictAt = 0;
        } else if (first != fuzz::AnswerSilence) {
            const std::size_t end = input.find('\r');
            const std::string answer = input.substr(0, end == std::string::npos ? end : end + 1);
            verdictAt = answer.find_first_of("\x06\x15");
        }
        if (verdictAt != std::string::npos)
            verdict = input[verdictAt];
        line.verdictTick = start + delay;
    }
    const int errorsBefore = linkLog().errorCount;
    const int beepsBefore = tp.beeps;

    const int result = waitRemote(cards);

    const std::uint32_t end = t.tickCount;
    if (cards == 0) {
        check(result == 0 && end == start && line.written.empty());
        return;
    }
    const int limit = std::max(cards, 40) * 29 / 10;
    // The first tick whose elapsed seconds reach the limit.
    const std::uint32_t limitTicks = static_cast<std::uint32_t>((limit * 182 + 9) / 10);
    const std::uint64_t arrival =
        verdictAt == std::string::npos ? UINT32_MAX : delay + std::uint64_t{verdictAt};
    if (arrival + LimitSlack < limitTicks)
        check(result == 0);
    if (arrival > limitTicks + LimitSlack)
        check(result != 0);
    if (result != 0) {
        // Waited the whole limit, then gave up with ESC, no longer.
        check(end - start + LimitSlack >= limitTicks && end - start <= limitTicks + LimitSlack);
        check(line.written.size() == 1 && line.written[0].first == ByteEsc);
        check(linkLog().errorCount > errorsBefore && t.remoteState == stateBefore);
        return;
    }
    check(verdictAt != std::string::npos);
    std::uint32_t lastWrite = start;
    for (const auto& w : line.written)
        lastWrite = std::max(lastWrite, w.second);
    check(end <= std::max(start + limitTicks, lastWrite) + LimitSlack);
    std::size_t logins = 0;
    for (const Sent& l : collapse(log, anyLine))
        logins += l.text == "SVR\r";
    if (stateBefore != RemoteAwaitingVerdict) {
        // An answer nobody waited for: the organiser is stopped.
        check(t.remoteState == RemoteUnexpected && logins == 0 && line.escapes() >= 1);
        return;
    }
    check(t.remoteState == RemoteIdle);
    if (verdict == static_cast<char>(ByteNak)) {
        check(logins == 0 && line.escapes() == 1 && tp.beeps == beepsBefore + 1);
        check(linkLog().errorCount > errorsBefore);
    } else {
        check(logins == 1);
    }
}

// --- The remote log-in --------------------------------------------------

void runLogin(std::string& input, RemoteLine& line, const std::vector<Exchange>& log,
              TestPlatform& tp) {
    constexpr std::uint16_t States[] = {RemoteAccepted,        RemoteAccepted, RemoteRefused,
                                        RemoteAwaitingVerdict, RemoteIdle,     RemoteUnexpected};
    TimerState& t = timer();
    t.remoteState = input.empty() ? RemoteAccepted
                                  : States[static_cast<std::uint8_t>(input[0]) % std::size(States)];
    input.erase(0, std::min<std::size_t>(1, input.size()));
    // The card password: printable, up to the first NUL.
    std::string password;
    const std::size_t nul = input.find('\0');
    for (char c : input.substr(0, std::min<std::size_t>(nul, 12)))
        if (static_cast<unsigned char>(c) >= ' ' && static_cast<unsigned char>(c) < 0x7F)
            password += c;
    input.erase(0, nul == std::string::npos ? input.size() : nul + 1);
    passwords().cardPassword = password;
    const std::uint16_t stateBefore = t.remoteState;
    DialOutState& d = dialOutState();
    d.dialConnected = true;
    const int beepsBefore = tp.beeps;

    check(remoteLoginPoll() == 1);
    const std::size_t afterFirst = line.written.size();
    check(remoteLoginPoll() == 1);
    check(line.written.size() == afterFirst); // logs in once

    const std::vector<Sent> lines = collapse(log, anyLine);
    if (stateBefore != RemoteAccepted && stateBefore != RemoteRefused) {
        check(line.written.empty() && t.remoteState == stateBefore && d.dialConnected);
        return;
    }
    check(t.remoteState == RemoteIdle);
    bool all = true;
    if (stateBefore == RemoteAccepted) {
        const std::string own = password.empty() ? std::string(PlaceholderPassword) : password;
        const std::string texts[] = {"SVR\r", "0000\r", "CAR\r", padText(own, 8) + "\r"};
        check(lines.size() == std::size(texts));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            check(lines[i].text == texts[i]);
            all = all && lines[i].acked;
        }
    } else {
        all = false;
        check(lines.empty());
    }
    if (all) {
        // Accepted: the hang-up follows four ticks later.
        check(line.escapes() == 0 && tp.beeps == beepsBefore && t.escapeCountdown == 4);
        for (int i = 0; i < 4; ++i)
            timerTick();
        check(line.escapes() == 1);
        return;
    }
    check(line.escapes() == 1 && line.written.back().first == ByteEsc);
    check(tp.beeps == beepsBefore + 1 && !d.dialConnected && !d.dialWaiting);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    TestPlatform& tp = fuzz::platformWithKeys();
    // Nobody at the keyboard: the waits run on the clock alone (none of
    // these operations waits for a key while unattended).
    tp.onKeysExhausted = [](TestPlatform&) {};
    fuzz::startOnce([] {
        fuzz::loadMessages();
        check(initStore(Store));
        installTimerHandler();
    });
    fuzz::resetProgramState();
    // The key reader's log-in poll and the tick's answer watch.
    wireLinkServices();
    resetStore();
    screen().outputSuppressed = true;
    const auto operation = static_cast<Operation>(data[0] % 3);
    std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<Exchange> log;
    // The line answers from input as it stands when the PC has sent
    // something: each operation takes its set-up bytes off the front first.
    SerialPort& sp = serialPort();
    auto device = std::make_unique<RemoteLine>(input, log);
    RemoteLine& line = *device;
    sp.device = std::move(device);
    sp.linkSpeedCode = SpeedCode115200;
    try {
        switch (operation) {
        case Operation::Update:
            runUpdate(input, line, log);
            break;
        case Operation::Wait:
            runWait(input, line, log, tp);
            break;
        case Operation::Login:
            runLogin(input, line, log, tp);
            break;
        }
    } catch (const AbortPoint&) {
    }
    process().unattended = false;
    sp.device.reset();
    return 0;
}
