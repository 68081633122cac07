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

constexpr std::uint8_t StateCharDeletion = 127;
constexpr std::uint8_t AttrListDeletion = 0x1C;
constexpr std::uint8_t AttrListSelected = 0x1F;
constexpr std::uint8_t AttrListOther = 0x1D;
constexpr std::uint8_t AttrSelectedLine = 0x0E;
constexpr std::uint8_t AttrSelectedDeletion = 0x0C;
constexpr std::uint8_t AttrSelectedSelected = 0x0F;
constexpr std::uint8_t AttrSelectedP = 0x0D;
constexpr int ReportRow = 18;
constexpr const char* ReportTitle = "Record Format Error";

std::string fieldText(int field) {
    return std::string(fieldBuffer(field), static_cast<std::size_t>(fieldWidth(field)));
}

long as32(long v) { return static_cast<long>(static_cast<std::uint32_t>(v)); }

} // namespace

void drawListLine(int position, int row) {
    hidePointer();
    ScreenState& s = screen();
    const bool mono = process().monoDisplay;
    const std::uint8_t startAttr = s.currentAttribute;
    const int state = cardState(recordAt(position));

    std::uint8_t stateChar = ' ', stateAttr = AttrListOther, selectedAttr = AttrSelectedP;
    if (state == StateDeletion) {
        stateChar = StateCharDeletion;
        stateAttr = AttrListDeletion;
        selectedAttr = AttrSelectedDeletion;
    } else if (state == StateSelected) {
        stateChar = '*';
        stateAttr = AttrListSelected;
        selectedAttr = AttrSelectedSelected;
    } else if (state == StateP) {
        stateChar = 'P';
    }
    gotoXY(1, row + 3);
    setAttribute(stateAttr);
    if (mono)
        s.outputAttribute = AttrMonoBright;
    writeChar(stateChar);

    const bool marked = state != StateNone;
    if (!marked) {
        setAttribute(startAttr);
    } else if (startAttr == AttrSelectedLine) {
        setAttribute(selectedAttr);
    }
    if (mono && startAttr == AttrSelectedLine)
        s.outputAttribute = AttrMonoReverse;
    splitCard(position);
    writeText(formatText("%4d. %s  %s %s \r", {position + 1, fieldText(Line1),
                                               fieldText(Number1), fieldText(Label1)}));
    if (marked || mono)
        setAttribute(startAttr);
}

void reportRecordFormatError(int field, int length, long textPos, long cardPlace,
                             long bufferPlace, int width) {
    ScreenState& s = screen();
    hidePointer();
    const TextScreen cells = platform().videoMemory();
    const Window window = s.window;
    const int x = s.cursorX, y = s.cursorY;
    const std::uint8_t attribute = s.currentAttribute;

    setWindow(WindowFull);
    setAttribute(AttrNormal);
    writeText(formatText("i=%d, j=%d, p=%08lX, rec_p=%08lX, p_rec=%08lX (%d)",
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
