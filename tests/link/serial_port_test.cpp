// The byte layer: line set-up, sends and receives with their results, line
// status texts, the simulated link and a machine without serial ports.
#include "core/options.h"
#include "core/recovery.h"
#include "core/timer.h"
#include "link/connection.h"
#include "link/serial_port.h"
#include "link_fixture.h"
#include "ui/keyboard.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace vok {
namespace {

using test::LinkTest;

// Drives the port functions against fake devices and a virtual clock, and checks the bytes sent,
// the modem control writes, the result words and the ticks spent. A result word holds the
// character in its low byte and the line status in its high byte, with ResultFailed as the top
// bit. The selected port, its options and its status text are shared state, so a test selects or
// closes ports before it acts. Later tests refuse or unplug a device and follow the port from the
// error text to its reopening.
TEST_F(LinkTest, SpeedCodesSetTheirBitRatesAndLineFormats) {
    // clang-format off
    struct Case { int code; int bitRate; };
    const Case cases[] = {{7, 9600}, {8, 19200}, {9, 38400}, {10, 57600}, {11, 115200}, {5, 2400}};
    // clang-format on
    for (const auto& c : cases) {
        setLine(LineSevenEvenOne, c.code);
        EXPECT_EQ(com1->bitRate, c.bitRate) << c.code;
        EXPECT_EQ(com1->format, LineFormat::SevenEven);
    }
    setLine(LineEightNoneOne, SpeedCode9600);
    EXPECT_EQ(com1->format, LineFormat::EightNone);
}

TEST_F(LinkTest, EightBitFormatFollowsTheOption) {
    // clang-format off
    struct Case { std::vector<std::string> words; std::uint8_t expected; };
    // The first case has no option and so shows the default. A bare /s8 counts as switched on,
    // like /s81, and /s80 switches back to seven bits.
    const Case cases[] = {
        {{},              LineSevenEvenOne},
        {{"/s8"},         LineEightNoneOne},
        {{"/s81"},        LineEightNoneOne},
        {{"/s80"},        LineSevenEvenOne},
    };
    // clang-format on
    for (const auto& c : cases) {
        // The program path takes the first place in the word list, so the options under test start
        // at the second word.
        std::vector<std::string> words{tp.programPath()};
        words.insert(words.end(), c.words.begin(), c.words.end());
        parseCommandLine(words);
        EXPECT_EQ(linkLineParameters(), c.expected) << (c.words.empty() ? "" : c.words[0]);
    }
}

TEST_F(LinkTest, SendDiscardsAWaitingByteAndRaisesRtsAroundTheByte) {
    com1->queue('x');
    // Dropping the earlier modem control writes lets the comparison below cover this one send.
    com1->modemControl.clear();
    LinkResult r = sendByte(5);
    EXPECT_EQ(r & ResultFailed, 0);
    EXPECT_EQ(r & 0xFF, 5);
    EXPECT_EQ(com1->sent, "\x05");
    EXPECT_TRUE(com1->toPc.empty()) << "the byte that arrived first is thrown away";
    // RTS goes up with DTR before the byte and down after it, while DTR stays on throughout. The
    // order of the two writes is part of the check.
    EXPECT_EQ(com1->modemControl, (std::vector<std::uint8_t>{McrDtrRts, McrDtr}));
    EXPECT_EQ(serialPort().bytesSent, 1u);
}

TEST_F(LinkTest, ReceiveTakesAWaitingByteEvenWithoutTime) {
    com1->queue(6);
    unsigned start = tp.virtualTicks;
    EXPECT_EQ(receiveByte(0), 6);
    EXPECT_EQ(tp.virtualTicks, start);
    EXPECT_EQ(com1->modemControl.back(), McrDtrRts) << "RTS is back on after a receive";
}

TEST_F(LinkTest, ReceiveTimeOutKeepsTheLineStatusAndFailureBit) {
    unsigned start = tp.virtualTicks;
    LinkResult r = receiveByte(3);
    EXPECT_TRUE(r & ResultFailed);
    EXPECT_EQ(r & 0xFF, 0);
    // 0x60 are the two transmitter-empty bits of the line status. Together with the failure bit
    // 0x80 they make the high byte E0, which is why the text below reads E000.
    EXPECT_EQ((r >> 8) & 0x60, 0x60) << "the last line status is kept";
    EXPECT_GE(tp.virtualTicks - start, 2u);
    EXPECT_LE(tp.virtualTicks - start, 3u);

    EXPECT_TRUE(formatLineError(r));
    EXPECT_EQ(serialPort().statusText, "Line error E000 TIME-OUT");
    EXPECT_EQ(receiveByte(0) & ResultFailed, ResultFailed);
}

TEST_F(LinkTest, LineStatusTextsFollowTheirOrder) {
    // clang-format off
    struct Case { LinkResult result; const char* text; };
    // Several bits can be set at once and the first match in a fixed order gives the text. 0x8E00
    // has time-out, framing, parity and overrun set and reads TIME-OUT; without the top bit,
    // 0x0E00 reads FRAMING. 0x6000 has just the transmitter bits and gives no text.
    const Case cases[] = {
        {0x8E00, "TIME-OUT"}, {0x0E00, "FRAMING"}, {0x0600, "PARITY"},
        {0x0300, "OVERRUN"},  {0x0100, "DATA READY"}, {0x6000, nullptr},
    };
    // clang-format on
    for (const auto& c : cases) {
        const char* text = lineStatusText(c.result);
        if (c.text == nullptr)
            EXPECT_EQ(text, nullptr);
        else
            EXPECT_STREQ(text, c.text);
    }
    // 0x0106 is the character 6 with the data-ready bit. lineStatusText() has a name for that bit,
    // but formatLineError() must still return false and leave the status text empty.
    EXPECT_FALSE(formatLineError(0x0106)) << "data ready alone is no error";
    EXPECT_EQ(serialPort().statusText, "");
    EXPECT_TRUE(formatLineError(0x0406));
    EXPECT_EQ(serialPort().statusText, "Line error 0406 PARITY");
}

TEST_F(LinkTest, StuckTransmitterSendsNothingAfterFourTicks) {
    com1->transmitterStuck = true;
    unsigned start = tp.virtualTicks;
    LinkResult r = sendByte(5);
    EXPECT_TRUE(r & ResultFailed);
    // The low byte holds the character even when it could not be sent, so a caller has to test
    // ResultFailed and not the character.
    EXPECT_EQ(r & 0xFF, 5);
    EXPECT_EQ(com1->sent, "");
    EXPECT_LE(tp.virtualTicks - start, TransmitterWaitTicks);
    EXPECT_GE(tp.virtualTicks - start, TransmitterWaitTicks - 1u);
    EXPECT_TRUE(receiveByte(10) & ResultFailed) << "a receive gives up on the transmitter too";
}

TEST_F(LinkTest, SimulatedLinkTouchesNoPort) {
    serialPort().simulatedLink = true;
    int calls = com1->deviceCalls;
    // The simulated result is what an idle line would give: status 0x60 in the high byte and the
    // sent character 5 in the low byte.
    EXPECT_EQ(sendByte(5), 0x6005);
    EXPECT_EQ(com1->deviceCalls, calls);
    EXPECT_EQ(com1->sent, "");
}

TEST_F(LinkTest, MachineWithoutPortsAttemptsNoIo) {
    // The open device is closed before the fake line and the machine's port entry are removed, so
    // that selectPort(0) has to look for a device and finds none.
    closePorts();
    ports.line[0].reset();
    tp.serialPorts[0] = false;
    EXPECT_FALSE(selectPort(0));
    unsigned start = tp.virtualTicks;
    EXPECT_TRUE(sendByte(5) & ResultFailed);
    EXPECT_TRUE(receiveByte(3) & ResultFailed);
    // The send and the receive together may take two ticks, although the receive alone was allowed
    // three: without a device there is nothing to wait for.
    EXPECT_LE(tp.virtualTicks - start, 2u);
    closeLink(); // the exit path's EOT
    EXPECT_EQ(serialPort().bytesSent, 0u);
}

TEST_F(LinkTest, ExitClosesOnlyALinkThatCarriedBytes) {
    // Nothing went out in this run: no EOT, no wait for its answer.
    unsigned start = tp.virtualTicks;
    closeLink();
    EXPECT_EQ(com1->sent, "");
    EXPECT_EQ(tp.virtualTicks, start);
    sendEscape();
    EXPECT_EQ(com1->sent, "\x1b") << "the exit's ESC still goes out";
    com1->sent.clear();
    // After any byte of a link the EOT and its answer wait stay.
    start = tp.virtualTicks;
    // The ESC just sent counts as a byte of the link, so the same call that was silent above now
    // sends EOT (0x04) and waits.
    closeLink();
    EXPECT_EQ(com1->sent, "\x04");
    EXPECT_GE(tp.virtualTicks - start, 3u);
    EXPECT_EQ(com1->modemControl.back(), McrOff);
}

TEST_F(LinkTest, ExitWithoutAPortWaitsForNothing) {
    closePorts();
    ports.line[0].reset();
    tp.serialPorts[0] = false;
    EXPECT_FALSE(selectPort(0));
    unsigned start = tp.virtualTicks;
    closeLink();
    sendEscape();
    EXPECT_EQ(tp.virtualTicks, start);
}

TEST_F(LinkTest, PauseLastsItsTicks) {
    unsigned start = tp.virtualTicks;
    pauseTicks(5);
    EXPECT_EQ(tp.virtualTicks - start, 5u);
}

TEST_F(LinkTest, TransferKeySwitchesTheTraceAndEscEndsTheProgram) {
    serialPort().linkTrace = LinkTrace::On;
    tp.pushText("0");
    EXPECT_EQ(checkTransferKey(), '0');
    EXPECT_EQ(serialPort().linkTrace, LinkTrace::Absent);
    tp.pushText("1");
    checkTransferKey();
    EXPECT_EQ(serialPort().linkTrace, LinkTrace::On);
    // A key with no meaning here is handed back to the caller and leaves the trace setting as it
    // was.
    tp.pushText(" ");
    EXPECT_EQ(checkTransferKey(), ' ');
    EXPECT_EQ(serialPort().linkTrace, LinkTrace::On);

    tp.pushKey(KeyEsc);
    com1->sent.clear();
    // Esc leaves through a ProgramExit exception and not a return value, so code that calls
    // checkTransferKey() must let it pass. The ESC byte has gone out by the time it is caught.
    try {
        checkTransferKey();
        ADD_FAILURE() << "Esc must end the program";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, 1);
    }
    EXPECT_EQ(com1->sent, "\x1b") << "the organiser is told to stop";
}

