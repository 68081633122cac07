// Drawing cards as list lines and reporting malformed cards.
#include "store/list_line.h"

#include "core/exit.h"
#include "core/process.h"
#include "store/record_access.h"
#include "store/record_store.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/text_format.h"

namespace vok {

namespace {

// Draws a card as one row of the list and reports a field too long for its buffer. The row is
// formatted from the store's shared field buffers, which splitCard fills first. When that split
// meets an overlong field, the store calls the report through the handler set at start-up, so
// installListLineHandlers must run before the first draw for the report to appear.
constexpr std::uint8_t StateCharDeletion = 127;
constexpr std::uint8_t AttrSelectedLine = 0x0E;
constexpr int ReportRow = 18;
constexpr const char* ReportTitle = "Record Format Error";

// Copies the full width, padding included, so the columns of the list line up.
std::string fieldText(int field) {
    return std::string(fieldBuffer(field), static_cast<std::size_t>(fieldWidth(field)));
}

long as32(long v) {
    // The template's place of -1 becomes FFFFFFFF, so %08lX prints eight digits even where long
    // has 64 bits.
    return static_cast<long>(static_cast<std::uint32_t>(v));
}

} // namespace

void drawListLine(int position, int row) {
    hidePointer();
    ScreenState& s = screen();
    const int state = cardState(recordAt(position));
    std::uint8_t stateChar = ' ';
    if (state == StateDeletion)
        stateChar = StateCharDeletion;
    else if (state == StateSelected)
        stateChar = '*';
    else if (state == StateP)
        stateChar = 'P';

    // The whole line takes the caller's attribute; only the state character
    // tells the states apart, so the selection stays the one coloured line.
    gotoXY(1, row + 3);
    // Only the output attribute is replaced; currentAttribute stays intact and is set again after
    // the row.
    if (process().monoDisplay && s.currentAttribute == AttrSelectedLine)
        s.outputAttribute = AttrMonoReverse;
    writeChar(stateChar);
    splitCard(position);
    writeText(formatText("%4d. %s  %s %s \r",
                         {position + 1, fieldText(Line1), fieldText(Number1), fieldText(Label1)}));
    if (process().monoDisplay)
        setAttribute(s.currentAttribute);
}

void reportRecordFormatError(int field, int length, long textPos, long cardPlace, long bufferPlace,
                             int width) {
    ScreenState& s = screen();
    hidePointer();
    // Cells, window, cursor and attribute are all saved before the report changes them, because
    // drawing may resume in the middle of a row.
    const TextScreen cells = platform().videoMemory();
    const Window window = s.window;
    const int x = s.cursorX, y = s.cursorY;
    const std::uint8_t attribute = s.currentAttribute;

    setWindow(WindowFull);
    setAttribute(AttrNormal);
    writeText(
        formatText("i=%d, j=%d, p=%08lX, rec_p=%08lX, p_rec=%08lX (%d)",
                   {field, length, as32(textPos), as32(cardPlace), as32(bufferPlace), width}));
    showTitle(ReportTitle, ReportRow);
    KeyCode key = waitKey();
    if (key == KeyEsc)
        exitProgram(ExitError);

    // The report sits over whatever the card view showed; put that back.
    hidePointer();
    platform().videoMemory() = cells;
    setWindow(window);
    gotoXY(x, y);
    setAttribute(attribute);
}

void installListLineHandlers() {
    setFieldFormatErrorHandler(reportRecordFormatError);
    setMarksChangedHandler(showRecordCounts);
}

} // namespace vok
