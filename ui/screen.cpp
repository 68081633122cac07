// The text screen in video memory: windows with a console cursor, the
// mark-up writer, titles, frames, the standard screen, the status line, the
// click zones and the save slots.
#include "ui/screen.h"

#include "core/message_catalog.h"
#include "core/process.h"
#include "store/record_access.h"
#include "store/record_store.h"
#include "ui/keyboard.h"
#include "ui/text_format.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace vok {

namespace {

constexpr int MarkupLastColumn = 78;
// The bracketed part, brackets included, is at least this long.
constexpr int ShortenLength = 23;
constexpr std::uint8_t DelimiterUk = 39;     // apostrophe
constexpr std::uint8_t DelimiterOther = 174; // guillemet
constexpr std::uint8_t DelimiterFifthLanguage = 253;
constexpr int FifthLanguage = 4;
constexpr const char* BannerText = "!\xCD[ ** Q  U  I  B  R  O  N ** ]\xCD";

int windowWidth() {
    return screen().window.right - screen().window.left + 1;
}
int windowHeight() {
    return screen().window.bottom - screen().window.top + 1;
}

Cell& cellIn(TextScreen& video, int column0, int row0) {
    return video[static_cast<std::size_t>(row0 * ScreenColumns + column0)];
}

Cell& cellAt(int column0, int row0) {
    return cellIn(platform().videoMemory(), column0, row0);
}

void syncCursor() {
    ScreenState& s = screen();
    int x = std::min(s.cursorX, windowWidth());
    platform().setCursorPosition(s.window.left - 1 + x - 1, s.window.top - 1 + s.cursorY - 1);
}

void putCell(std::uint8_t ch) {
    ScreenState& s = screen();
    cellAt(s.window.left - 1 + s.cursorX - 1, s.window.top - 1 + s.cursorY - 1) =
        makeCell(ch, s.outputAttribute);
}

void scrollWindowUp() {
    ScreenState& s = screen();
    // The screen is asked for once, not once a cell.
    TextScreen& video = platform().videoMemory();
    for (int row = s.window.top - 1; row < s.window.bottom - 1; ++row)
        for (int col = s.window.left - 1; col < s.window.right; ++col)
            cellIn(video, col, row) = cellIn(video, col, row + 1);
    for (int col = s.window.left - 1; col < s.window.right; ++col)
        cellIn(video, col, s.window.bottom - 1) = makeCell(' ', s.outputAttribute);
}

void lineFeed() {
    ScreenState& s = screen();
    if (s.cursorY < windowHeight())
        ++s.cursorY;
    else
        scrollWindowUp();
}

// One byte of console output; wrap says whether a byte beyond the right
// edge moves to the next line (console text) or is dropped (mark-up).
void outputByte(std::uint8_t ch, bool wrap) {
    ScreenState& s = screen();
    switch (ch) {
    case '\r':
        s.cursorX = 1;
        return;
    case '\n':
        lineFeed();
        return;
    case '\b':
        if (s.cursorX > 1)
            s.cursorX = std::min(s.cursorX, windowWidth() + 1) - 1;
        return;
    case CharBell:
        platform().beep();
        return;
    default:
        break;
    }
    if (s.cursorX > windowWidth()) {
        if (!wrap)
            return;
        s.cursorX = 1;
        lineFeed();
    }
    putCell(ch);
    ++s.cursorX;
}

std::uint8_t fourthDelimiter() {
    int country = process().countryCode;
    if (country == 0 || country == 44)
        return DelimiterUk;
    if (catalog().languageIndex == FifthLanguage)
        return DelimiterFifthLanguage;
    return DelimiterOther;
}

void writeMarkupFrom(const std::string& input, std::uint8_t baseAttribute) {
    ScreenState& s = screen();
    if (s.outputSuppressed)
        return;
    hidePointer();
    const std::uint8_t fourth = fourthDelimiter();
    std::string text = shortenBracketedPath(input);
    const bool mono = process().monoDisplay;

    std::size_t i = 0;
    bool numbered = false;
    const char* marker = message(MsgNumberedMarker);
    if (marker[0] && text.find(marker) != std::string::npos && text.size() > 1 &&
        std::isdigit(static_cast<unsigned char>(text[1]))) {
        numbered = true;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
    }
    setAttribute(baseAttribute);
    bool opensHighlight = true;
    for (; i < text.size(); ++i) {
        auto b = static_cast<std::uint8_t>(text[i]);
        if (b == MarkupSkipByte)
            continue;
        if (b == '^') {
            if (i + 1 >= text.size()) {
                // A trailing '^' still switches the colour (to foreground 0).
                setAttribute(0x10);
                if (mono)
                    s.outputAttribute = AttrMonoBright;
                break;
            }
            auto c = static_cast<std::uint8_t>(text[++i]);
            setAttribute((c & 0x0F) | 0x10);
            if (mono)
                s.outputAttribute = AttrMonoBright;
            opensHighlight = false;
            continue;
        }
        if (b >= ' ' && (s.cursorX > MarkupLastColumn || s.cursorX > windowWidth()))
            break;
        bool delimiter = b == '[' || b == ']' || b == '|' || b == fourth;
        if (delimiter && !opensHighlight)
            setAttribute(baseAttribute);
        if (b != '|')
            outputByte(b == '~' ? GlyphRightArrow : b, false);
        if (delimiter) {
            if (opensHighlight) {
                if (mono) {
                    s.outputAttribute = process().lcdDisplay ? AttrMonoReverse : AttrMonoBright;
                } else {
                    setAttribute(numbered ? AttrFirstNumbered : AttrHighlight);
                    numbered = false;
                }
            }
            opensHighlight = !opensHighlight;
        }
    }
    syncCursor();
}

int showTitleImpl(const std::string& input, int row, bool negativeRow) {
    int line = std::abs(row);
    setAttribute(AttrNormal);
    gotoXY(1, line);
    std::string text = shortenBracketedPath(input);
    if (!text.empty() && text[0] == '!')
        text.erase(0, 1);
    else
        clearToEndOfLine();
    std::uint8_t base = AttrNormal;
    if (negativeRow) {
        setAttribute(AttrNegativeTitle);
        base = AttrNegativeTitle;
    }
    std::string shown;
    if (!text.empty() &&
        (text[0] == ' ' || static_cast<std::uint8_t>(text[0]) == BoxDoubleHorizontal))
        shown = text;
    else
        shown = "* * " + text + " * *";
    int n = static_cast<int>(shown.size());
    int start = 40 - n / 2 - n % 2;
    gotoXY(std::max(start, 1), line);
    writeMarkupFrom(shown, base);
    setAttribute(AttrNormal);
    restoreCursorShape();
    return start;
}

bool mouseRecordsZones() {
    return keyboard().mouseState != MouseNone;
}

} // namespace

