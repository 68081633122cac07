// The tick handler, Ctrl-Break and the critical-error handler.
#include "core/critical_error.h"
#include "core/message_catalog.h"
#include "core/process.h"
#include "core/recovery.h"
#include "core/timer.h"
#include "support/program_fixture.h"
#include "ui/keyboard.h"

#include <gtest/gtest.h>

#include <deque>

namespace vok {
namespace {

class InterruptTest : public test::ProgramTest {
  protected:
    void SetUp() override {
        test::ProgramTest::SetUp();
        // Message 328 is the format of the critical-error prompt; it needs its two %s for the
        // error and the drive.
        catalog().loadLines(test::messageTexts(387, {{328, "%s on %s"}}));
        // The count runs on from call to call, so it is cleared here for the tests that expect
        // exact numbers.
        criticalErrorCount() = 0;
        installTimerHandler();
        installBreakHandler();
    }
};

TEST_F(InterruptTest, CounterOfEighteenTicksLastsAboutASecond) {
    // Time is the platform's virtual tick count, so the wait can be checked exactly. At the PC's
    // 18.2 ticks a second, 18 ticks are just under one second.
    unsigned start = tp.virtualTicks;
    waitOnCounter(&TimerState::waitTicks, 18);
    EXPECT_EQ(tp.virtualTicks - start, 18u);
    // A count of zero returns at once and lets no tick pass.
    waitOnCounter(&TimerState::receiveTicks, 0);
    EXPECT_EQ(tp.virtualTicks - start, 18u);
}

// Shared with the link hooks below, whose lambdas capture nothing and so can reach only variables
// of static lifetime. A test has to set both before it ticks.
std::deque<std::uint8_t> lineBytes;
int escapesSent = 0;

TEST_F(InterruptTest, AnswerWatchTakesAckAndNak) {
    setTickLinkHooks({[] { return !lineBytes.empty(); },
                      [] {
                          std::uint8_t b = lineBytes.front();
                          lineBytes.pop_front();
                          return b;
                      },
                      [] { ++escapesSent; }});
    // One tick takes one byte: the first drops the x and goes on watching, the second takes the
    // ACK (6), which ends the watch and moves remoteState from 6 to 2.
    lineBytes = {'x', 6};
    escapesSent = 0;
    timer().answerWatch = true;
    timer().remoteState = 6;
    timerTick();
    EXPECT_TRUE(timer().answerWatch); // other bytes are dropped
    timerTick();
    EXPECT_FALSE(timer().answerWatch);
    EXPECT_EQ(timer().remoteState, 2);

    lineBytes = {21};
    timer().answerWatch = true;
    timer().remoteState = 0;
    timerTick();
    EXPECT_EQ(timer().remoteState, 21); // unexpected verdict: ESC sent
    EXPECT_EQ(escapesSent, 1);

    // The countdown goes 2, 1, 0 and the escape is sent on reaching 0. The third tick shows that
    // it stays there and does not send again.
    timer().escapeCountdown = 2;
    timerTick();
    EXPECT_EQ(escapesSent, 1);
    timerTick();
    EXPECT_EQ(escapesSent, 2);
    timerTick();
    EXPECT_EQ(escapesSent, 2);
    // The hooks outlast the test, so they are removed; later ticks would otherwise read these
    // variables.
    setTickLinkHooks({});
}

TEST_F(InterruptTest, CtrlBreakRaisesTheRecoveryPointByShift) {
    // The break is only noted here. The exception comes at the next idle point, and its type
    // depends on whether Shift was held.
    tp.breakNow(false);
    EXPECT_THROW(idlePoint(), AbortPoint);
    tp.breakNow(true);
    EXPECT_THROW(idlePoint(), ShiftAbortPoint);
    setBreakChecking(false);
    tp.breakNow(false);
    EXPECT_NO_THROW(idlePoint());
    // The setting belongs to the process, not to the fixture, so it is put back.
    setBreakChecking(true);
}

TEST_F(InterruptTest, CriticalErrorRetryAndCancel) {
    tp.pushText("y");
    EXPECT_EQ(criticalErrorHandler(CritNotReady, 0), CriticalAnswer::Retry);
    // Cancel on drive A: abandons the operation, count unchanged.
    tp.pushText("n");
    // A try block instead of EXPECT_THROW, because the value carried by the exception is checked
    // as well.
    try {
        criticalErrorHandler(CritNotReady, 0);
        FAIL() << "no recovery point raised";
    } catch (const AbortPoint& e) {
        EXPECT_EQ(e.value, RaisedByCriticalError);
    }
    EXPECT_EQ(criticalErrorCount(), 0);
    // Cancel on drive E: the call fails and is counted.
    tp.pushKey(KeyEsc);
    EXPECT_EQ(criticalErrorHandler(CritWriteFault, 4), CriticalAnswer::Fail);
    EXPECT_EQ(criticalErrorCount(), 1);
}

TEST_F(InterruptTest, CriticalErrorPromptShowsErrorAndDrive) {
    std::string shown;
    // Runs when the prompt waits and no key is left, which is the moment its text is on the
    // screen. It removes itself and then answers, so that the call can return.
    tp.onKeysExhausted = [&shown](TestPlatform& p) {
        shown = p.screenText();
        p.onKeysExhausted = nullptr;
        p.pushText("y");
    };
    catalog().loadLines(
        test::messageTexts(387, {{328, "%s on %s"}, {20, "Write fault"}, {32, "drive E"}}));
    criticalErrorHandler(CritWriteFault, 4);
    EXPECT_NE(shown.find("Write fault on drive E"), std::string::npos);
}

TEST_F(InterruptTest, SixtySixthCountedFailureEndsWithTwo) {
    // One key serves for 65 calls: once the user has cancelled, the same error on the same drive
    // fails without another prompt. The loop makes calls 2 to 65, and the 66th ends the program.
    tp.pushKey(KeyEsc);
    EXPECT_EQ(criticalErrorHandler(CritWriteFault, 4), CriticalAnswer::Fail);
    for (int i = 2; i <= 65; ++i)
        ASSERT_EQ(criticalErrorHandler(CritWriteFault, 4), CriticalAnswer::Fail) << i;
    try {
        criticalErrorHandler(CritWriteFault, 4);
        FAIL() << "did not end";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, 2);
    }
}

} // namespace
} // namespace vok

