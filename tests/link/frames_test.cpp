// Commands and their retries, check digits, record frames with checksums
// and resends, reply lines, received-frame checks and the answer watch.
#include "core/options.h"
#include "core/timer.h"
#include "link/commands.h"
#include "link/frames.h"
#include "link/link_log.h"
#include "link/serial_port.h"
#include "link_fixture.h"

#include <gtest/gtest.h>

namespace vok {
namespace {

using namespace std::string_literals;
using test::Answer;
using test::LinkTest;
using test::Silent;

constexpr int Ack = 6;
constexpr int Nak = 21;

// The clock stands still at 09:05:07 on 3 March 1994 so that log lines can be compared word for
// word. The virtual ticks still run, which is why the tests measure waits in tp.virtualTicks and
// not in clock time.
class FrameTest : public LinkTest {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        tp.fixedTime = true;
        tp.now = {1994, 3, 3, 9, 5, 7, 0, 4};
    }
    // Sends one command at the fastest speed code. The fixed description is what the log shows as
    // "Sending Command SVN", and the 12 ticks are the answer time-out that the timing checks count
    // with.
    std::uint16_t command(const std::string& text, int flags = 0, std::uint16_t ticks = 12) {
        return sendCommand(text, SpeedCode115200, "Command", flags, ticks);
    }
    std::size_t linesSent() const { return com1->lines.size(); }
};

TEST_F(FrameTest, ChecksumAndCheckDigitExamples) {
    // The check digits are the low byte of the byte sum plus 13, newline included: 68 for D, 243
    // for 00012 and 10 make 321, and 334 is 14E in hex, so 4E is sent.
    EXPECT_EQ(withCheckDigits('D', "00012"), "D00012\n4E");
    EXPECT_EQ(frameText("A", 12), "00012\nA\n");
    // 243 for the digits, 10, 65 for A and 10 make 328. The status byte 23 and the constant 13
    // bring it to 364, which is 016C.
    EXPECT_EQ(frameChecksum("00012\nA\n", StatusLastFrame), 0x016C);
    // Bytes from 128 count negative.
    EXPECT_EQ(frameChecksum("\x82", 0), static_cast<std::uint16_t>(13 - 126));
}

TEST_F(FrameTest, FrameOnTheWire) {
    EXPECT_EQ(sendRecordFrame("A", 12, StatusLastFrame), 0);
    EXPECT_EQ(com1->sent, "00012\nA\n016C\x17\r");
}

TEST_F(FrameTest, EmptyCardIsNumberLineNewlineAndChecksum) {
    EXPECT_EQ(sendRecordFrame("", 5, StatusMoreFrames), 0);
    std::string text = "00005\n\n";
    char check[8];
    std::snprintf(check, sizeof check, "%04X", frameChecksum(text, 0));
    // The s suffix keeps the zero status byte in the string; a plain literal would end at it and
    // the comparison would miss the CR.
    EXPECT_EQ(com1->sent, text + check + "\0\r"s);
}

TEST_F(FrameTest, AmpersandIsLeftOutOfFrameAndChecksumButTraced) {
    serialPort().linkTrace = LinkTrace::On;
    EXPECT_EQ(sendRecordFrame("A&B", 12, StatusLastFrame), 0);
    std::string text = "00012\nAB\n";
    char check[8];
    std::snprintf(check, sizeof check, "%04X", frameChecksum(text, StatusLastFrame));
    EXPECT_EQ(com1->sent, text + check + "\x17\r");
    std::string screen = tp.screenText();
    EXPECT_NE(screen.find("00012\\A&B\\<\xD9"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Status Byte=$17, Checksum=$"s + check + ", Size=9"), std::string::npos);
}

TEST_F(FrameTest, BlankLinesTwoToFiveKeepTheirNewlines) {
    // clang-format off
    struct Case { const char* data; const char* sent; };
    const Case cases[] = {
        {"L1\nL2\nL3\nL4\nL5\nL6\nL7", "L1\n\n\n\n\nL6\nL7"},
        {"L1\nL2",                     "L1\n"},
        {"L1",                         "L1"},
    };
    // clang-format on
    frameState().blankLines2To5 = true;
    for (const auto& c : cases) {
        com1->lines.clear();
        sendRecordFrame(c.data, 1, 0);
        ASSERT_EQ(com1->lines.size(), 1u);
        EXPECT_EQ(com1->lines[0].text.substr(6, std::string(c.sent).size() + 1), c.sent + "\n"s);
    }
    frameState().blankLines2To5 = false;
    // The /c option has the same effect as the state flag, so the flag is cleared first to show
    // the option working alone. The first ten characters cover the number line, L1 and two
    // newlines.
    parseCommandLine({tp.programPath(), "/c"});
    com1->lines.clear();
    sendRecordFrame("L1\nL2\nL3", 1, 0);
    EXPECT_EQ(com1->lines[0].text.substr(0, 10), "00001\nL1\n\n");
}

// A frame is sent up to three times after a time-out, a NAK or a foreign byte, unlike a command,
// which is repeated only after a NAK. When the attempts are used up, the result is 0x8000 with the
// last answer byte in its low bits, or 0x8000 alone after silence.
TEST_F(FrameTest, FrameIsResentAfterEveryAnswerButAck) {
    com1->lineDefault = Answer{Silent};
    unsigned start = tp.virtualTicks;
    EXPECT_EQ(sendRecordFrame("A", 12, 0), 0x8000);
    EXPECT_EQ(linesSent(), 3u) << "a time-out is resent";
    EXPECT_GE(tp.virtualTicks - start, 3u * (FrameAnswerTicks - 1));
    EXPECT_LE(tp.virtualTicks - start, 3u * FrameAnswerTicks + 2);

    com1->lines.clear();
    com1->lineScript = {Answer{Nak}, Answer{'x'}};
    com1->lineDefault = Answer{Ack};
    EXPECT_EQ(sendRecordFrame("A", 12, 0), 0);
    EXPECT_EQ(linesSent(), 3u);
    EXPECT_EQ(com1->lines[0].text, com1->lines[2].text);

    com1->lines.clear();
    com1->lineDefault = Answer{Nak};
    EXPECT_EQ(sendRecordFrame("A", 12, 0), 0x8000 | Nak);
}

TEST_F(FrameTest, QuietFrameGoesOnceAndIgnoresItsAnswer) {
    com1->lineDefault = Answer{Nak};
    serialPort().linkTrace = LinkTrace::On;
    EXPECT_EQ(sendRecordFrame("A", 12, FrameQuiet | StatusLastFrame), 0);
    EXPECT_EQ(linesSent(), 1u);
    EXPECT_EQ(tp.screenText().find("00012"), std::string::npos) << "not traced";
}

// The overrun shows after the first character, so only the first 0 of the number goes out. The
// status byte and CR still follow, which ends the line for the receiver and lets its NAK start the
// next of three attempts.
TEST_F(FrameTest, LineErrorWhileSendingCutsTheFrameButEndsIt) {
    com1->busyLooksAfterWrite = 1;
    com1->statusErrors = LsrOverrun;
    com1->lineDefault = Answer{Nak};
    serialPort().linkTrace = LinkTrace::On;
    tp.pushText("   ");
    EXPECT_EQ(sendRecordFrame("A", 12, StatusLastFrame), 0x8000 | Nak);
    EXPECT_EQ(com1->sent, "0\x17\r0\x17\r0\x17\r");
    EXPECT_NE(tp.screenText().find("Line error while sending: Line error 6230 OVERRUN"),
              std::string::npos);
}

TEST_F(FrameTest, SimulatedFrameTakesTwoTicks) {
    serialPort().simulatedLink = true;
    unsigned start = tp.virtualTicks;
    EXPECT_EQ(sendRecordFrame("A", 12, 0), 0);
    EXPECT_EQ(tp.virtualTicks - start, 2u);
    EXPECT_EQ(com1->sent, "");
    EXPECT_EQ(command("SVN"), 0);
    EXPECT_EQ(com1->sent, "");
}

TEST_F(FrameTest, AcknowledgedCommandLogsNothing) {
    EXPECT_EQ(command("SVN"), 0);
    EXPECT_EQ(com1->sent, "SVN\r");
    EXPECT_EQ(logText(), "");
    EXPECT_EQ(linkLog().pendingLine, "");
}

// Three attempts have two gaps between them, and SendReconnect probes the line anew in each gap,
// which gives 2 * ConnectAckRun probes. The other flags only change the number of attempts.
TEST_F(FrameTest, RetriesPerFlag) {
    // clang-format off
    struct Case { int flags; std::size_t attempts; };
    const Case cases[] = {
        {0,               3},
        {SendNoRetry,     1},
        {SendTwoAttempts, 2},
        {SendReconnect,   3},
    };
    // clang-format on
    com1->lineDefault = Answer{Nak};
    com1->answerRate = 115200;
    for (const auto& c : cases) {
        com1->lines.clear();
        com1->probes = 0;
        EXPECT_EQ(command("SVN", c.flags), 0x8000 | Nak) << c.flags;
        EXPECT_EQ(linesSent(), c.attempts) << c.flags;
        EXPECT_EQ(com1->probes, c.flags == SendReconnect ? 2 * ConnectAckRun : 0) << c.flags;
    }
    EXPECT_EQ(frameState().lastAnswer, 0x8000 | Nak);
}

TEST_F(FrameTest, NakThenAckSucceeds) {
    com1->lineScript = {Answer{Nak}, Answer{Nak}};
    EXPECT_EQ(command("SVN"), 0);
    EXPECT_EQ(linesSent(), 3u);
    EXPECT_EQ(logText(), "") << "a NAK is no error once the command is accepted";
}

TEST_F(FrameTest, NakOnlyFailureLogsTheDescriptionAndOneErrorLine) {
    com1->lineDefault = Answer{Nak};
    command("SVN");
    EXPECT_EQ(logText(), " 03/03/94 09:05:07 Sending Command SVN\r\n"
                         " 03/03/94 09:05:07 ERROR: Rejected after retries\r\n");
    EXPECT_EQ(linkLog().errorCount, 1);
}

// Both failures return after one sending. The character x is 120, hence 0x8078 as the result and
// "Answer 120" in the log. The log is not emptied in between, so it holds two pairs of lines at
// the end.
TEST_F(FrameTest, ForeignAnswerAndTimeOutEndTheCommandAtOnce) {
    com1->lineDefault = Answer{'x'};
    EXPECT_EQ(command("SVN"), 0x8000 | 'x');
    EXPECT_EQ(linesSent(), 1u);
    EXPECT_EQ(frameState().lastAnswer, 0x8000 | 'x');

    com1->lines.clear();
    com1->lineDefault = Answer{Silent};
    unsigned start = tp.virtualTicks;
    EXPECT_EQ(command("SVN", 0, 12), 0x8000);
    EXPECT_EQ(linesSent(), 1u);
    EXPECT_LE(tp.virtualTicks - start, 12u + 2);
    EXPECT_EQ(logText(), " 03/03/94 09:05:07 Sending Command SVN\r\n"
                         " 03/03/94 09:05:07 ERROR: Answer 120 \r\n"
                         " 03/03/94 09:05:07 Sending Command SVN\r\n"
                         " 03/03/94 09:05:07 ERROR: Line error E000 TIME-OUT\r\n");
    EXPECT_EQ(linkLog().errorCount, 2);
}

TEST_F(FrameTest, RemarkIsAcceptedButLogged) {
    com1->lineDefault = Answer{ByteRemark};
    EXPECT_EQ(command("SVN"), 0);
    EXPECT_EQ(linesSent(), 1u);
    EXPECT_NE(logText().find("ERROR: Answer 96 "), std::string::npos);
}

TEST_F(FrameTest, NoAnswerFlagReturnsWithoutWaiting) {
    com1->lineDefault = Answer{Silent};
    unsigned start = tp.virtualTicks;
    EXPECT_EQ(command("12345", SendNoAnswer), 0);
    EXPECT_LE(tp.virtualTicks - start, 1u);
    EXPECT_EQ(com1->sent, "12345\r");
    EXPECT_EQ(linkLog().pendingLine, "");
}

// After DFV the organiser sends a reply line behind its ACK. RTS stays on for it, and the pending
// line stays so that a failure in the reply can still be logged with the command it belongs to.
TEST_F(FrameTest, ReturnOnAckLeavesRtsOnAndThePendingLine) {
    EXPECT_EQ(command("DFV", SendReturnOnAck), 0);
    EXPECT_EQ(com1->modemControl.back(), McrDtrRts);
    EXPECT_EQ(linkLog().pendingLine, "Sending Command DFV");
}

TEST_F(FrameTest, PasswordsAreNeverShownOrLogged) {
    // A foreign answer makes both commands fail. A command that succeeds logs nothing, and the
    // searches for the passwords would then prove nothing.
    com1->lineDefault = Answer{'x'};
    serialPort().linkTrace = LinkTrace::On;
    tp.pushText("   ");
    sendCommand("PSECRET  ", SpeedCode115200, "Password|hidden", 0, 12);
    sendLinkCommand(LinkCommand::CardLogin, "TOPSEC");
    EXPECT_EQ(com1->lines[1].text, "PTOPSEC  ") << "padded to 9 characters";
    std::string log = logText();
    EXPECT_EQ(log.find("SECRET"), std::string::npos) << log;
    EXPECT_EQ(log.find("TOPSEC"), std::string::npos) << log;
    EXPECT_NE(log.find("Sending Password *****"), std::string::npos) << log;
    EXPECT_EQ(log.find("hidden"), std::string::npos);
    EXPECT_EQ(tp.screenText().find("SECRET"), std::string::npos);
}

TEST_F(FrameTest, TraceWritesRetriesToTheLogAndStepsOnFailures) {
    com1->lineDefault = Answer{Nak};
    serialPort().linkTrace = LinkTrace::On;
    tp.pushText("   ");
    command("SVN");
    std::string log = logText();
    EXPECT_NE(log.find("Again Command SVN"), std::string::npos) << log;
    EXPECT_NE(tp.screenText().find("Answer 21 (NAK) "), std::string::npos);
}

TEST_F(FrameTest, RecordCommandsCarryFiveDigitsAndTheirMark) {
    EXPECT_EQ(sendWithCheck('D', "00007", "Delete", 0, 12), 0);
    EXPECT_EQ(com1->sent, "D00007\n52\r");

    com1->sent.clear();
    com1->lineDefault = Answer{Nak};
    // The number goes in negative and with the mark set, yet the wire shows plain 00007. The mark
    // only lowers the attempts from three to two.
    EXPECT_EQ(sendRecordCommand(LinkCommand::DeleteRecord, -(7 | RecordNumberMark)), 0x8000 | Nak);
    EXPECT_EQ(com1->sent, "D00007\n52\rD00007\n52\r") << "the mark selects two attempts";
}

TEST_F(FrameTest, ReplyLineUpToItsCr) {
    com1->queueText("ABCD001234\r");
    std::string line;
    EXPECT_EQ(receiveLine(line), 11);
    EXPECT_EQ(line, "ABCD001234\r");
}

TEST_F(FrameTest, ReplyLineStopsAtTwoHundredSeventyCharacters) {
    com1->queueText(std::string(300, 'x'));
    std::string line;
    EXPECT_EQ(receiveLine(line), ReplyLineCapacity);
    EXPECT_EQ(line, std::string(270, 'x'));
    // The 270 characters end the call without a CR; the other 30 stay queued for the next read.
    EXPECT_EQ(com1->toPc.size(), 30u);
}

TEST_F(FrameTest, ReplyLineTimeOutKeepsThePartialLine) {
    com1->queueText("AB");
    std::string line;
    unsigned start = tp.virtualTicks;
    int n = receiveLine(line);
    EXPECT_LT(n, 0);
    // The sign marks the time-out and the low 15 bits keep the number of characters that came,
    // here 2. The CR at the end of the line was added and is not counted.
    EXPECT_EQ(n & 0x7FFF, 2);
    EXPECT_EQ(line, "AB\r");
    EXPECT_LE(tp.virtualTicks - start, LineNextCharTicks + 1u);
}

TEST_F(FrameTest, SlowLineWaitsLongerForTheFirstCharacter) {
    // clang-format off
    struct Case { int code; bool received; };
    const Case cases[] = {{SpeedCode9600, true}, {SpeedCode115200, false}};
    // clang-format on
    for (const auto& c : cases) {
        com1->toPc.clear();
        serialPort().linkSpeedCode = c.code;
        com1->queueText("7\r", 60);
        std::string line;
        int n = receiveLine(line);
        EXPECT_EQ(n > 0, c.received) << c.code;
    }
}

TEST_F(FrameTest, ReceivedFrameIsVerifiedAsItWasSent) {
    std::string data = "M\x81LLER\nHAUPTSTRASSE 1";
    sendRecordFrame(data, 42, StatusMoreFrames);
    std::string buffer = com1->lines[0].text + "\r";
    FrameCheck fc = checkReceivedFrame(buffer);
    EXPECT_TRUE(fc.ok);
    EXPECT_EQ(fc.status, 0);
    EXPECT_EQ(fc.sum, fc.expected);
    // The check cuts the closing newline, checksum, status and CR off the buffer it is given.
    // fc.size still counts that newline, hence one more than the remaining text.
    EXPECT_EQ(buffer, "00042\n" + data);
    EXPECT_EQ(fc.size, static_cast<int>(buffer.size()) + 1);

    std::string example = "00012\nA\n016C\x17\r";
    fc = checkReceivedFrame(example);
    EXPECT_TRUE(fc.ok);
    EXPECT_EQ(fc.expected, 0x016C);
    EXPECT_EQ(fc.status, StatusLastFrame);
    EXPECT_EQ(example, "00012\nA");
}

TEST_F(FrameTest, DamagedOrUnendedFramesFail) {
    // clang-format off
    const std::string cases[] = {
        "00012\nB\n016C\x17\r",   // a changed byte
        "00012\nA\n016D\x17\r",   // a changed checksum
        "00012\nA\n016C\x00\r"s,  // a changed status
        "00012 A 016C\x17\r",     // no newline
        "\xFF",                   // no newline, its sum equal to the missing checksum
        "",
    };
    // clang-format on
    for (std::string c : cases) {
        std::string shown = c;
        EXPECT_FALSE(checkReceivedFrame(c).ok) << shownText(shown);
    }
    std::string noNewline = "abc";
    EXPECT_FALSE(checkReceivedFrame(noNewline).hasEnd);
}

// pauseTicks lets the tick handler run, which reads the line while the watch is on. It drops the
// x, takes the ACK as the verdict and switches the watch off. From state 6 an ACK gives state 2;
// from state 0 a NAK is stored as 21 and ESC goes out.
TEST_F(FrameTest, AnswerWatchCatchesTheRemoteVerdict) {
    TimerState& t = timer();
    t.answerWatch = true;
    t.remoteState = 6;
    com1->queue('x');
    com1->queue(Ack);
    pauseTicks(3);
    EXPECT_FALSE(t.answerWatch);
    EXPECT_EQ(t.remoteState, 2);
    EXPECT_TRUE(com1->toPc.empty());

    t.answerWatch = true;
    t.remoteState = 0;
    com1->queue(Nak);
    pauseTicks(2);
    EXPECT_EQ(t.remoteState, 21);
    EXPECT_EQ(com1->sent, "\x1b") << "an unexpected verdict stops the organiser";
}

} // namespace
} // namespace vok