ScreenState& screen() {
    static ScreenState state;
    return state;
}

std::uint8_t setAttribute(int attribute) {
    ScreenState& s = screen();
    auto a = static_cast<std::uint8_t>(attribute);
    if (s.keepBackground)
        a = static_cast<std::uint8_t>((a & 0x0F) | (s.currentAttribute & 0xF0));
    if (s.stripBackground)
        a = static_cast<std::uint8_t>(a & 0x0F);
    s.outputAttribute = process().monoDisplay ? AttrMonoNormal : a;
    s.currentAttribute = a;
    return a;
}

int setCursorShape(int code) {
    screen().cursorShape = code;
    restoreCursorShape();
    return code;
}

void restoreCursorShape() {
    int code = screen().cursorShape;
    platform().setCursorShape(code == 0   ? CursorShape::Hidden
                              : code == 2 ? CursorShape::Block
                                          : CursorShape::Normal);
}

void setWindow(int left, int top, int right, int bottom) {
    left = std::clamp(left, 1, ScreenColumns);
    right = std::clamp(right, left, ScreenColumns);
    top = std::clamp(top, 1, ScreenRows);
    bottom = std::clamp(bottom, top, ScreenRows);
    ScreenState& s = screen();
    s.window = {left, top, right, bottom};
    s.cursorX = 1;
    s.cursorY = 1;
    syncCursor();
}

void gotoXY(int x, int y) {
    if (x < 1 || y < 1 || x > windowWidth() || y > windowHeight())
        return;
    screen().cursorX = x;
    screen().cursorY = y;
    syncCursor();
}