TEST_F(LinkTest, PortsKeepTheirDevicesWhileTheLinkAlternates) {
    auto com2 = ports.add(1);
    setLine(LineSevenEvenOne, SpeedCode38400);
    ASSERT_TRUE(selectPort(1));
    setLine(LineSevenEvenOne, SpeedCode9600);
    ASSERT_TRUE(selectPort(0));
    sendByte(5);
    EXPECT_EQ(com1->bitRate, 38400);
    EXPECT_EQ(com1->sent, "\x05");
    EXPECT_EQ(com2->sent, "");
    EXPECT_FALSE(selectPort(2)) << "COM3 has no device";
    // After a failed selection no earlier port stays in use: the send fails instead of going out
    // on COM1.
    EXPECT_TRUE(sendByte(5) & ResultFailed);
}

// Each refusal of the open is said with its reason (and, for a port the
// user may not open, the fix) at once, with no probe sent; once the port is
// free the next operation opens it.
TEST_F(LinkTest, APortThatCannotBeOpenedSaysWhyAndIsOpenedOnceFree) {
    auto refusal = [](SerialFault fault, int error, int pid, const char* name) {
        SerialProblem p;
        p.fault = fault;
        p.error = error;
        p.devicePath = "/dev/ttyUSB0";
        p.holderPid = pid;
        p.holderName = name;
        p.accessGroup = fault == SerialFault::NoPermission ? "dialout" : "";
        return p;
    };
    // clang-format off
    struct Case { SerialProblem problem; const char* text; };
    const Case cases[] = {
        {refusal(SerialFault::Busy, EBUSY, 4242, "minicom"),
         "COM1 (/dev/ttyUSB0) is in use by minicom (process 4242)"},
        {refusal(SerialFault::Busy, EBUSY, 0, ""),
         "COM1 (/dev/ttyUSB0) is in use by another program"},
        {refusal(SerialFault::NoPermission, EACCES, 0, ""),
         "COM1 (/dev/ttyUSB0) cannot be opened: Permission denied\r\n"
         "Join the dialout group: sudo usermod -aG dialout $USER, then log in again"},
        {refusal(SerialFault::Missing, ENOENT, 0, ""),
         "COM1 (/dev/ttyUSB0) cannot be opened: No such file or directory"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A port left open by the previous case would not be opened again, and the refusal set
        // next would not be met.
        closePorts();
        tp.serialRefusals[0] = c.problem;
        com1->answerRate = -1;
        com1->sent.clear();
        EXPECT_FALSE(selectPort(0));
        unsigned start = tp.virtualTicks;
        // A port that could not be opened is reported with the same code as a stuck transmitter;
        // the reason has to be taken from portProblemText().
        EXPECT_EQ(connect(SpeedCode115200, ConnectQuiet), ConnectTransmitterStuck);
        EXPECT_LE(tp.virtualTicks - start, 1u) << c.text;
        EXPECT_EQ(com1->sent, "") << c.text;
        EXPECT_EQ(portProblemText(), c.text);
        // A port problem replaces the caller's own failure text. Once the port is open, the same
        // call returns the text it was given.
        EXPECT_EQ(linkFailureText("No answer"), c.text);

        tp.serialRefusals[0] = SerialProblem{};
        // No selectPort() comes between: connect() itself tries the open again.
        EXPECT_EQ(connect(SpeedCode115200, ConnectQuiet), ConnectOk) << c.text;
        EXPECT_EQ(portProblemText(), "");
        EXPECT_EQ(linkFailureText("No answer"), "No answer");
    }
}

// A device pulled out in the middle of the probe ends it at once, not
// after every bit rate's probes; plugged in again, the next operation finds
// it.
TEST_F(LinkTest, ADeviceThatGoesAwayIsReportedAtOnceAndFoundAgain) {
    com1->answerRate = 0; // a silent organiser: the probe would run its course
    com1->unplugAfterBytes = 3;
    unsigned start = tp.virtualTicks;
    EXPECT_EQ(connect(SpeedCode115200, ConnectQuiet), ConnectPortLost);
    unsigned lostAfter = tp.virtualTicks - start;
    EXPECT_LE(lostAfter, 2 * ProbeAnswerTicks * 3u);
    EXPECT_EQ(com1->sent, "\x05\x05\x05");
    EXPECT_TRUE(portLost());
    const std::string gone = "COM1 (/dev/ttyS0) has gone away: Input/output error. Plug it in "
                             "again, then\r\ntry again";
    EXPECT_EQ(portProblemText(), gone) << "broken to fit the screen";
    EXPECT_TRUE(receiveByte(100) & ResultFailed);
    EXPECT_LE(tp.virtualTicks - start, lostAfter + 1) << "a lost port is not waited for";

    // Still out: the next operation says so without waiting, and that it
    // is the device that went away.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The loss was reported as ConnectPortLost when it happened during the probe. An operation
        // that starts with the device already gone gets ConnectTransmitterStuck, while the text
        // stays the same.
        EXPECT_EQ(connect(SpeedCode115200, ConnectQuiet), ConnectTransmitterStuck);
        EXPECT_EQ(portProblemText(), gone) << attempt;
    }

    com1->unplugged = false;
    com1->answerRate = -1;
    EXPECT_EQ(connect(SpeedCode115200, ConnectQuiet), ConnectOk);
    EXPECT_FALSE(portLost());
    EXPECT_EQ(portProblemText(), "");

    // A port set up before it was lost gets its line set-up back.
    setLine(LineEightNoneOne, SpeedCode19200);
    com1->unplugged = true;
    EXPECT_TRUE(portLost());
    com1->unplugged = false;
    ASSERT_TRUE(reopenPort());
    EXPECT_EQ(com1->bitRate, 19200);
    EXPECT_EQ(com1->format, LineFormat::EightNone);
}

// Alternating between ports, a parked device that went away is opened
// afresh when its port is selected again.
TEST_F(LinkTest, ALostParkedDeviceIsOpenedAfreshOnSelection) {
    auto com2 = ports.add(1);
    ASSERT_TRUE(selectPort(1));
    // COM1 is parked at this point, because port 1 is selected, so its loss has to be noticed when
    // port 0 is selected again.
    com1->unplugged = true;
    EXPECT_FALSE(selectPort(0)) << "still out";
    com1->unplugged = false;
    ASSERT_TRUE(selectPort(0));
    EXPECT_FALSE(portLost());
    sendByte(5);
    EXPECT_EQ(com1->sent, "\x05");
}

} // namespace
} // namespace vok
