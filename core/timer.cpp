// The tick handler and Ctrl-Break, run at the program's poll points.
#include "core/timer.h"

#include "core/exit.h"
#include "core/program.h"
#include "core/recovery.h"
#include "platform/platform.h"

namespace vok {

namespace {

// Brings the program's countdowns up to date by polling. pollPoint runs timerTick once for each
// tick the platform reports, and timerTick lowers the counters and watches the link for a verdict
// byte. Both work on the one TimerState behind timer(), so a counter stands still until something
// polls, as waitOnCounter does. A break is handled after the ticks.
constexpr std::uint8_t ByteAck = 6;
constexpr std::uint8_t ByteNak = 21;

// After a long stop (a suspended terminal) only this many ticks are run:
// every counter is at 0 long before.
constexpr unsigned kMaxTicksPerPoll = 0x10000;

TickLinkHooks linkHooks;
bool breakChecking = false;
bool breakInstalled = false;

void sendEscape() {
    linkHooks.sendEscape();
}

void countDown(std::uint16_t& counter) {
    // The counters are unsigned, so a decrement at 0 would wrap to 65535 and start a new wait.
    if (counter != 0)
        --counter;
}

} // namespace

TimerState& timer() {
    static TimerState instance;
    return instance;
}

void setTickLinkHooks(const TickLinkHooks& hooks) {
    linkHooks = hooks;
}

void resetTimer() {
    timer() = TimerState{};
    linkHooks = TickLinkHooks{};
    breakChecking = false;
    breakInstalled = false;
}

void installTimerHandler() {
    platform().ticksElapsed(); // ticks before now do not count
    timer().installed = true;
}

void removeTimerHandler() {
    timer().installed = false;
}

void installBreakHandler() {
    breakInstalled = true;
    breakChecking = true;
}

void setBreakChecking(bool on) {
    breakChecking = on;
}

void timerTick() {
    TimerState& t = timer();
    ++t.tickCount;
    countDown(t.waitTicks);
    countDown(t.receiveTicks);
    countDown(t.operationTicks);
    countDown(t.pollTicks);
    // The test for non-zero comes first, so ESC goes out once, on the tick that takes the
    // countdown from 1 to 0.
    if (t.escapeCountdown != 0 && --t.escapeCountdown == 0)
        sendEscape();
    if (t.answerWatch && linkHooks.dataReady()) {
        // At most one byte is taken per tick; one that is neither answer is dropped and the watch
        // goes on.
        std::uint8_t b = linkHooks.readByte();
        if (b == ByteAck || b == ByteNak) {
            if (t.remoteState == RemoteAwaitingVerdict) {
                t.remoteState = b == ByteAck ? RemoteAccepted : RemoteRefused;
            } else {
                t.remoteState = RemoteUnexpected;
                sendEscape();
            }
            t.answerWatch = 0;
        }
    }
}

void pollPoint() {
    Platform& p = platform();
    unsigned n = p.ticksElapsed();
    if (timer().installed) {
        if (n > kMaxTicksPerPoll)
            n = kMaxTicksPerPoll;
        for (unsigned i = 0; i < n; ++i)
            timerTick();
    }
    // A hung-up or closed terminal ends the program the ordinary way.
    if (p.terminalLost())
        endForLostTerminal();
    // takeBreak stands before the breakChecking test, so a break pressed while checking is off is
    // still taken here, without an abort.
    if (breakInstalled && p.takeBreak() && breakChecking) {
        if (p.shiftFlags() & (ShiftLeft | ShiftRight))
            raiseShiftAbort(RaisedByBreak);
        raiseAbort(RaisedByBreak);
    }
}

void idlePoint() {
    pollPoint();
    platform().idle();
    pollPoint();
}

void waitOnCounter(std::uint16_t TimerState::*counter, std::uint16_t ticks) {
    timer().*counter = ticks;
    while (timer().*counter != 0)
        idlePoint();
}

} // namespace vok
