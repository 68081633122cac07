// The connection probe and speed negotiation.
#include "link/connection.h"

#include "core/message_catalog.h"
#include "core/recovery.h"
#include "core/timer.h"
#include "link/frames.h"
#include "link/serial_port.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/text_format.h"

namespace vok {

namespace {

// Finds a bit rate, and if allowed a port, at which the organiser answers. connect walks through
// the speed codes and sets the line for each, and probeBitRate then sends probes and counts the
// answers in a fresh BitRateProbe. Both work on the one SerialPort object, whose selected port and
// line setting must be in place before a probe goes out. On success the speed code stays there for
// later sends; on failure connect returns the class of problem met last.
constexpr int FirstLinkCode = SpeedCode9600;
constexpr int LastLinkCode = SpeedCode115200;
// Equals the number of codes from FirstLinkCode to LastLinkCode, so a pass tries each code once.
// No assertion ties it to them, so it must be changed together with the range.
constexpr int BitRatesPerPass = 5;
// The comparison is "greater than", so the fourth failure is the first to cause a port change or
// an identification.
constexpr int ReceiveFailuresBeforeAction = 3;

// clang-format off
// speed code:                          7  8   9   10  11
constexpr int kProbeBudgets[] =        {9, 12, 18, 18, 18};
// clang-format on
static_assert(sizeof kProbeBudgets / sizeof kProbeBudgets[0] == LastLinkCode - FirstLinkCode + 1);

// The two ports the probe may alternate between, as bits of a small set.
constexpr unsigned PortFirst = 1;  // port index 0
constexpr unsigned PortSecond = 2; // port index 1

constexpr char kIdentification[] = "VOKPC DESKTOP LINK\n"
                                   "CARD INDEX COMPANION\n"
                                   "SERIAL LINK 7E1\n"
                                   "9600-115200 BITS/S\n"
                                   "IDENTIFICATION\n"
                                   "RECORD\n"
                                   "0000\n"
                                   "VERSION\n"
                                   "9999\n"
                                   "NUMBER\n"
                                   "-";
static_assert(sizeof kIdentification - 1 == 123, "the identification text has 123 characters");

std::uint8_t low(LinkResult r) {
    return static_cast<std::uint8_t>(r & 0xFF);
}

// Starting at code 9, a pass runs 9, 8, 7, 11, 10.
int nextLowerCode(int code) {
    return code - 1 < FirstLinkCode ? LastLinkCode : code - 1;
}

// An extra probe after a port change or an identification. It is not counted in probes, but its
// answer replaces the failed one and so can start an ACK run.
LinkResult probe() {
    sendByte(ByteEnq);
    return receiveByte(ProbeAnswerTicks);
}

// The per-bit-rate state of the probe loop.
struct BitRateProbe {
    int ackRun = 0;
    int probes = 0;
    // A good answer does not reset this; the failures add up over the whole bit rate.
    int receiveFailures = 0;
    // Holds the latest problem, not the first. It stays ConnectOk when answers came but were not
    // ACKs, which connect later turns into ConnectNoAckRun.
    int result = ConnectOk;
    unsigned currentPort = PortFirst;
    // Set of port bits that were already sent the identification at this bit rate, so each port
    // gets it at most once per bit rate.
    unsigned identified = 0;
};

// Runs the probes of one bit rate; true when four ACKs answered in a row.
bool probeBitRate(BitRateProbe& p, int budget, bool quiet, int progressRow, int code,
                  std::uint8_t lineParameters) {
    SerialPort& sp = serialPort();
    do {
        if (portLost()) {
            p.result = ConnectPortLost;
            return false;
        }
        LinkResult sent = sendByte(ByteEnq);
        ++p.probes;
        LinkResult answer = sent;
        if (sent & ResultFailed) {
            p.result = ConnectTransmitterStuck;
        } else {
            answer = receiveByte(ProbeAnswerTicks);
            // Before the first ACK only a silent line counts; after it a line
            // error spoils the run as well.
            if (answer & (p.ackRun > 0 ? ResultFailedOrLineError : ResultFailed))
                p.result = ConnectNoAnswer;
            if (answer & ResultFailed) {
                ++p.receiveFailures;
                if (p.receiveFailures > ReceiveFailuresBeforeAction) {
                    // A port that is in the middle of an ACK run is kept; only a run of 0 allows
                    // the change.
                    if (sp.tryOtherPort && p.ackRun == 0) {
                        // With both ports silent and quiet off, the fourth failure moves to port 1
                        // and identifies there, and the fifth returns to port 0 and identifies
                        // there. After that PortSecond is in the set, so port 0 stays selected. In
                        // quiet mode nothing is identified and the ports keep alternating.
                        if (p.currentPort == PortFirst && !(p.identified & PortSecond)) {
                            selectPort(1);
                            setLine(lineParameters, code);
                            answer = probe();
                            p.currentPort = PortSecond;
                        } else {
                            selectPort(0);
                            p.currentPort = PortFirst;
                        }
                        // Holds the count at 4, the value the identification test below asks for.
                        // Left at 5 after the second change, it would keep port 0 from being
                        // identified.
                        p.receiveFailures = ReceiveFailuresBeforeAction + 1;
                    }
                    if (!quiet && !(p.identified & p.currentPort) && (answer & ResultFailed) &&
                        p.receiveFailures == ReceiveFailuresBeforeAction + 1) {
                        showTitle(message(MsgSendingIdentification), progressRow);
                        p.identified |= p.currentPort;
                        sendIdentification();
                        answer = probe();
                    }
                }
            }
        }
        // Any answer other than ACK starts the run again from 0, so three ACKs followed by a NAK
        // count for nothing.
        p.ackRun = low(answer) == ByteAck ? p.ackRun + 1 : 0;
        if (pollKey(1) == 1)
            raiseAbort(RaisedByBreak);
    } while (p.probes < budget && p.ackRun < ConnectAckRun);
    // Tests the run and not the budget, so a fourth ACK on the very last probe still connects.
    return p.ackRun >= ConnectAckRun;
}

} // namespace

int probeBudget(int speedCode) {
    if (speedCode < FirstLinkCode || speedCode > LastLinkCode)
        return 0;
    return kProbeBudgets[speedCode - FirstLinkCode];
}

const std::string& identificationText() {
    static const std::string text(kIdentification, sizeof kIdentification - 1);
    return text;
}

void sendIdentification() {
    sendRecordFrame(identificationText(), IdentificationNumber, IdentificationStatus);
}

const char* answerName(int code) {
    if (code == ByteAck)
        return " (ACK) ";
    if (code == ByteNak)
        return " (NAK) ";
    return " ";
}

int connect(int startCode, int flags) {
    SerialPort& sp = serialPort();
    int passes = (flags & ConnectOnePass) ? 1 : 2;
    // 0x4000 alone gives one pass with titles, 0x4001 one pass without them. Bits above the low 16
    // are ignored.
    bool quiet = (flags & ~ConnectOnePass & 0xFFFF) != 0;
    if (startCode < FirstLinkCode || startCode > LastLinkCode)
        startCode = LastLinkCode;
    if (!quiet)
        showTitle(message(MsgConnecting), whereY() + 2);
    // The tick handler would otherwise swallow the probes' ACKs.
    if (timer().answerWatch) {
        sendByte(ByteEsc);
        timer().answerWatch = 0;
    }
    int progressRow = whereY() + 1;
    std::uint8_t lineParameters = linkLineParameters();
    reopenPort();

    int result = ConnectOk;
    bool firstBitRate = true;
    for (int pass = 0; pass < passes; ++pass) {
        int code = startCode;
        for (int i = 0; i < BitRatesPerPass; ++i) {
            if (!quiet && !firstBitRate)
                showTitle(formatText(message(MsgTryingBitRate), {bitRateOfCode(code)}),
                          progressRow);
            firstBitRate = false;
            // The previous bit rate may have ended on port 1. Going back before setLine gives port
            // 0 the new speed and matches the PortFirst that a new BitRateProbe starts with.
            if (sp.tryOtherPort)
                selectPort(0);
            setLine(lineParameters, code);
            int budget = probeBudget(code);
            // The first pass has budgets of 4, 6, 9, 9 and 9 for codes 7 to 11. At code 7 every
            // one of the four rounds must therefore end in an ACK.
            if (pass == 0)
                budget >>= 1;

            BitRateProbe p;
            bool connected;
            // A simulated link connects at the starting code without sending a probe.
            if (sp.simulatedLink) {
                connected = true;
            } else if (!sp.device && !sp.tryOtherPort) {
                // No port to probe at all: the same answer as a transmitter
                // that never empties, without waiting for it.
                return ConnectTransmitterStuck;
            } else {
                connected = probeBitRate(p, budget, quiet, progressRow, code, lineParameters);
            }
            if (connected) {
                if (!quiet)
                    showTitle(formatText(message(MsgConnectedAt), {bitRateOfCode(code)}),
                              progressRow);
                sp.linkSpeedCode = code;
                // The port that answered remains selected, and clearing this keeps a later connect
                // from switching away from it.
                sp.tryOtherPort = false;
                return ConnectOk;
            }
            result = p.result;
            if (result == ConnectPortLost) {
                if (sp.tryOtherPort)
                    selectPort(0);
                return result;
            }
            code = nextLowerCode(code);
        }
    }
    if (result == ConnectOk)
        result = ConnectNoAckRun;
    // A failed search ends on port 0 with tryOtherPort still set, so the next connect may
    // alternate again.
    if (sp.tryOtherPort)
        selectPort(0);
    return result;
}

} // namespace vok
