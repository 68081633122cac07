// The link above the line: the organiser's answers to probes, commands and
// frames, and the frames of a backup, come from the input over an
// in-memory serial line (organiser_line.h).
//
// The first byte picks the exchange. A backup acknowledges exactly the
// frames that check (NAK for every other), and the store ends up holding
// exactly the distinct card texts of the acknowledged frames, each a card
// the program can hold. A frame sent by the PC goes out the same at every
// attempt, passes the organiser's check, is sent again only after an
// answer other than ACK, at most three times, and counts as sent exactly
// when the last answer was ACK.
#include "fuzz_support.h"
#include "organiser_line.h"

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
using vok::fuzz::Exchange;
using vok::fuzz::OrganiserLine;

constexpr std::uint32_t Store = 0x20000;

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
    // The answer before each ACK or NAK the PC sent is the frame it judged;
    // behind the log-in the PC took the answer's first byte as the log-in's.
    std::set<std::string> acknowledged;
    bool loggedIn = false;
    for (std::size_t i = 1; i < log.size(); ++i) {
        const std::string& sent = log[i].sent;
        const Exchange& before = log[i - 1];
        const bool afterLogin = !before.sent.empty() && before.sent[0] == 'P' &&
                                !before.answer.empty() &&
                                (before.answer[0] == static_cast<char>(ByteAck) ||
                                 before.answer[0] == static_cast<char>(ByteRemark));
        loggedIn = loggedIn || afterLogin;
        if (!loggedIn)
            continue;
        if (sent.size() != 1 ||
            (sent[0] != static_cast<char>(ByteAck) && sent[0] != static_cast<char>(ByteNak)))
            continue;
        std::string frame = receivedLine(afterLogin ? before.answer.substr(1) : before.answer);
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
    fuzz::platformWithKeys();
    fuzz::startOnce([] {
        fuzz::loadMessages();
        check(initStore(Store));
        installTimerHandler();
    });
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