int whereX() {
    return screen().cursorX;
}
int whereY() {
    return screen().cursorY;
}
int cursorScreenColumn() {
    return screen().window.left - 1 + screen().cursorX - 1;
}
int cursorScreenRow() {
    return screen().window.top - 1 + screen().cursorY - 1;
}

void writeCell(std::uint8_t ch, std::uint8_t attribute) {
    hidePointer();
    ScreenState& s = screen();
    if (s.cursorX > windowWidth())
        return;
    cellAt(s.window.left - 1 + s.cursorX - 1, s.window.top - 1 + s.cursorY - 1) =
        makeCell(ch, attribute);
}

void writeText(const std::string& text) {
    hidePointer();
    for (char c : text)
        outputByte(static_cast<std::uint8_t>(c), true);
    syncCursor();
}

void writeChar(std::uint8_t ch) {
    hidePointer();
    outputByte(ch, true);
    syncCursor();
}

void clearToEndOfLine() {
    ScreenState& s = screen();
    if (s.outputSuppressed)
        return;
    hidePointer();
    int row0 = s.window.top - 1 + s.cursorY - 1;
    for (int x = s.cursorX; x <= windowWidth(); ++x)
        cellAt(s.window.left - 1 + x - 1, row0) = makeCell(' ', s.outputAttribute);
}

void clearWindow() {
    ScreenState& s = screen();
    if (s.outputSuppressed)
        return;
    hidePointer();
    TextScreen& video = platform().videoMemory();
    for (int row = s.window.top - 1; row < s.window.bottom; ++row)
        for (int col = s.window.left - 1; col < s.window.right; ++col)
            cellIn(video, col, row) = makeCell(' ', s.outputAttribute);
    s.cursorX = 1;
    s.cursorY = 1;
    syncCursor();
    restoreCursorShape();
}

void writeMarkup(const std::string& text) {
    writeMarkupFrom(text, AttrNormal);
}

void writeMarkupAt(int x, int y, const std::string& text) {
    gotoXY(x, y);
    writeMarkup(text);
}

std::string shortenBracketedPath(const std::string& text) {
    std::size_t open = text.find('[');
    std::size_t close = text.find(']');
    if (open == std::string::npos || close == std::string::npos || close < open ||
        close - open + 1 < ShortenLength)
        return text;
    // Only the bracketed part is searched, so backslashes behind it cannot
    // cut the text.
    std::size_t last = text.rfind('\\', close);
    if (last == std::string::npos || last <= open)
        return text;
    std::size_t keepFrom = last + 1;
    for (std::size_t p = last; p-- > open + 1;) {
        if (text[p] == '\\') {
            keepFrom = p + 1;
            break;
        }
    }
    std::string& copy = screen().pathBuffer;
    copy = text.substr(0, open + 1) + text.substr(keepFrom);
    return copy;
}

int showTitle(const std::string& text, int row) {
    return showTitleImpl(text, row, row < 0);
}

int showTitleWithZones(const std::string& text, int row, int dx, int dy,
                       std::initializer_list<std::uint16_t> keys) {
    int x = showTitle(text, row);
    if (!mouseRecordsZones())
        return x;
    auto key = keys.begin();
    std::size_t from = 0;
    while (key != keys.end()) {
        std::size_t open = text.find('[', from);
        if (open == std::string::npos)
            break;
        std::size_t close = text.find(']', open + 1);
        if (close == std::string::npos)
            break;
        int y = std::abs(row) + dy;
        addClickZone(x + dx + static_cast<int>(open) + 1, y, x + dx + static_cast<int>(close) - 1,
                     y, *key);
        ++key;
        from = close + 1;
    }
    return x;
}

int showScreenTitle(const std::string& text, int row) {
    ScreenState& s = screen();
    s.titleBuffer = "^N" + text + "|";
    s.titleRow = row;
    return showTitle(s.titleBuffer, row);
}

