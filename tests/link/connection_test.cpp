// The connection probe: bit-rate order, budgets, result classes, the
// identification record, port alternation, quiet calls, the simulated link
// and Esc.
#include "core/recovery.h"
#include "core/timer.h"
#include "link/connection.h"
#include "link/frames.h"
#include "link/serial_port.h"
#include "link_fixture.h"
#include "ui/keyboard.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vok {
namespace {

using test::Answer;
using test::LinkTest;
using test::PeerLine;

// Probes per bit rate, as runs of the same rate in the order sent.
std::vector<std::pair<int, int>> probeRuns(const PeerLine& line) {
    std::vector<std::pair<int, int>> runs;
    for (int rate : line.probeRates) {
        if (runs.empty() || runs.back().first != rate)
            runs.push_back({rate, 0});
        ++runs.back().second;
    }
    return runs;
}

TEST_F(LinkTest, ConnectsAtTheOrganisersBitRateFromEveryStartCode) {
    for (int start = SpeedCode9600; start <= SpeedCode115200; ++start) {
        for (int answering = SpeedCode9600; answering <= SpeedCode115200; ++answering) {
            com1->answerRate = bitRateOfCode(answering);
            com1->configuredRates.clear();
            serialPort().tryOtherPort = true;
            ASSERT_EQ(connect(start, ConnectQuiet), ConnectOk) << start << " " << answering;
            EXPECT_EQ(serialPort().linkSpeedCode, answering);
            EXPECT_FALSE(serialPort().tryOtherPort);
            // Downwards from the start code, 9600 wrapping to 115200.
            int steps = (start - answering + 5) % 5;
            EXPECT_EQ(com1->configuredRates.size(), static_cast<std::size_t>(steps + 1));
            EXPECT_EQ(com1->configuredRates.front(), bitRateOfCode(start));
        }
    }
}

TEST_F(LinkTest, SilentOrganiserGetsEveryBudgetInOrder) {
    EXPECT_EQ(connect(SpeedCode9600, ConnectQuiet), ConnectNoAnswer);
    // clang-format off
    const std::vector<std::pair<int, int>> expected = {
        {9600, 4}, {115200, 9},  {57600, 9},  {38400, 9},  {19200, 6},
        {9600, 9}, {115200, 18}, {57600, 18}, {38400, 18}, {19200, 12},
    };
    // clang-format on
    EXPECT_EQ(probeRuns(*com1), expected);
    EXPECT_EQ(com1->framesNumbered(IdentificationNumber), 0) << "quiet calls never identify";
}

TEST_F(LinkTest, OnePassTriesFiveBitRatesWithHalfBudgets) {
    unsigned start = tp.virtualTicks;
    EXPECT_EQ(connect(SpeedCode38400, ConnectOnePass | ConnectQuiet), ConnectNoAnswer);
    // clang-format off
    const std::vector<std::pair<int, int>> expected = {
        {38400, 9}, {19200, 6}, {9600, 4}, {115200, 9}, {57600, 9},
    };
    // clang-format on
    EXPECT_EQ(probeRuns(*com1), expected);
    // Each unanswered probe waits its 3 ticks (a wait of n ticks lasts n - 1 to n).
    unsigned elapsed = tp.virtualTicks - start;
    EXPECT_GE(elapsed, 37u * 2);
    EXPECT_LE(elapsed, 37u * 3 + 5);
}

TEST_F(LinkTest, ResultClassesOfAFailedConnection) {
    com1->answerRate = -1;
    com1->probeAnswer = 21; // NAK
    EXPECT_EQ(connect(SpeedCode115200, ConnectQuiet), ConnectNoAckRun);

    com1->answerRate = 0;
    com1->probes = 0;
    com1->transmitterStuck = true;
    EXPECT_EQ(connect(SpeedCode115200, ConnectOnePass | ConnectQuiet), ConnectTransmitterStuck);
    EXPECT_EQ(com1->probes, 0);
}

TEST_F(LinkTest, ThreeAcksAndThenAnythingElseDoNotConnect) {
    for (int i = 0; i < 60; ++i) {
        for (int b : {6, 6, 6, int{'x'}})
            com1->probeScript.push_back(Answer{b});
    }
    EXPECT_EQ(connect(SpeedCode115200, ConnectQuiet), ConnectNoAckRun);
    EXPECT_EQ(serialPort().linkSpeedCode, SpeedCode115200) << "unchanged";
}

TEST_F(LinkTest, AcksFollowedBySilenceAreAnUnansweredProbe) {
    for (int i = 0; i < 3; ++i)
        com1->probeScript.push_back(Answer{6});
    EXPECT_EQ(connect(SpeedCode115200, ConnectOnePass | ConnectQuiet), ConnectNoAnswer);
}

TEST_F(LinkTest, FirstPassAtNineSixHundredAllowsExactlyFourProbes) {
    for (int b : {21, 6, 6, 6})
        com1->probeScript.push_back(Answer{b});
    com1->answerRate = 9600;
    EXPECT_EQ(connect(SpeedCode9600, ConnectQuiet), ConnectOk);
    auto runs = probeRuns(*com1);
    ASSERT_GE(runs.size(), 6u);
    EXPECT_EQ(runs[0], std::make_pair(9600, 4)) << "NAK, ACK, ACK, ACK: not four in a row";
    EXPECT_EQ(runs[5], std::make_pair(9600, 4)) << "the second pass connects";
}

TEST_F(LinkTest, AnnouncedCallIdentifiesOncePerBitRate) {
    EXPECT_EQ(connect(SpeedCode115200, 0), ConnectNoAnswer);
    EXPECT_EQ(com1->framesNumbered(IdentificationNumber), 10);
    // The record goes out after the fourth unanswered probe, then one more probe.
    auto runs = probeRuns(*com1);
    EXPECT_EQ(runs[0], std::make_pair(115200, 9 + 1));
    const test::ReceivedLine& first = com1->lines.front();
    std::string text = frameText(identificationText(), IdentificationNumber);
    char check[8];
    std::snprintf(check, sizeof check, "%04X", frameChecksum(text, StatusLastFrame));
    EXPECT_EQ(first.text, text + check + "\x17");
    EXPECT_EQ(identificationText().size(), 123u);
    EXPECT_EQ(std::count(identificationText().begin(), identificationText().end(), '\n'), 10);
    EXPECT_NE(tp.screenText().find("Identifying"), std::string::npos);
}

TEST_F(LinkTest, AnnouncedCallShowsItsProgressAndQuietCallNothing) {
    com1->answerRate = 57600;
    EXPECT_EQ(connect(SpeedCode115200, ConnectQuiet), ConnectOk);
    EXPECT_EQ(tp.screenText().find("Connect"), std::string::npos);
    EXPECT_EQ(tp.screenText().find("Trying"), std::string::npos);

    EXPECT_EQ(connect(SpeedCode115200, 0), ConnectOk);
    EXPECT_NE(tp.screenText().find("Connecting"), std::string::npos);
    EXPECT_NE(tp.screenText().find("Connected at 57600 bit/s"), std::string::npos);
    EXPECT_EQ(com1->framesNumbered(IdentificationNumber), 1)
        << "identified at the silent 115200 only";
}

TEST_F(LinkTest, AlternatesBetweenTheFirstTwoPortsUntilIdentified) {
    auto com2 = ports.add(1);
    serialPort().tryOtherPort = true;
    EXPECT_EQ(connect(SpeedCode115200, 0), ConnectNoAnswer);
    // Per bit rate COM2 gets the probe after the fourth failure, the record
    // and one more probe, then one main probe; COM1 the rest.
    EXPECT_EQ(com2->framesNumbered(IdentificationNumber), 10);
    EXPECT_EQ(com1->framesNumbered(IdentificationNumber), 9) << "the 9600 half budget ends on COM2";
    EXPECT_EQ(com2->probes, 29);
    EXPECT_EQ(com1->probes, 112);
    EXPECT_EQ(serialPort().portIndex, 0);
    EXPECT_TRUE(serialPort().tryOtherPort) << "still alternating until the first success";
}

TEST_F(LinkTest, QuietAlternationNeverStopsVisitingTheSecondPort) {
    auto com2 = ports.add(1);
    serialPort().tryOtherPort = true;
    EXPECT_EQ(connect(SpeedCode115200, ConnectOnePass | ConnectQuiet), ConnectNoAnswer);
    EXPECT_EQ(com2->framesNumbered(IdentificationNumber), 0);
    // Budget 9: failures 4, 6, 8 move to COM2 (a probe there each), the
    // probes 5, 7, 9 run on COM2 and move back.
    EXPECT_EQ(probeRuns(*com2).front(), std::make_pair(115200, 6));
}

TEST_F(LinkTest, FindsTheOrganiserOnTheSecondPort) {
    auto com2 = ports.add(1);
    com2->answerRate = 115200;
    serialPort().tryOtherPort = true;
    EXPECT_EQ(connect(SpeedCode115200, 0), ConnectOk);
    EXPECT_EQ(serialPort().portIndex, 1);
    EXPECT_FALSE(serialPort().tryOtherPort);
    EXPECT_EQ(com2->bitRate, 115200) << "the line is set on the port switched to";

    selectPort(0);
    EXPECT_EQ(connect(SpeedCode115200, ConnectQuiet | ConnectOnePass), ConnectNoAnswer)
        << "without alternation COM2 is not tried";
}

TEST_F(LinkTest, SimulatedLinkConnectsAtOnceAtTheFirstBitRate) {
    serialPort().simulatedLink = true;
    unsigned start = tp.virtualTicks;
    EXPECT_EQ(connect(SpeedCode38400, 0), ConnectOk);
    EXPECT_EQ(tp.virtualTicks, start);
    EXPECT_EQ(com1->probes, 0);
    EXPECT_EQ(com1->configuredRates, std::vector<int>{38400});
    EXPECT_EQ(serialPort().linkSpeedCode, SpeedCode38400);
}

TEST_F(LinkTest, EscDuringProbingAbandonsTheOperation) {
    tp.pushKey(KeyEsc);
    try {
        connect(SpeedCode115200, 0);
        ADD_FAILURE() << "Esc must raise the abort point";
    } catch (const AbortPoint& a) {
        EXPECT_EQ(a.value, 1);
    }
    EXPECT_EQ(com1->probes, 1);
}

TEST_F(LinkTest, ConnectEndsARunningAnswerWatchFirst) {
    timer().answerWatch = true;
    com1->answerRate = 115200;
    EXPECT_EQ(connect(SpeedCode115200, ConnectQuiet), ConnectOk);
    EXPECT_FALSE(timer().answerWatch);
    EXPECT_EQ(com1->sent.substr(0, 2), "\x1b\x05");
}

TEST_F(LinkTest, MachineWithoutPortsFailsAtOnce) {
    closePorts();
    ports.line[0].reset();
    tp.serialPorts[0] = false;
    selectPort(0);
    unsigned start = tp.virtualTicks;
    EXPECT_EQ(connect(SpeedCode115200, 0), ConnectTransmitterStuck);
    EXPECT_LE(tp.virtualTicks - start, 1u);
}

TEST_F(LinkTest, AnswerNames) {
    EXPECT_STREQ(answerName(6), " (ACK) ");
    EXPECT_STREQ(answerName(21), " (NAK) ");
    EXPECT_STREQ(answerName('x'), " ");
}

} // namespace
} // namespace vok
