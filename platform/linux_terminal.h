// The emulated text screen on a real terminal. The 80 x 25 cells are drawn
// with ncursesw when the program waits, comparing against the last frame so
// that an unchanged screen costs nothing: code page 437 bytes become their
// Unicode glyphs, attributes the 16 PC colours (or the monochrome display's
// normal, bright, underlined and reverse cells in video mode 7). A larger
// window shows the screen centred; a window of 80 x 24 is first asked for
// one more row, and where it does not grow, the screen's top row (a frame
// line) is left out. Curses is started on first use only, so failures
// before that still reach the plain console. Input is not read here; the
// terminal only switches the mouse reports, the application keypad and the
// keyboard mode on and off with the screen, and keeps what the user typed
// while start-up waited for the terminal's answers.
#pragma once

#include "platform/linux_terminal_modes.h"
#include "platform/platform.h"

#include <cstdint>
#include <string>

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

    // Starts curses on the controlling terminal once, asks the terminal
    // what it has and switches its modes on; false when standard input and
    // output are not a usable terminal.
    bool start();
    bool started() const { return started_; }
    // True while curses owns the terminal (started and not suspended).
    bool drawing() const { return started_ && !suspended_ && !lost_; }
    void setMouseReporting(bool on) { mouseWanted_ = on; }

    // Shows the cells, the cursor and its shape; a terminal smaller than
    // 80 x 24 shows a one-line notice instead until it is resized.
    void render(const TextScreen& cells, int cursorColumn, int cursorRow, CursorShape shape,
                bool monochrome);
    // Hands the terminal back in its shell state, and takes it again.
    void suspend();
    void resume();
    // The terminal changed its size (SIGWINCH) or may have lost what it
    // showed (continued after a stop): the next render adapts and redraws.
    void noteResize() { resizePending_ = true; }
    // False while the terminal is below 80 x 24 (a pending size change is
    // taken first); true when it is not drawing.
    bool fits();
    // Where the screen's top left cell is on the terminal, 0-based; the row
    // is -1 while the top row is left out.
    int originColumn() const { return originColumn_; }
    int originRow() const { return originRow_; }
    KeyboardMode keyboardMode() const { return keyboardMode_; }
    // What the user typed while start-up waited for the terminal's answers;
    // taken once.
    std::string takeEarlyInput();
    // The terminal is gone: nothing is written to it any more.
    void markLost() { lost_ = true; }
    void beep();
    // Ends curses for good (exit paths), giving the window its old size
    // back when it grew on request.
    void shutdown();
    // For a fatal signal: switches the terminal's modes off and gives it
    // back its shell state, with async-signal-safe calls only.
    static void restoreFromSignal();

  private:
    void writeModes(bool on);
    void askTerminal();
    // One read of what waits within timeoutMs into earlyInput_; false when
    // nothing came.
    bool readEarlyInput(int timeoutMs);
    void adoptSize();
    void placeScreen();
    void keepSignalRestore();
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
    int originColumn_ = 0, originRow_ = 0;
    KeyboardMode keyboardMode_ = KeyboardMode::Legacy;
    std::string earlyInput_;
    // The window size before it was asked to grow (0: not asked).
    int askedFromRows_ = 0, askedColumns_ = 0;
    wchar_t glyphs_[256] = {};
};

} // namespace vok