#include "core/exit.h"
#include "platform/file_faults.h"
#include "store/record_access.h"
#include "store/record_store.h"

namespace vok {
namespace {

class LostTerminalTest : public InterruptTest {
  protected:
    void SetUp() override {
        InterruptTest::SetUp();
        ASSERT_TRUE(initStore(64 * 1024));
        // Eleven fields separated by line feeds: the name first, the telephone number sixth.
        insertSorted("ADAMS\n\n\n\n\n1\n\n\n\n\n", 1, 0, 0);
        tp.files.makeDirectory("C:\\PROG");
        process().programDrive = "C:";
        process().programDir = "\\PROG\\";
    }
    // The exit code when the terminal goes away during the critical-error
    // prompt, or -1 when the prompt returned.
    int loseTerminalInPrompt() {
        // The terminal is lost only once the prompt waits for a key, so the loss falls inside the
        // handler and not before it.
        tp.onKeysExhausted = [](TestPlatform& p) { p.loseTerminal = true; };
        try {
            criticalErrorHandler(CritWriteFault, 4);
        } catch (const ProgramExit& e) {
            return e.code;
        }
        return -1;
    }
    bool parkedFileExists() { return tp.files.exists("C:\\PROG\\VOK_$BF.DAT"); }
};

// Nobody can answer any more: unsaved cards are parked as the hand-off
// parks them, and the program ends from the prompt.
TEST_F(LostTerminalTest, ThePromptEndsTheProgramWithTheCardsParked) {
    // A count above zero stands for unsaved changes. The card inserted by SetUp does not raise it,
    // which is what the next test relies on.
    recordStore().changeCount = 1;
    EXPECT_EQ(loseTerminalInPrompt(), ExitCardsHandOff);
    EXPECT_TRUE(parkedFileExists());
}

TEST_F(LostTerminalTest, WithoutChangesTheProgramEndsWithOne) {
    EXPECT_EQ(loseTerminalInPrompt(), ExitError);
    EXPECT_FALSE(parkedFileExists());
}

// A disk that fails again while the cards are parked is not asked about:
// the program still ends.
TEST_F(LostTerminalTest, AFailingParkStillEnds) {
    recordStore().changeCount = 1;
    FileFaults faults;
    faults.failAt(1);
    tp.files.setFaults(&faults);
    EXPECT_EQ(loseTerminalInPrompt(), ExitError);
    // The file system holds a pointer to the local faults object, so it is detached before that
    // goes out of scope, and before the file check below.
    tp.files.setFaults(nullptr);
    EXPECT_FALSE(parkedFileExists());
}

// The same in any other wait of the program.
TEST_F(LostTerminalTest, AnyWaitEndsTheSameWay) {
    recordStore().changeCount = 1;
    tp.loseTerminal = true;
    try {
        waitOnCounter(&TimerState::waitTicks, 18);
        // ADD_FAILURE lets the test run on to the check of the parked file; FAIL would return
        // here.
        ADD_FAILURE() << "the wait went on";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, ExitCardsHandOff);
    }
    EXPECT_TRUE(parkedFileExists());
}

} // namespace
} // namespace vok
