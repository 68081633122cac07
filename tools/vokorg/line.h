// The organiser emulator's serial line: a pseudo-terminal master (the PC
// opens the slave) or a real serial device, and the loop that moves bytes
// between it and the protocol engine, paces them at the line rate when asked,
// runs the engine's timers and saves the state and the log after each event.
#pragma once

#include "tools/vokorg/organiser.h"

#include <atomic>
#include <string>

namespace vok::org {

enum class LineFormat { SevenEven, EightNone };

struct Line {
    int fd = -1;      // the pty master or the device
    int slaveFd = -1; // held open so the pty and its settings outlive the PC's opens
    bool isPty = false;
    std::string path; // the slave's path, or the device's
    int ownBitRate = 115200;
};

// True when the bit rate has a termios speed (110 to 230400 bit/s).
bool isKnownBitRate(int bitRate);

// Opens a pty (device empty) or the device; the pty's slave is set raw at
// ownBitRate, a device raw at ownBitRate in the given format with bytes of
// bad parity dropped. False with a message on failure.
bool openLine(const std::string& device, int ownBitRate, LineFormat format, Line& line,
              std::string& error);

// Closes both descriptors.
void closeLine(Line& line);

// The bit rate the line runs at now: on a pty whatever the PC set last
// (both sides share it); on a device the organiser's own. 0 when unreadable.
int lineBitRate(const Line& line);

struct ServeOptions {
    std::string stateDir;
    bool throttle = false;     // bytes in and out at bit rate / 10 per second
    bool exitAfterEot = false; // return once an EOT has been answered
    bool syncState = false;    // save before every answer, inside card batches too
};

// How long the line must be quiet before the cards of an open batch are saved.
constexpr std::int64_t QuietSaveMs = 200;

// Runs until stop is set, with exitAfterEot after the first EOT, or when the
// organiser closed the line (a fault switch); the line is closed then.
// Returns 0, or 1 when the state or the log could not be written or the line failed.
int serve(Line& line, Organiser& organiser, const ServeOptions& options,
          const std::atomic<bool>& stop);

} // namespace vok::org
