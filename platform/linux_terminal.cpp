// The text screen on an ncursesw terminal.
#include "platform/linux_terminal.h"

#include "platform/linux_codepage.h"

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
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

// Long enough for a terminal across a slow remote link to answer; only a
// terminal that answers nothing at all costs this once at start.
constexpr int ProbeTimeoutMs = 500;

LinuxTerminal* activeTerminal = nullptr;

// What a fatal signal writes to give the terminal back, kept ready because
// a signal handler may not build it.
struct SignalRestore {
    char bytes[256] = {};
    std::size_t length = 0;
    termios shellModes{};
    bool haveShellModes = false;
    volatile std::sig_atomic_t armed = 0;
};
SignalRestore signalRestore;

std::int64_t monotonicMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A terminfo string capability, empty where the terminal has none.
std::string capability(const char* name) {
    char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1))
        return {};
    return value;
}

// The console and dumb terminals know none of the start-up questions.
bool answersQuestions() {
    const char* term = std::getenv("TERM");
    return term != nullptr && std::strcmp(term, "linux") != 0 && std::strcmp(term, "dumb") != 0;
}

// One colour pair per foreground and background (curses numbers), light
// grey on black being pair 0: 8 x 8 pairs fit a terminal that has 64.
short pairNumber(int foreground, int background, int colours) {
    return static_cast<short>((background * colours + foreground) ^ COLOR_WHITE);
}

void endAtExit() {
    if (activeTerminal != nullptr)
        activeTerminal->shutdown();
}

