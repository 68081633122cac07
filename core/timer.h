// The timer tick and Ctrl-Break. Ticks are delivered cooperatively: every
// poll point of the program calls pollPoint(), which runs the tick handler
// once per tick that passed on the platform clock and turns a pending
// Ctrl-Break into its recovery point.
#pragma once

#include <cstdint>

namespace vok {

// remoteState: where a pass-on to a remote organiser stands.
constexpr std::uint16_t RemoteIdle = 0;
constexpr std::uint16_t RemoteAccepted = 2;        // verdict ACK: the log-in is due
constexpr std::uint16_t RemoteRefused = 3;         // verdict NAK, or the log-in failed
constexpr std::uint16_t RemoteAwaitingVerdict = 6; // the organiser is passing the cards on
constexpr std::uint16_t RemoteUnexpected = 21;     // an answer came while none was awaited

struct TimerState {
    std::uint16_t waitTicks = 0;
    std::uint16_t receiveTicks = 0;
    std::uint16_t operationTicks = 0;
    std::uint16_t pollTicks = 0;
    std::uint16_t escapeCountdown = 0;
    // Non-zero while the tick watches for the verdict; a dial-out counts it
    // up to tell a watch left from an earlier operation.
    std::uint16_t answerWatch = 0;
    std::uint16_t remoteState = 0;
    bool installed = false;
    std::uint32_t tickCount = 0; // ticks since the handler was installed
};

TimerState& timer();

// The calls the tick makes up into the link while the program waits: the
// UART byte source of the answer watch and the ESC sender of the escape
// countdown. Each starts as a call that finds no byte and sends nothing;
// the serial layer sets all three at start (link/services.cpp).
struct TickLinkHooks {
    bool (*dataReady)() = [] { return false; };
    std::uint8_t (*readByte)() = [] { return std::uint8_t{0}; };
    void (*sendEscape)() = [] {};
};
void setTickLinkHooks(const TickLinkHooks& hooks);

// The tick's state, its link calls and the break switches as at start.
void resetTimer();

void installTimerHandler();
void removeTimerHandler();
void installBreakHandler();

// One tick of the handler (counters, ESC countdown, answer watch).
void timerTick();

// Runs the ticks that have passed and a pending Ctrl-Break.
void pollPoint();
// pollPoint, then sleeps until input or the next tick.
void idlePoint();

// Sets a counter and polls until it reads 0.
void waitOnCounter(std::uint16_t TimerState::*counter, std::uint16_t ticks);

// True while DOS break checking is on (Ctrl-Break is acted upon).
void setBreakChecking(bool on);

} // namespace vok
