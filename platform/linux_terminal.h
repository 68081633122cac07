// The emulated text screen on a real terminal. The 80 x 25 cells are drawn
// with ncursesw when the program waits, comparing against the last frame so
// that an unchanged screen costs nothing: code page 437 bytes become their
// Unicode glyphs, attributes the 16 PC colours (or the monochrome display's
// normal, bright, underlined and reverse cells in video mode 7). Curses is
// started on first use only, so failures before that still reach the plain
// console. Input is not read here; the terminal only switches the mouse
// reports and the application keypad on and off with the screen.
#pragma once

#include "platform/platform.h"

#include <cstdint>

namespace vok {

// How one attribute byte looks on the terminal. Colours are curses colour
// numbers: 0..7, plus 8 for the bright ones where the terminal has 16.
struct CellStyle {
    int foreground = 7;
    int background = 0;
    bool bold = false;
    bool blink = false;
    bool underline = false;
    bool reverse = false;
    bool hidden = false;
};

// The style of an attribute on a terminal with that many colours (0: none);
// monochrome follows the monochrome adapter's attribute rules.
CellStyle styleForAttribute(std::uint8_t attribute, bool monochrome, int terminalColours);

class LinuxTerminal {
  public:
    LinuxTerminal() = default;
    ~LinuxTerminal();
    LinuxTerminal(const LinuxTerminal&) = delete;
    LinuxTerminal& operator=(const LinuxTerminal&) = delete;

    // Starts curses on the controlling terminal once; false when standard
    // input and output are not a usable terminal.
    bool start();
    bool started() const { return started_; }
    // True while curses owns the terminal (started and not suspended).
    bool drawing() const { return started_ && !suspended_ && !lost_; }
    void setMouseReporting(bool on) { mouseWanted_ = on; }

    // Shows the cells, the cursor and its shape; a terminal smaller than
    // 80 x 25 shows a one-line notice instead until it is resized.
    void render(const TextScreen& cells, int cursorColumn, int cursorRow, CursorShape shape,
                bool monochrome);
    // Hands the terminal back in its shell state, and takes it again.
    void suspend();
    void resume();
    // The terminal changed its size (SIGWINCH): the next render adapts.
    void noteResize() { resizePending_ = true; }
    // True while the last render found the terminal below 80 x 25.
    bool tooSmall() const { return tooSmall_; }
    // The terminal is gone: nothing is written to it any more.
    void markLost() { lost_ = true; }
    void beep();
    // Ends curses for good (exit paths).
    void shutdown();

  private:
    void writeModes(bool on);
    void adoptSize();
    short pairFor(const CellStyle& style) const;

    bool started_ = false;
    bool startFailed_ = false;
    bool suspended_ = false;
    bool lost_ = false;
    bool resizePending_ = false;
    bool tooSmall_ = false;
    bool fullRedraw_ = true;
    bool mouseWanted_ = false;
    int colours_ = 0; // 16, 8 or 0 (no colour pairs)
    TextScreen last_{};
    bool lastMonochrome_ = false;
    int lastColumn_ = -1, lastRow_ = -1;
    CursorShape lastShape_ = CursorShape::Normal;
    int noticeColumns_ = 0, noticeRows_ = 0;
    wchar_t glyphs_[256] = {};
};

} // namespace vok