void drawFrame(int x1, int y1, int x2, int y2, int foreground, int background, bool separator) {
    ScreenState& s = screen();
    std::uint8_t attr = setAttribute(foreground | (background << 4));
    if (process().monoDisplay)
        attr = AttrMonoNormal;
    platform().setCursorShape(CursorShape::Hidden);
    if (s.outputSuppressed)
        return;
    hidePointer();
    x1 = std::clamp(x1, 1, ScreenColumns);
    x2 = std::clamp(x2, x1, ScreenColumns);
    y1 = std::clamp(y1, 1, ScreenRows);
    y2 = std::clamp(y2, y1, ScreenRows);
    setWindow(1, y1, 80, y2);
    clearWindow();
    setWindow(WindowFull);
    auto put = [&](int col, int row, std::uint8_t ch) {
        cellAt(col - 1, row - 1) = makeCell(ch, attr);
    };
    auto band = [&](int row, std::uint8_t left, std::uint8_t fill, std::uint8_t right) {
        put(x1, row, left);
        for (int c = x1 + 1; c < x2; ++c)
            put(c, row, fill);
        put(x2, row, right);
    };
    band(y1, BoxTopLeft, BoxDoubleHorizontal, BoxTopRight);
    for (int i = 1; i < y2 - y1; ++i) {
        int row = y1 + i;
        if (separator && row == y1 + 2) {
            band(row, BoxSeparatorLeft, BoxSingleHorizontal, BoxSeparatorRight);
        } else {
            put(x1, row, BoxDoubleVertical);
            put(x2, row, BoxDoubleVertical);
        }
    }
    if (y2 > y1)
        band(y2, BoxBottomLeft, BoxDoubleHorizontal, BoxBottomRight);
    setWindow(WindowFrameInterior);
}

void drawStandardScreen(int top, int bottom) {
    drawFrame(1, top, 80, bottom, 15, 1, true);
    setWindow(2, top, 79, bottom);
    showTitle(BannerText, 1);
    showTitle(message(MsgProgramTitle), 2);
    setWindow(WindowContent);
    recordStore().splitPosition = SplitNone;
    clearZones();
    gotoXY(1, 1);
    setAttribute(AttrNormal);
}

void openScreen(int helpTopic) {
    ScreenState& s = screen();
    if (s.outputSuppressed)
        return;
    if (helpTopic >= 0)
        keyboard().helpTopic = helpTopic;
    drawStandardScreen(1, 25);
    setWindow(WindowTitleArea);
    s.stripBackground = true;
    setAttribute(AttrNormal);
    gotoXY(3, 2);
    std::string exitItem = message(helpTopic == 1 ? MsgExitItemFirstScreen : MsgExitItem);
    writeMarkup(exitItem);
    std::uint16_t key = 0;
    std::size_t open = exitItem.find('[');
    if (open != std::string::npos) {
        std::string after = exitItem.substr(open + 1, 3);
        if (after.size() == 3 && std::toupper(static_cast<unsigned char>(after[0])) == 'E' &&
            std::toupper(static_cast<unsigned char>(after[1])) == 'S' &&
            std::toupper(static_cast<unsigned char>(after[2])) == 'C')
            key = KeyEsc;
        else if (open + 1 < exitItem.size())
            key = static_cast<std::uint8_t>(exitItem[open + 1]);
    }
    addClickZone(2, 1, static_cast<int>(exitItem.size()) + 2, 1, key);
    s.stripBackground = false;
    if (helpTopic != -1)
        drawHelpIndicator();
    setAttribute(AttrNormal);
    setWindow(WindowContent);
    setCursorShape(1);
}

void drawHelpIndicator() {
    ScreenState& s = screen();
    std::string indicator = message(MsgHelpIndicator);
    int length = static_cast<int>(indicator.size());
    gotoXY(std::max(82 - length, 1), 2);
    int topic = keyboard().helpTopic;
    if (topic > 0 && keyReaderCalls().helpExists(topic)) {
        s.stripBackground = true;
        writeMarkup(indicator);
        addClickZone(81 - length, 1, 82, 1, KeyF1);
    } else {
        clearToEndOfLine();
    }
    s.stripBackground = false;
    setAttribute(AttrNormal);
}