// Only write(2): the fatal-signal restore writes through it too.
void writeAll(const char* text, std::size_t left) {
    while (left > 0) {
        ssize_t n = ::write(STDOUT_FILENO, text, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

void writeAll(const char* text) {
    writeAll(text, std::strlen(text));
}

void writeAll(const std::string& text) {
    writeAll(text.data(), text.size());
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
    signalRestore.haveShellModes = ::tcgetattr(STDIN_FILENO, &signalRestore.shellModes) == 0;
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
    // Keys typed before now went through the shell mode's line discipline,
    // which made an Enter a line feed (Ctrl+Enter here).
    while (readEarlyInput(0)) {
    }
    const tcflag_t shellInput = signalRestore.haveShellModes ? signalRestore.shellModes.c_iflag : 0;
    undoInputTranslation(earlyInput_, (shellInput & ICRNL) != 0, (shellInput & INLCR) != 0);
    wrefresh(stdscr);
    if (answersQuestions())
        askTerminal();
    writeModes(true);
    fullRedraw_ = true;
    return true;
}

// Asks for the kitty keyboard protocol and, in a window of 80 x 24, for one
// more row, and reads until the device attributes answer comes. Keys typed
// meanwhile (and before the start) are kept for the keyboard.
void LinuxTerminal::askTerminal() {
    adoptSize();
    int growRows = 0;
    if (LINES == ScreenRows - 1 && COLS >= ScreenColumns) {
        growRows = ScreenRows;
        askedFromRows_ = LINES;
        askedColumns_ = COLS;
    }
    writeAll(probeQueries(growRows, COLS));
    ProbeAnswer answer;
    std::int64_t deadline = monotonicMs() + ProbeTimeoutMs;
    while (!answer.complete) {
        std::int64_t leftMs = deadline - monotonicMs();
        if (leftMs <= 0 || !readEarlyInput(static_cast<int>(leftMs)))
            break;
        takeProbeAnswers(earlyInput_, answer);
    }
    keyboardMode_ = answer.kitty ? KeyboardMode::Kitty : KeyboardMode::ModifyOtherKeys;
    // A terminal that grows at once has done so before it answered.
    if (growRows != 0)
        adoptSize();
}

bool LinuxTerminal::readEarlyInput(int timeoutMs) {
    char buffer[512];
    for (;;) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        int ready = ::poll(&p, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || (p.revents & POLLIN) == 0)
            return false;
        ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        earlyInput_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
}

std::string LinuxTerminal::takeEarlyInput() {
    std::string out;
    out.swap(earlyInput_);
    return out;
}

// The bytes a fatal signal writes: everything writeModes(false) and endwin
// would, and the old window size when it grew on request.
void LinuxTerminal::keepSignalRestore() {
    std::string text = keyboardModeOff(keyboardMode_);
    if (mouseWanted_)
        text += kModesOff;
    text += kKeypadOff;
    text += capability("sgr0") + capability("cnorm") + capability("rmcup");
    if (askedFromRows_ != 0 && LINES == ScreenRows && COLS == askedColumns_)
        text += windowSizeRequest(askedFromRows_, askedColumns_);
    signalRestore.armed = 0;
    signalRestore.length = std::min(text.size(), sizeof signalRestore.bytes);
    std::memcpy(signalRestore.bytes, text.data(), signalRestore.length);
    signalRestore.armed = drawing() ? 1 : 0;
}

void LinuxTerminal::restoreFromSignal() {
    if (!signalRestore.armed)
        return;
    signalRestore.armed = 0;
    int savedErrno = errno;
    writeAll(signalRestore.bytes, signalRestore.length);
    if (signalRestore.haveShellModes)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &signalRestore.shellModes);
    errno = savedErrno;
}

void LinuxTerminal::writeModes(bool on) {
    if (lost_)
        return;
    if (mouseWanted_)
        writeAll(on ? kModesOn : kModesOff);
    writeAll(on ? kKeypadOn : kKeypadOff);
    writeAll(on ? keyboardModeOn(keyboardMode_) : keyboardModeOff(keyboardMode_));
    keepSignalRestore();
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
    if (askedFromRows_ != 0)
        keepSignalRestore();
}

bool LinuxTerminal::fits() {
    if (!drawing())
        return true;
    if (resizePending_)
        adoptSize();
    return LINES >= ScreenRows - 1 && COLS >= ScreenColumns;
}

// Centres the screen in a larger window; at 24 rows its top row is left out.
void LinuxTerminal::placeScreen() {
    int column = (COLS - ScreenColumns) / 2;
    int row = LINES >= ScreenRows ? (LINES - ScreenRows) / 2 : LINES - ScreenRows;
    if (column == originColumn_ && row == originRow_)
        return;
    originColumn_ = column;
    originRow_ = row;
    fullRedraw_ = true;
    werase(stdscr);
}

void LinuxTerminal::render(const TextScreen& cells, int cursorColumn, int cursorRow,
                           CursorShape shape, bool monochrome) {
    if (!start() || lost_)
        return;
    if (suspended_)
        resume();
    if (!fits()) {
        if (!tooSmall_ || noticeColumns_ != COLS || noticeRows_ != LINES) {
            std::string notice = "Terminal " + std::to_string(COLS) + "x" + std::to_string(LINES) +
                                 " is too small: enlarge the window to 80x24";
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
    placeScreen();
    bool full = fullRedraw_ || monochrome != lastMonochrome_;
    bool changed = full;
    cchar_t row[ScreenColumns];
    for (int y = 0; y < ScreenRows; ++y) {
        if (y + originRow_ < 0)
            continue;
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
        mvwadd_wchnstr(stdscr, y + originRow_, originColumn_, row, ScreenColumns);
    }
    if (changed || cursorColumn != lastColumn_ || cursorRow != lastRow_ || shape != lastShape_) {
        int x = cursorColumn < 0                ? 0
                : cursorColumn >= ScreenColumns ? ScreenColumns - 1
                                                : cursorColumn;
        int y = cursorRow < 0 ? 0 : cursorRow >= ScreenRows ? ScreenRows - 1 : cursorRow;
        // A cursor on the row left out is not shown.
        bool hidden = shape == CursorShape::Hidden || y + originRow_ < 0;
        wmove(stdscr, y + originRow_ < 0 ? 0 : y + originRow_, x + originColumn_);
        curs_set(hidden ? 0 : shape == CursorShape::Block ? 2 : 1);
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
    signalRestore.armed = 0;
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
    signalRestore.armed = 0;
    winsize ws{};
    if (!lost_ && askedFromRows_ != 0 && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 &&
        ws.ws_row == ScreenRows && ws.ws_col == askedColumns_)
        writeAll(windowSizeRequest(askedFromRows_, askedColumns_));
    started_ = false;
    suspended_ = false;
    if (activeTerminal == this)
        activeTerminal = nullptr;
}

} // namespace vok
