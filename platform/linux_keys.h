// Terminal input as the PC keyboard and mouse driver would have seen it.
// Bytes from the terminal (plain characters, UTF-8, control bytes, the xterm,
// rxvt and Linux console key sequences, xterm mouse reports) become BIOS key
// words (scan code x 256 + character, US keyboard) with the shift flags of
// the key, mouse states, or a Ctrl-Break. The decoder is pure, so it is
// tested from byte tables; KeyboardBuffer adds the escape time-out and the
// BIOS keyboard queue.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace vok {

enum class DecodeResult { Complete, Partial, NotMine };

// One mouse report from the terminal; cells are 1-based.
struct MouseEvent {
    int column = 1;
    int row = 1;
    int button = 0;       // 0 left, 1 middle, 2 right, -1 unknown (a legacy release)
    bool pressed = false; // false: released
    bool motion = false;
    bool wheel = false;
};

enum class InputKind { Key, Mouse, Break };

struct TerminalEvent {
    InputKind kind = InputKind::Key;
    std::uint16_t keyWord = 0;
    std::uint8_t shiftFlags = 0;
    MouseEvent mouse;
};

// Decodes the event at the front of bytes. Complete: an event made of the
// first `consumed` bytes. NotMine: the first `consumed` bytes are no key
// known here and are dropped. Partial: a sequence has begun and more bytes
// are needed; with `settled` (no byte came within the escape time) nothing
// is partial: a lone ESC is Esc, a cut sequence is not mine.
DecodeResult decodeTerminalInput(std::string_view bytes, bool settled, TerminalEvent& event,
                                 std::size_t& consumed);

// The mouse driver's state after a report: pixels (column - 1) x 8 and
// (row - 1) x 8 inside 80 x 25, button bits 1 left, 2 right, 4 middle.
void applyMouseEvent(MouseReport& state, const MouseEvent& event);

// The BIOS keyboard buffer behind the terminal: bytes go in as they are
// read, key words, mouse states and breaks come out.
class KeyboardBuffer {
  public:
    // Short enough that Esc acts at once on a local terminal, long enough
    // for the bytes of one key sequence; ESCDELAY sets it for slow links.
    static constexpr int DefaultEscapeDelayMs = 25;
    static constexpr std::size_t MaxQueuedKeys = 4096;
    static constexpr std::size_t MaxQueuedMouseChanges = 64;

    explicit KeyboardBuffer(int escapeDelayMs = DefaultEscapeDelayMs)
        : escapeDelayMs_(escapeDelayMs) {}

    // Adds bytes read at nowMs and decodes every complete event.
    void feed(std::string_view bytes, std::int64_t nowMs);
    // Resolves a sequence that has waited the escape time.
    void settle(std::int64_t nowMs);
    // Milliseconds until settle has work; -1 when nothing is pending.
    int msUntilSettle(std::int64_t nowMs) const;
    // Where the screen's top left cell is on the terminal (0-based, the row
    // -1 while the top row is left out): mouse reports decoded from now on
    // are taken relative to it, and a press beside the screen is no click.
    void setScreenOrigin(int column, int row) {
        originColumn_ = column;
        originRow_ = row;
    }

    bool keyWaiting() const { return !keys_.empty(); }
    // The next key word; 0 when none waits.
    std::uint16_t takeKey();
    // Shift flags of the last key taken (or of the last break).
    std::uint8_t shiftFlags() const { return shift_; }
    // The oldest unseen button change, else the current state; so a click
    // whose press and release arrive together is still seen pressed once.
    // The wheel's notches since the last call come with it.
    MouseReport mouse();
    // True once per Ctrl-Break; its shift flags become shiftFlags().
    bool takeBreak();
    // Sequences dropped as unknown and keys lost to a full queue.
    std::size_t droppedCount() const { return dropped_; }

  private:
    struct QueuedKey {
        std::uint16_t word;
        std::uint8_t flags;
    };
    void decodePending(bool settled);

    int escapeDelayMs_;
    std::string pending_;
    std::int64_t lastByteMs_ = 0;
    std::deque<QueuedKey> keys_;
    std::deque<MouseReport> mouseChanges_;
    MouseReport mouseNow_;
    int wheelSteps_ = 0;
    std::uint8_t shift_ = 0;
    bool break_ = false;
    std::uint8_t breakFlags_ = 0;
    std::size_t dropped_ = 0;
    int originColumn_ = 0, originRow_ = 0;
};

} // namespace vok