void drawBottomBorder(int row) {
    WindowKeeper keep;
    setWindow(WindowFull);
    gotoXY(1, row);
    setAttribute(AttrNormal);
    std::string line(1, static_cast<char>(BoxBottomLeft));
    line.append(78, static_cast<char>(BoxDoubleHorizontal));
    writeText(line);
    writeCell(BoxBottomRight, process().monoDisplay ? AttrMonoNormal : AttrNormal);
}

void addClickZone(int x1, int y1, int x2, int y2, std::uint16_t key) {
    ScreenState& s = screen();
    if (!mouseRecordsZones() || s.zoneCount >= ClickZoneCapacity)
        return;
    s.zones[s.zoneCount++] = {static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1),
                              static_cast<std::int16_t>(x2), static_cast<std::int16_t>(y2), key};
}

void clearZones() {
    screen().zoneCount = 0;
}

void setZoneCount(int count) {
    screen().zoneCount = std::clamp(count, 0, screen().zoneCount);
}

std::uint16_t zoneKeyAt(int column, int row) {
    const ScreenState& s = screen();
    for (int i = 0; i < s.zoneCount; ++i) {
        const ClickZone& z = s.zones[i];
        if (column >= z.x1 && column <= z.x2 && row >= z.y1 && row <= z.y2)
            return z.key;
    }
    return 0;
}

void showFileLine() {
    WindowKeeper keep;
    setWindow(WindowStatus);
    gotoXY(2, 1);
    setAttribute(AttrNormal);
    clearToEndOfLine();
    const ProcessState& p = process();
    std::string text;
    if (!p.currentFileName.empty())
        text = formatText(message(MsgFileLine),
                          {p.currentFileDrive + p.currentFileDir + p.currentFileName});
    else
        text = message(recordStore().count > 0 ? MsgUnnamedRecords : MsgNoRecords);
    writeMarkupAt(2, 1, text);
    showRecordCounts();
}

void showRecordCounts() {
    WindowKeeper keep;
    setWindow(WindowStatus);
    countMarks();
    const RecordStore& store = recordStore();
    std::string text;
    if (store.markedCount > 0)
        text = formatText(message(MsgMarkedCounts), {store.markedCount, int(store.count)});
    else if (store.count == 1)
        text = formatText(message(MsgOneRecord), {int(store.count)});
    else if (store.count > 0)
        text = formatText(message(MsgRecordCount), {int(store.count)});
    else
        text = message(MsgNoRecordCount);
    gotoXY(42, 1);
    setAttribute(AttrNormal);
    clearToEndOfLine();
    int end = store.markedCount > 0 ? 80 : 78;
    gotoXY(std::max(end - static_cast<int>(text.size()), 1), 1);
    writeMarkup(text);
}

void showDirectoryLine(int x, int y) {
    std::string head = message(MsgDirectoryHeading);
    std::size_t percent = head.find('%');
    if (percent != std::string::npos)
        head.resize(percent);
    const ProcessState& p = process();
    std::string text = head + "[" + p.browseDrive + p.browseDir + "]";
    if (x != 0) {
        writeMarkupAt(x, y, text);
        return;
    }
    WindowKeeper keep;
    setWindow(WindowStatus);
    gotoXY(2, 1);
    setAttribute(AttrNormal);
    clearToEndOfLine();
    writeMarkup(text);
}

void saveScreen(int slot) {
    if (slot < 0 || slot > 1)
        return;
    hidePointer();
    ScreenState& s = screen();
    ScreenSlot& target = s.slots[slot];
    target.state =
        static_cast<std::uint16_t>(s.currentAttribute * 256 + (s.cursorShape & 0x0F) + 0x80);
    target.window = s.window;
    target.cursorX = s.cursorX;
    target.cursorY = s.cursorY;
    target.cells = platform().videoMemory();
}

void restoreScreen(int slot) {
    if (slot < 0 || slot > 1)
        return;
    ScreenState& s = screen();
    ScreenSlot& source = s.slots[slot];
    // A free slot holds nothing worth showing.
    if (source.state == 0)
        return;
    hidePointer();
    platform().videoMemory() = source.cells;
    s.window = source.window;
    s.cursorX = source.cursorX;
    s.cursorY = source.cursorY;
    syncCursor();
    setCursorShape(source.state & 0x0F);
    setAttribute(source.state >> 8);
    source.state = 0;
}

} // namespace vok
