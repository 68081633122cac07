// Two-letter questions, waits for a read message, and the tidy-up between
// the steps of an operation.
#include "ui/message_box.h"

#include "core/message_catalog.h"
#include "core/process.h"
#include "core/timer.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

#include <algorithm>
#include <cstring>

namespace vok {

namespace {

constexpr int KeyBarRow = 19;
constexpr int HintCells = 10;
constexpr int FlashTicks = 2;

bool unattended() {
    return process().unattended;
}

void setTrace(bool on) {
    keyReaderCalls().setLinkTrace(on);
}

void bell() {
    writeChar(CharBell);
}

} // namespace

int askYesNo(const std::string& letters) {
    if (unattended())
        return 0;
    ScreenState& s = screen();
    int savedShape = s.cursorShape;
    int savedZones = zoneCount();
    setCursorShape(1);
    setBreakChecking(true);
    std::uint8_t first = letters.size() > 0 ? upcaseChar(letters[0] & 0x7F) : 0;
    std::uint8_t second = letters.size() > 1 ? upcaseChar(letters[1] & 0x7F) : 0;
    keyboard().rightButtonKey = second;
    setKeyboardRate(RateQuestion);
    addYesNoZones();

    int result = -1;
    for (;;) {
        KeyCode k = waitKey();
        std::uint8_t ch = upcaseChar(k & 0x7F);
        if (ch == CharEsc) {
            result = -1;
            break;
        }
        if (ch == '0') {
            setTrace(false);
            result = 1;
            break;
        }
        if (ch == '9') {
            setTrace(true);
            result = 1;
            break;
        }
        if (ch != 0 && ch == first) {
            result = 1;
            break;
        }
        if (ch != 0 && ch == second) {
            result = 0;
            break;
        }
        bell();
    }
    if (result >= 0)
        flashAnswer(static_cast<char>(result ? first : second), FlashTicks);
    setCursorShape(savedShape);
    setBreakChecking(true);
    setKeyboardRate(RateAfterQuestion);
    setZoneCount(savedZones);
    return result;
}

void addYesNoZones() {
    int row = cursorScreenRow();
    int column = cursorScreenColumn();
    int from = std::max(column - HintCells, 0);
    const TextScreen& cells = platform().videoMemory();
    int letter = from;
    for (int c = from; c < column && c < ScreenColumns; ++c) {
        if (cellChar(cells[static_cast<std::size_t>(row * ScreenColumns + c)]) == '(') {
            letter = c + 1;
            break;
        }
    }
    const ScreenState& s = screen();
    gotoXY(letter + 5 - (s.window.left - 1) + 1, row - (s.window.top - 1) + 1);
    for (int cell : {letter, letter + 2}) {
        if (cell >= ScreenColumns)
            continue;
        std::uint8_t ch = cellChar(cells[static_cast<std::size_t>(row * ScreenColumns + cell)]);
        addClickZone(cell, row, cell, row, ch);
    }
}

int flashAnswer(char letter, int ticks) {
    std::uint8_t shown = static_cast<std::uint8_t>(letter);
    writeChar(shown);
    writeChar('\b');
    TimerState& t = timer();
    t.operationTicks = static_cast<std::uint16_t>(ticks);
    while (t.operationTicks != 0) {
        int k = pollKey(0);
        if (k == 0) {
            idlePoint();
            continue;
        }
        if (upcaseChar(k & 0xFF) == upcaseChar(shown))
            t.operationTicks = static_cast<std::uint16_t>(ticks);
        else if ((k & 0xFF) != 0)
            break;
    }
    writeChar(' ');
    writeChar('\b');
    return letter != 'N' ? 1 : 0;
}

int waitForKey(int mode) {
    if (unattended())
        return 0;
    KeyboardState& kb = keyboard();
    if (!kb.inHelp) {
        refreshScreen(0);
        kb.rightButtonKey = KeySpace;
    }
    int savedShape = screen().cursorShape;
    setCursorShape(0);
    setAttribute(AttrNormal);
    bool navigation = false;
    int ticks = 0;
    if (mode >= 0) {
        showTitleWithZones(message(MsgKeyBar), KeyBarRow, 0, 3, {KeySpace});
        ticks = mode;
    } else {
        navigation = true;
        ticks = -(mode + 1);
    }

    int result = -1;
    if (ticks > 0) {
        TimerState& t = timer();
        t.receiveTicks = static_cast<std::uint16_t>(std::min(ticks, 0xFFFF));
        bool done = false;
        while (!done && t.receiveTicks != 0) {
            int k = pollKey(0);
            if (k == 0) {
                idlePoint();
                continue;
            }
            int ch = k & 0x7F;
            done = true;
            if (ch == CharEsc) {
                result = CharEsc;
            } else if (ch == ' ') {
                result = 0;
            } else if (ch == '0') {
                setTrace(false);
                result = 0;
            } else if (ch == '9') {
                setTrace(true);
                result = 0;
            } else if (navigation && k == KeyPgDn) {
                result = 0;
            } else {
                done = false;
                if ((k & 0xFF) != 0)
                    bell();
            }
        }
    } else {
        for (bool done = false; !done;) {
            KeyCode k = waitKey();
            int ch = k & 0x7F;
            done = true;
            if (ch == CharEsc) {
                result = CharEsc;
            } else if (ch == ' ' || ch == '0' || ch == '9') {
                if (ch != ' ')
                    setTrace(ch == '9');
                result = 0;
            } else if (navigation && k == KeyPgDn) {
                result = WaitPgDn;
            } else if (navigation && k == KeyPgUp) {
                result = WaitPgUp;
            } else if (navigation && k == KeyHome) {
                result = WaitHome;
            } else if (navigation && k == KeyEnd) {
                result = WaitEnd;
            } else if (navigation && k == KeyDel) {
                result = WaitDel;
            } else if (navigation && k == KeyAltF10) {
                result = WaitAltF10;
            } else {
                done = false;
                bell();
            }
        }
    }
    setCursorShape(savedShape);
    return result;
}

void refreshScreen(int type) {
    if (type == 3)
        keyboard().helpTopic = 0;
    ScreenState& s = screen();
    int x = s.cursorX, y = s.cursorY;
    setWindow(WindowTitleArea);
    drawHelpIndicator();
    setWindow(WindowContent);
    gotoXY(x, y);
    if (type >= 3 || type <= 0)
        return;
    clearWindow();
    setCursorShape(0);
    if (type == 2)
        showFileLine();
}

int indexOfChar(const char* text, int ch) {
    if (!text)
        return -1;
    auto wanted = static_cast<unsigned char>(ch);
    for (int i = 0;; ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b == wanted)
            return i;
        if (b == 0)
            return -1;
    }
}

} // namespace vok
