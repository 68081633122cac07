// The text screen on an ncursesw terminal.
#include "platform/linux_terminal.h"

#include "platform/linux_codepage.h"

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <wchar.h>

namespace vok {

namespace {

// PC colour order (blue first) against curses' (red first).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

constexpr std::uint8_t AttrBlinkBit = 0x80;
constexpr std::uint8_t AttrBrightBit = 0x08;

// Mouse reports with button motion in the SGR form, and the application
// keypad so that the keypad's Enter is told from the main one.
constexpr char kModesOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr char kModesOff[] = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";
constexpr char kKeypadOn[] = "\x1b=";
constexpr char kKeypadOff[] = "\x1b>";

LinuxTerminal* activeTerminal = nullptr;

// One colour pair per foreground and background (curses numbers), light
// grey on black being pair 0: 8 x 8 pairs fit a terminal that has 64.
short pairNumber(int foreground, int background, int colours) {
    return static_cast<short>((background * colours + foreground) ^ COLOR_WHITE);
}

void endAtExit() {
    if (activeTerminal != nullptr)
        activeTerminal->shutdown();
}

void writeAll(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        ssize_t n = ::write(STDOUT_FILENO, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

} // namespace

CellStyle styleForAttribute(std::uint8_t attribute, bool monochrome, int terminalColours) {
    CellStyle s;
    s.blink = (attribute & AttrBlinkBit) != 0;
    if (monochrome) {
        int base = attribute & 0x77;
        s.hidden = base == 0x00;
        s.reverse = base == 0x70;
        s.underline = !s.reverse && (attribute & 0x07) == 0x01;
        s.bold = !s.reverse && (attribute & AttrBrightBit) != 0;
        return s;
    }
    int fg = attribute & 0x0F;
    int bg = (attribute >> 4) & 0x07;
    if (terminalColours == 0) {
        // No colours at all: brightness and light backgrounds still show.
        s.bold = (fg & AttrBrightBit) != 0;
        s.reverse = bg == 7 || (bg != 0 && fg == 0);
        return s;
    }
    s.background = kCursesColour[bg];
    if (terminalColours >= 16) {
        s.foreground = kCursesColour[fg & 7] + (fg & AttrBrightBit);
    } else {
        s.foreground = kCursesColour[fg & 7];
        s.bold = (fg & AttrBrightBit) != 0;
    }
    return s;
}

LinuxTerminal::~LinuxTerminal() {
    shutdown();
}

bool LinuxTerminal::start() {
    if (started_ || startFailed_)
        return started_;
    const char* term = std::getenv("TERM");
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO) || term == nullptr || *term == '\0') {
        startFailed_ = true;
        return false;
    }
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
    if (newterm(nullptr, stdout, stdin) == nullptr) {
        startFailed_ = true;
        return false;
    }
    started_ = true;
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    meta(stdscr, TRUE);
    if (has_colors() && start_color() == OK) {
        if (COLORS >= 16 && COLOR_PAIRS >= 16 * 8)
            colours_ = 16;
        else if (COLORS >= 8 && COLOR_PAIRS >= 8 * 8)
            colours_ = 8;
        // Pair 0 cannot be set, so it is made light grey on black, the
        // pair that the numbering below gives number 0.
        if (colours_ != 0)
            assume_default_colors(COLOR_WHITE, COLOR_BLACK);
        for (int bg = 0; colours_ != 0 && bg < 8; ++bg) {
            for (int fg = 0; fg < colours_; ++fg) {
                short pair = pairNumber(fg, bg, colours_);
                if (pair != 0)
                    init_pair(pair, static_cast<short>(fg), static_cast<short>(bg));
            }
        }
    }
    for (int b = 0; b < 256; ++b) {
        auto wc = static_cast<wchar_t>(cp437ToUnicode(static_cast<std::uint8_t>(b)));
        glyphs_[b] = ::wcwidth(wc) == 1 ? wc : L'?';
    }
    if (activeTerminal == nullptr)
        std::atexit(endAtExit);
    activeTerminal = this;
    wrefresh(stdscr);
    writeModes(true);
    fullRedraw_ = true;
    return true;
}

void LinuxTerminal::writeModes(bool on) {
    if (lost_)
        return;
    if (mouseWanted_)
        writeAll(on ? kModesOn : kModesOff);
    writeAll(on ? kKeypadOn : kKeypadOff);
}

short LinuxTerminal::pairFor(const CellStyle& style) const {
    if (colours_ == 0)
        return 0;
    int fg = style.foreground < colours_ ? style.foreground : style.foreground & 7;
    return pairNumber(fg, style.background, colours_);
}

void LinuxTerminal::adoptSize() {
    resizePending_ = false;
    winsize ws{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resizeterm(ws.ws_row, ws.ws_col);
    fullRedraw_ = true;
    clearok(curscr, TRUE);
}

void LinuxTerminal::render(const TextScreen& cells, int cursorColumn, int cursorRow,
                           CursorShape shape, bool monochrome) {
    if (!start() || lost_)
        return;
    if (suspended_)
        resume();
    if (resizePending_)
        adoptSize();
    if (LINES < ScreenRows || COLS < ScreenColumns) {
        if (!tooSmall_ || noticeColumns_ != COLS || noticeRows_ != LINES) {
            std::string notice = "Terminal " + std::to_string(COLS) + "x" + std::to_string(LINES) +
                                 " is too small: 80x25 needed";
            werase(stdscr);
            mvwaddnstr(stdscr, 0, 0, notice.c_str(), COLS);
            curs_set(0);
            wrefresh(stdscr);
            noticeColumns_ = COLS;
            noticeRows_ = LINES;
        }
        tooSmall_ = true;
        return;
    }
    if (tooSmall_) {
        tooSmall_ = false;
        fullRedraw_ = true;
        werase(stdscr);
    }
    bool full = fullRedraw_ || monochrome != lastMonochrome_;
    bool changed = full;
    cchar_t row[ScreenColumns];
    for (int y = 0; y < ScreenRows; ++y) {
        const Cell* line = &cells[static_cast<std::size_t>(y * ScreenColumns)];
        if (!full && std::memcmp(line, &last_[static_cast<std::size_t>(y * ScreenColumns)],
                                 sizeof(Cell) * ScreenColumns) == 0)
            continue;
        changed = true;
        for (int x = 0; x < ScreenColumns; ++x) {
            CellStyle style = styleForAttribute(cellAttr(line[x]), monochrome, colours_);
            attr_t attrs = A_NORMAL;
            if (style.bold)
                attrs |= A_BOLD;
            if (style.blink)
                attrs |= A_BLINK;
            if (style.underline)
                attrs |= A_UNDERLINE;
            if (style.reverse)
                attrs |= A_REVERSE;
            wchar_t text[2] = {style.hidden ? L' ' : glyphs_[cellChar(line[x])], L'\0'};
            setcchar(&row[x], text, attrs, pairFor(style), nullptr);
        }
        mvwadd_wchnstr(stdscr, y, 0, row, ScreenColumns);
    }
    if (changed || cursorColumn != lastColumn_ || cursorRow != lastRow_ || shape != lastShape_) {
        int x = cursorColumn < 0                ? 0
                : cursorColumn >= ScreenColumns ? ScreenColumns - 1
                                                : cursorColumn;
        int y = cursorRow < 0 ? 0 : cursorRow >= ScreenRows ? ScreenRows - 1 : cursorRow;
        wmove(stdscr, y, x);
        curs_set(shape == CursorShape::Hidden ? 0 : shape == CursorShape::Block ? 2 : 1);
        wrefresh(stdscr);
    }
    last_ = cells;
    lastMonochrome_ = monochrome;
    lastColumn_ = cursorColumn;
    lastRow_ = cursorRow;
    lastShape_ = shape;
    fullRedraw_ = false;
}

void LinuxTerminal::suspend() {
    if (!started_ || suspended_)
        return;
    writeModes(false);
    def_prog_mode();
    endwin();
    suspended_ = true;
}

void LinuxTerminal::resume() {
    if (!started_ || !suspended_ || lost_)
        return;
    reset_prog_mode();
    suspended_ = false;
    fullRedraw_ = true;
    clearok(curscr, TRUE);
    wrefresh(stdscr);
    writeModes(true);
}

void LinuxTerminal::beep() {
    if (lost_)
        return;
    if (drawing())
        ::beep();
    else
        writeAll("\a");
}

void LinuxTerminal::shutdown() {
    if (!started_)
        return;
    if (!suspended_) {
        writeModes(false);
        endwin();
    }
    started_ = false;
    suspended_ = false;
    if (activeTerminal == this)
        activeTerminal = nullptr;
}

} // namespace vok
