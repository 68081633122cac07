// The link menus and the port test, driven by scripted keys.
#include "core/hot_keys.h"
#include "core/message_catalog.h"
#include "core/process.h"
#include "link/dial_out.h"
#include "link/link_menu.h"
#include "link/serial_port.h"
#include "link_fixture.h"
#include "ui/keyboard.h"

#include <gtest/gtest.h>

namespace vok {
namespace {

using test::LinkTest;

// Answers the failure message with Esc once it is on the screen; keys typed
// ahead would be read by the probe's keyboard poll.
void escOnceFailed(TestPlatform& p) {
    if (p.screenText().find("No answer on this port") != std::string::npos) {
        p.onKeysExhausted = nullptr;
        p.pushKey(KeyEsc);
    }
}

TEST_F(LinkTest, PortTestKeepsThePortThatAnswers) {
    auto com2 = ports.add(1);
    com2->answerRate = 57600;
    serialPort().tryOtherPort = true;
    tp.pushText("1\r");
    portTest(); // the success message goes after 60 ticks
    EXPECT_EQ(process().errorText, "Organiser found on port 1");
    EXPECT_NE(tp.screenText().find("Organiser found on port 1"), std::string::npos);
    EXPECT_EQ(serialPort().portIndex, 1);
    EXPECT_EQ(serialPort().linkSpeedCode, SpeedCode57600);
    EXPECT_FALSE(serialPort().tryOtherPort);
    EXPECT_EQ(com1->probes, 0) << "the port test never alternates";
}

TEST_F(LinkTest, PortTestFailureRestoresThePortAndAlternation) {
    serialPort().tryOtherPort = true;
    ports.add(1);
    tp.pushText("1\r");
    tp.onKeysExhausted = escOnceFailed;
    portTest();
    EXPECT_EQ(tp.onKeysExhausted, nullptr) << "the failure was shown";
    EXPECT_EQ(serialPort().portIndex, 0);
    EXPECT_TRUE(serialPort().tryOtherPort);
    EXPECT_EQ(ports.line[1]->framesNumbered(9999), 10) << "an announced probe";
}

TEST_F(LinkTest, EscDuringThePortTestProbeCountsAsFailure) {
    tp.pushText("0\r");
    tp.pushKey(KeyEsc); // read by the probe
    tp.onKeysExhausted = escOnceFailed;
    portTest();
    EXPECT_EQ(tp.onKeysExhausted, nullptr) << "the failure was shown";
    EXPECT_EQ(com1->probes, 1);
}

TEST_F(LinkTest, PortTestRefusesPortsThatDoNotExist) {
    tp.pushKey(KeyF6);
    tp.pushText("5\r"); // not a port: nothing is probed
    tp.pushText(" ");
    tp.pushText("2\r"); // COM3 has no device
    tp.pushKey(KeyEsc);
    tp.pushKey(KeyEsc);
    linkMenu(0);
    EXPECT_EQ(com1->probes, 0);
    EXPECT_EQ(serialPort().portIndex, 0);
    EXPECT_TRUE(serialPort().device != nullptr);
}

TEST_F(LinkTest, PortTestOfAPortAnotherProgramHoldsNamesTheHolder) {
    ports.add(1)->answerRate = -1;
    tp.serialRefusals[1].fault = SerialFault::Busy;
    tp.serialRefusals[1].devicePath = "/dev/ttyUSB0";
    tp.serialRefusals[1].holderPid = 4242;
    tp.serialRefusals[1].holderName = "minicom";
    tp.pushText("1\r");
    tp.onKeysExhausted = escOnceFailed;
    portTest();
    EXPECT_EQ(tp.onKeysExhausted, nullptr) << "the failure was shown";
    EXPECT_NE(tp.screenText().find("COM2 (/dev/ttyUSB0) is in use by minicom (process 4242)"),
              std::string::npos);
    EXPECT_EQ(ports.line[1]->probes, 0);
    EXPECT_EQ(serialPort().portIndex, 0) << "back on the port it had";
    EXPECT_FALSE(portLost());
    EXPECT_EQ(portProblemText(), "");
}

TEST_F(LinkTest, EveryItemReturnsToItsMenu) {
    // Each key picks an item (letters in either case, F-keys); every item
    // comes back to its menu, so the two Esc keys at the end leave both.
    tp.pushText("B");   // backup
    tp.pushText("p");   // passwords
    tp.pushKey(KeyF2);  // the send menu
    tp.pushKey(KeyF2);  // send cards: no cards loaded
    tp.pushKey(KeyF3);  // remote transfer
    tp.pushText("r");   // restore: no cards loaded
    tp.pushKey(KeyEsc); // leaves the send menu
    tp.pushKey(KeyEsc); // and the link menu
    linkMenu(0);
    EXPECT_EQ(tp.beeps, 0) << "every key picked an item";
    EXPECT_FALSE(tp.keyWaiting()) << "every key was read by a menu";
    EXPECT_NE(tp.screenText().find(message(MsgLinkMenuTitle)), std::string::npos);
}

TEST_F(LinkTest, InsertInTheLinkMenuAsksForANewCard) {
    tp.pushKey(KeyIns);
    linkMenu(0);
    EXPECT_EQ(keyboard().pendingHotKey, hotKeyLetter(HotKeyNewCard));
}

TEST_F(LinkTest, PreselectedItemRunsBeforeTheMenu) {
    // Item 5 is the port test: its prompt is on the screen before the menu
    // was ever drawn.
    std::string firstScreen;
    tp.onKeysExhausted = [&firstScreen](TestPlatform& p) {
        firstScreen = p.screenText();
        p.onKeysExhausted = nullptr;
        p.pushKey(KeyEsc); // leaves the port test
        p.pushKey(KeyEsc); // and the link menu
    };
    linkMenu(5);
    EXPECT_NE(firstScreen.find(message(MsgPortTestTitle)), std::string::npos);
    EXPECT_EQ(firstScreen.find(message(MsgLinkMenuTitle)), std::string::npos);
}

// A key wait with no remote answer awaited hangs a dial connection up:
// once, with ESC to the organiser.
TEST_F(LinkTest, AbandonedDialConnectionGetsOneEscape) {
    com1->sent.clear();
    endAbandonedDial();
    EXPECT_EQ(com1->sent, "") << "no connection, nothing sent";
    dialOutState().dialWaiting = true;
    endAbandonedDial();
    endAbandonedDial();
    EXPECT_EQ(com1->sent, "\x1b");
    EXPECT_FALSE(dialOutState().dialWaiting);
    dialOutState().dialConnected = true;
    endAbandonedDial();
    EXPECT_EQ(com1->sent, "\x1b\x1b");
    EXPECT_FALSE(dialOutState().dialConnected);
}

} // namespace
} // namespace vok
