// The text screen: one colour scheme, one frame and title style, the status
// line, the mark-up of message texts, console-style windows with a cursor,
// the table of click zones that turns screen areas into key codes, and two
// save slots for pop-ups. All drawing goes into the platform's video memory;
// nothing is shown until the program waits for input.
//
// Positions are 1-based and relative to the current window unless a name
// says "screen"; click zones use 0-based screen cells.
#pragma once

#include "core/message_numbers.h"
#include "platform/platform.h"

#include <cstdint>
#include <initializer_list>
#include <string>

namespace vok {

// Attributes of the colour scheme and their monochrome substitutes.
constexpr std::uint8_t AttrNormal = 0x1F;        // bright white on blue
constexpr std::uint8_t AttrHighlight = 0x1B;     // bright cyan on blue
constexpr std::uint8_t AttrFirstNumbered = 0x1C; // bright red on blue
constexpr std::uint8_t AttrDim = 0x17;           // light grey on blue
constexpr std::uint8_t AttrTitle = 0x1E;         // yellow on blue
constexpr std::uint8_t AttrNegativeTitle = 0xF1; // blinking blue on grey
constexpr std::uint8_t AttrPointer = 0x4E;       // yellow on red
constexpr std::uint8_t AttrMonoNormal = 0x07;
constexpr std::uint8_t AttrMonoBright = 0x0F;
constexpr std::uint8_t AttrMonoReverse = 0x70;

// Box-drawing characters of code page 437.
constexpr std::uint8_t BoxTopLeft = 201, BoxTopRight = 187;
constexpr std::uint8_t BoxBottomLeft = 200, BoxBottomRight = 188;
constexpr std::uint8_t BoxDoubleHorizontal = 205, BoxDoubleVertical = 186;
constexpr std::uint8_t BoxSeparatorLeft = 199, BoxSeparatorRight = 182;
constexpr std::uint8_t BoxSingleHorizontal = 196;
constexpr std::uint8_t GlyphRightArrow = 26;
constexpr std::uint8_t MarkupSkipByte = 254;

// Window rectangles in 1-based screen coordinates.
struct Window {
    int left = 1, top = 1, right = 80, bottom = 25;
};
constexpr Window WindowFull{1, 1, 80, 25};
constexpr Window WindowFrameInterior{2, 1, 80, 25};
constexpr Window WindowTitleArea{1, 1, 79, 25};
constexpr Window WindowStatus{2, 4, 79, 24};
constexpr Window WindowContent{2, 5, 79, 24};

// A screen rectangle (0-based cells, inclusive) and the key a left click
// inside it produces.
struct ClickZone {
    std::int16_t x1, y1, x2, y2;
    std::uint16_t key;
};
constexpr int ClickZoneCapacity = 128;

struct ScreenSlot {
    TextScreen cells{};
    Window window;
    int cursorX = 1, cursorY = 1;
    // currentAttribute x 256 + cursorShape + 0x80; 0 while the slot is free.
    std::uint16_t state = 0;
};

struct ScreenState {
    Window window = WindowFull;
    int cursorX = 1, cursorY = 1;
    std::uint8_t currentAttribute = AttrNormal;
    std::uint8_t outputAttribute = AttrNormal;
    bool keepBackground = false;
    bool stripBackground = false;
    int cursorShape = 1;
    bool outputSuppressed = false;
    ClickZone zones[ClickZoneCapacity]{};
    int zoneCount = 0;
    ScreenSlot slots[2];
    int nextFunctionKey = 2;
    int nextMenuRow = 1;
    int titleRow = 0;
    std::string pathBuffer;
    std::string titleBuffer;
};

ScreenState& screen();

// Sets the output attribute under the background modes; returns it.
std::uint8_t setAttribute(int attribute);
inline std::uint8_t currentAttribute() {
    return screen().currentAttribute;
}
// 0 hides the cursor, 2 a block, anything else the underline; returns it.
int setCursorShape(int code);
// Sets the shape last set again (drawing operations restore it).
void restoreCursorShape();

// Current window (screen coordinates); the cursor goes to its top left.
void setWindow(int left, int top, int right, int bottom);
inline void setWindow(const Window& w) {
    setWindow(w.left, w.top, w.right, w.bottom);
}
// Cursor inside the current window (1-based); outside positions are ignored.
void gotoXY(int x, int y);
int whereX();
int whereY();
// The cursor's screen cell (0-based).
int cursorScreenColumn();
int cursorScreenRow();

// Keeps the caller's window and cursor across a drawing in another window:
// both are put back when it goes out of scope.
struct WindowKeeper {
    Window window = screen().window;
    int x = whereX(), y = whereY();
    WindowKeeper() = default;
    WindowKeeper(const WindowKeeper&) = delete;
    WindowKeeper& operator=(const WindowKeeper&) = delete;
    ~WindowKeeper() {
        setWindow(window);
        gotoXY(x, y);
    }
};

// Writes one cell at the cursor without moving it.
void writeCell(std::uint8_t ch, std::uint8_t attribute);
// Console output in the current attribute: wraps and scrolls inside the
// window; understands CR, LF, backspace and BEL (the bell).
void writeText(const std::string& text);
void writeChar(std::uint8_t ch);
// Clears from the cursor to the end of its window row.
void clearToEndOfLine();
// Clears the window and restores the cursor shape; the cursor goes home.
void clearWindow();

// Marked-up text at the cursor: '^'+c colours, [ ] | (and the country's
// fourth delimiter) highlight, '~' is an arrow, byte FEh is skipped; the
// rest of a text beyond column 78 is dropped.
void writeMarkup(const std::string& text);
void writeMarkupAt(int x, int y, const std::string& text);
// Drops the leading directories of a long bracketed path, keeping two.
std::string shortenBracketedPath(const std::string& text);

// A centred title on window row |row| (negative: blinking); the starting
// column is returned.
int showTitle(const std::string& text, int row);
// showTitle plus one click zone per bracketed item of text, keys in order.
int showTitleWithZones(const std::string& text, int row, int dx, int dy,
                       std::initializer_list<std::uint16_t> keys);
// The text in the title colour, centred; remembers the row.
int showScreenTitle(const std::string& text, int row);

// A double-line frame over the full-width band of rows y1..y2.
void drawFrame(int x1, int y1, int x2, int y2, int foreground, int background, bool separator);
void drawStandardScreen(int top, int bottom);
// The start of every screen: frame, banner, titles, exit item, help
// indicator, empty zone table (topic -1: no help indicator).
void openScreen(int helpTopic);
// The help indicator at the right of title row 2.
void drawHelpIndicator();
void drawBottomBorder(int row);

// Click zones; recorded only while a mouse driver is present. Zones beyond
// the capacity are dropped.
void addClickZone(int x1, int y1, int x2, int y2, std::uint16_t key);
void clearZones();
inline int zoneCount() {
    return screen().zoneCount;
}
void setZoneCount(int count);
// Key of the first zone holding the screen cell, 0 when none does.
std::uint16_t zoneKeyAt(int column, int row);

// The status line: file part, record counts, data directory.
void showFileLine();
void showRecordCounts();
void showDirectoryLine(int x, int y);

void saveScreen(int slot);
void restoreScreen(int slot);
inline bool slotInUse(int slot) {
    return screen().slots[slot].state != 0;
}

} // namespace vok
