// The dial-out on the organiser's answers (organiser_line.h): the input is
// a dial string up to its first NUL, a text message up to the next one,
// then the answers. Only a text the dial-string check takes is ever
// dialled, and it reaches the organiser exactly as given; the message goes
// out as one line with no control byte; a dial is started again only after
// a NAK, a bounded number of times; and the dial-out reports success only
// when the call was connected with that number and the organiser
// acknowledged the message.
#include "fuzz_support.h"
#include "organiser_line.h"

#include "core/recovery.h"
#include "link/dial_out.h"

#include <memory>
#include <vector>

namespace {

using namespace vok;
using vok::fuzz::check;
using vok::fuzz::Exchange;
using vok::fuzz::OrganiserLine;

constexpr std::size_t MaxDials = 8;

std::string upToNul(std::string& input) {
    const std::size_t nul = input.find('\0');
    std::string part = input.substr(0, nul);
    input.erase(0, nul == std::string::npos ? input.size() : nul + 1);
    return part;
}

// ACK, or the organiser's acceptance with a remark.
bool acked(const Exchange& e) {
    return !e.answer.empty() && (e.answer[0] == static_cast<char>(ByteAck) ||
                                 e.answer[0] == static_cast<char>(ByteRemark));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::platformWithKeys();
    fuzz::startOnce([] {
        fuzz::loadMessages();
        installTimerHandler();
    });
    fuzz::resetProgramState();
    ProcessState& ps = process();
    ps.programDrive = "C:";
    ps.programDir = "\\PROG\\";
    screen().outputSuppressed = true;
    std::string input(reinterpret_cast<const char*>(data), size);
    const std::string dialString = upToNul(input);
    std::string messageText = upToNul(input);
    if (messageText.empty())
        messageText = "HELLO";
    std::vector<Exchange> log;
    SerialPort& sp = serialPort();
    sp.device = std::make_unique<OrganiserLine>(input, log);
    sp.linkSpeedCode = SpeedCode115200;

    int result = 0;
    try {
        result = dialOut(dialString, messageText, "", DialMode::Dial);
    } catch (const AbortPoint&) {
        result = 0;
    }
    sp.device.reset();

    std::size_t dials = 0;
    bool messageAcked = false;
    const std::string srm = "SRM\r";
    for (std::size_t i = 0; i < log.size(); ++i) {
        const std::string& sent = log[i].sent;
        // The message line follows the "SRM" lines (the command is sent
        // again after a NAK); its text may be anything, "DRI" or "SRM" too,
        // so a message "SRM" is the last line of the run.
        if (sent == srm) {
            std::size_t end = i;
            while (end + 1 < log.size() && log[end + 1].sent == srm)
                ++end;
            // A run of one "SRM" with a message "SRM": the message never went.
            const bool sameText = messageText == "SRM";
            const std::size_t line = sameText ? end : end + 1;
            if (line < log.size() && (!sameText || end > i)) {
                const std::string& text = log[line].sent;
                for (std::size_t c = 0; c + 1 < text.size(); ++c)
                    check(static_cast<std::uint8_t>(text[c]) >= ' ');
                check(text.size() == messageText.size() + 1);
                messageAcked = acked(log[line]);
            }
            i = line;
            continue;
        }
        if (sent == "DRI\r" && acked(log[i])) {
            ++dials;
            // The next line is the number as given.
            check(i + 1 < log.size() && log[i + 1].sent == dialString + "\r");
        }
    }
    if (isDialString(dialString) == 0) {
        check(result == -1 && dials == 0);
        return 0;
    }
    check(dials <= MaxDials);
    const DialOutState& d = dialOutState();
    if (result == 1)
        check(d.dialConnected && d.dialNumber == dialString && messageAcked);
    return 0;
}
