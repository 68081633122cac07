// Recovery points: the non-local returns of Esc during link I/O, Ctrl-Break,
// a cancelled critical error and a full record store. Each is an exception
// type caught where it is armed; the value says who raised it (1 Esc or
// Ctrl-Break, 2 the critical-error handler).
#pragma once

namespace vok {

struct RecoveryPoint {
    int value;
};
struct AbortPoint : RecoveryPoint {};
struct ShiftAbortPoint : RecoveryPoint {};
struct LoadAbortPoint : RecoveryPoint {};

// The program's end: thrown by exitProgram after its shutdown steps and
// caught only by the outermost frame, which returns the code.
struct ProgramExit {
    int code;
};

constexpr int RaisedByBreak = 1;
constexpr int RaisedByCriticalError = 2;

[[noreturn]] void raiseAbort(int value);
[[noreturn]] void raiseShiftAbort(int value);
[[noreturn]] void raiseLoadAbort(int value);

} // namespace vok
