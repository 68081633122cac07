// The card viewer and editor: set-up by mode, an outer cycle that shows a
// card and an inner cycle that turns each key into an edit, a move, a mark
// or a save.
#include "views/card_editor.h"

#include "core/help_viewer.h"
#include "core/message_catalog.h"
#include "core/process.h"
#include "files/card_files.h"
#include "store/fields.h"
#include "store/record_access.h"
#include "store/record_store.h"
#include "ui/keyboard.h"
#include "ui/line_editor.h"
#include "ui/message_box.h"
#include "ui/screen.h"
#include "ui/text_format.h"
#include "views/card_search.h"
#include "views/index_browser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace vok {

namespace {

constexpr Window CardWindow{CardWindowLeft, CardWindowTop, CardWindowRight, CardWindowBottom};

// Code page 437 box characters of the card.
constexpr char BoxH = '\xC4', BoxV = '\xB3', BoxTopLeft = '\xDA', BoxTopRight = '\xBF';
constexpr char BoxTeeRight = '\xC3', BoxTeeUp = '\xC1', BoxTeeDown = '\xC2',
               BoxCornerRight = '\xBF';
constexpr char BoxBottomLeft = '\xC0', BoxBottomRight = '\xD9';
constexpr char DblH = '\xCD', DblV = '\xBA', DblTopLeft = '\xC9', DblTopRight = '\xBB';
constexpr char DblTeeRight = '\xC7', DblTeeUp = '\xD0', DblTeeDown = '\xD1';
constexpr char DblBottomLeft = '\xC8', DblBottomRight = '\xBC', DblTeeBottom = '\xCF';

constexpr int NameWidth = 24, NumberWidth = 32, LabelWidth = 10;
constexpr int NumberRowCells = 42;
// With the number rows starting at edit position 120, the first of them covers 120 to 161, so 162
// is the first cell that has a number row above it.
constexpr int FirstNumberRowEnd = 162; // Up from here goes to the row above
// Added when Up leaves the first name line: position 4 gives 4 - 24 = -20, and -20 + 228 = 208 is
// column 4 of the third number row.
constexpr int UpWrap = 228;
// Subtracted when Down leaves the last number row. The left part goes on in the first name line
// (208 + 42 - 246 = 4), the part right of the name box in the first number row (234 + 42 - 126 =
// 150).
constexpr int DownWrapLeft = 246, DownWrapRight = 126;
// Name cells start at window column 3 and are 24 wide, so they end at 26; a number cell at 27 or
// beyond has no name cell above it.
constexpr int SplitColumn = 27; // window column dividing the card's left and right part
constexpr int LastTitledPosition = 32699;
constexpr int LastSingleBoxPosition = 32765;

constexpr std::uint8_t AttrEdited = AttrHighlight;
constexpr std::uint8_t AttrSideLabel = AttrHighlight;
constexpr int CharBackslash = 0x5C;
constexpr int CharBackspace = 8;
constexpr int ShiftAltDel = 0xA3;
constexpr int ShiftAltIns = 0xA2;
constexpr int HelpTopicCardPrompt = 25;
constexpr int HelpTopicCardNotFound = 26;
constexpr int CardPromptRow = 6, CardPromptColumn = 3;
constexpr int PromptFlagShowLine1 = 0x80;
constexpr int EditorPromptFlags = EditListMode | EditPreview;
constexpr int QuestionRow = 17, QuestionColumn = 4;
constexpr int DeleteQuestionColumn = 14;
constexpr int NoticeRow = 17; // screen row 21
constexpr int KeyBarRow = 19;
constexpr int FirstClearedRow = 16; // screen row 20
// Window row r of WindowContent is screen row r + 4 counted from 1, hence r + 3 in the 0-based
// cells of the click zones.
constexpr int ZoneRowOffset = 3;
constexpr int TitleRow = 2, TemplateTitleRow = 3;
constexpr int AnswerTicks = 2;
// The high byte C0h keeps both codes out of the range that editKey takes for characters.
constexpr KeyCode KeyNameArea = 0xC000, KeyNumberArea = 0xC001;
// 0-based screen cells of the two card areas that take clicks.
constexpr int NameAreaLeft = 19, NameAreaTop = 9, NameAreaRight = 42, NameAreaBottom = 14;
// The area is 43 cells wide for 42 edit positions, because the separator between number and label
// takes column 51. Its last row, like that of the name area, lies on the frame; clickCell moves
// such clicks up to the last text row.
constexpr int NumberAreaLeft = 19, NumberAreaTop = 15, NumberAreaRight = 61, NumberAreaBottom = 18;
constexpr int NameAreaLastRow = 13, NumberAreaLastRow = 17, NumberSeparatorColumn = 51;

const char* const kMarkerSelected = " [*]";

// What a key asks of the card as a whole. None leaves the key to the cursor, command and typing
// steps of editKey.
enum class Request { None, Esc, PgDn, PgUp, Confirm };
// Stay keeps the inner cycle on this card, NextCard has runCardEditor show e.position afresh, and
// Leave ends the editor.
enum class Step { Stay, NextCard, Leave };

// The state of one editor run. setUp fills it by mode, showCard renews the parts that belong to a
// card, and the key handlers change it and answer with a Step. The text being edited is not in
// here but in the record store's field buffers, which other code fills as well.
struct Editor {
    int mode = EditorView;
    // Negative: the user may page through the list. 0 or more: the editor is tied to one card, and
    // page keys, name search and the first prompt are off.
    int argument = -1;
    int result = -1;
    // Index of the card shown. A new card stands at count(), one behind the last card, so its
    // position must not be used to look up a record.
    int position = 0;
    // Size of the list when set-up ended; it is the result for a new card that was not inserted
    // from the browser.
    int entryCount = 0;
    // Set by edits and cleared by showCard. It is a flag and not a comparison: text typed and then
    // typed back still counts as changed.
    bool changed = false;
    bool insertMode = false;
    // The field buffers as they were when the card was shown. They tell whether the sort key was
    // changed, and give Line1 back when the template is filled in around it.
    std::array<char, FieldBufferBytes> copy{};
    // Added to position for the number shown. It starts at 1 and grows with each deletion, so the
    // following cards keep their numbers: after number 5 (position 4) is deleted, its successor is
    // also at position 4, now with offset 2, and still shows 6.
    int displayOffset = 1;
    // The selection of a card that has no record yet: the title bit or 0. saveNew turns it into a
    // real mark.
    int newMarker = CardTitleSelectedBit;
    // Edit position of the cursor, counted through the fields; positionToField turns it into
    // field, column and cell.
    int p = 0;
    // 0 nothing, 1 show the "incomplete" notice on the next pass, 2 wipe it on the pass after
    // that.
    int notice = 0;
    int deleteLetter = 0;
    // A key to be handled before the keyboard is read; 0 for none.
    int queued = 0;
    // Click zones that outlive a change of card. showCard cuts the table back to this count before
    // it adds those of the card.
    int zones = 0;
    // Position found by the name search, handed over to showCard; -1 for none.
    int searchFound = -1;
    int titleRow = TitleRow;
    int deleteX = 1, deleteY = 1;
};

// The editor running now, for a quit asked for from inside its key wait.
Editor* openEditor = nullptr;

int count() {
    return recordStore().count;
}
std::string& searchText() {
    return lineEditor().searchText;
}
void bell() {
    writeChar(CharBell);
}
// The second remainder brings negative values into range: -1 becomes the last edit position, so
// Left from the first cell goes to the end of the card.
int wrap(int p) {
    return ((p % EditPositions) + EditPositions) % EditPositions;
}

// The text has the full field width with its trailing blanks, so writing it also wipes what stood
// in the cells before.
std::string fieldText(int field) {
    return std::string(fieldBuffer(field), static_cast<std::size_t>(fieldWidth(field)));
}
bool fieldBlank(int field) {
    return trimmedLength(fieldBuffer(field)) == 0;
}

void drawField(int field, std::uint8_t attribute) {
    FieldCell cell = positionToField(fieldStartPosition(field));
    gotoXY(cell.cellX, cell.cellY);
    setAttribute(attribute);
    // On a monochrome display the output attribute that setAttribute chose is replaced by bright,
    // so edited text still stands out.
    if (process().monoDisplay && attribute == AttrEdited)
        screen().outputAttribute = AttrMonoBright;
    writeText(fieldText(field));
}

// The box from line 2 with the field buffers as they are, in the current
// window. Frames and fields are written as plain text, so a stored field
// that holds mark-up characters shows as it is.
void drawBoxLines(bool templateBox) {
    // The attribute found on entry decides the colours and is put back at the end. Dim, or a
    // monochrome display, draws frame and fields alike in it; otherwise the two differ.
    const std::uint8_t entry = currentAttribute();
    const bool plain = entry == AttrDim || process().monoDisplay;
    const std::uint8_t frame = plain ? entry : AttrNormal;
    const std::uint8_t fields = plain ? entry : templateBox ? AttrNormal : AttrDim;
    const char v = templateBox ? DblV : BoxV;
    const char h = templateBox ? DblH : BoxH;
    auto piece = [](const std::string& text, std::uint8_t attribute) {
        setAttribute(attribute);
        writeText(text);
    };
    // The rows must agree with positionToField: top frame on 2, name lines on 3 to 7, joint on 8,
    // number rows on 9 to 11, bottom on 12. A shift here would put the cursor beside the text.
    int line = 2;
    gotoXY(1, line++);
    piece(std::string(" ") + (templateBox ? DblTopLeft : BoxTopLeft) + std::string(NameWidth, h) +
              (templateBox ? DblTopRight : BoxTopRight),
          frame);
    for (int f = Line1; f <= Line5; ++f) {
        gotoXY(1, line++);
        piece(std::string(" ") + v, frame);
        piece(fieldText(f), fields);
        piece(std::string(1, v), frame);
    }
    gotoXY(1, line++);
    // The name box ends above the number column: 24 cells, the tee and 32 - 24 - 1 = 7 more cells
    // make up the 32 of a number, and the next tee stands over the separator.
    if (templateBox)
        piece(std::string(" ") + DblTeeRight + std::string(NameWidth, BoxH) + DblTeeUp +
                  std::string(NumberWidth - NameWidth - 1, DblH) + DblTeeDown +
                  std::string(LabelWidth, DblH) + DblTopRight,
              frame);
    else
        piece(std::string(" ") + BoxTeeRight + std::string(NameWidth, BoxH) + BoxTeeUp +
                  std::string(NumberWidth - NameWidth - 1, BoxH) + BoxTeeDown +
                  std::string(LabelWidth, BoxH) + BoxCornerRight,
              frame);
    for (int pair = 0; pair < 3; ++pair) {
        gotoXY(1, line++);
        piece(std::string(" ") + v, frame);
        piece(fieldText(Number1 + 2 * pair), fields);
        // The separator between number and label is a single line in both kinds of box.
        piece(std::string(1, BoxV), frame);
        piece(fieldText(Label1 + 2 * pair), fields);
        piece(std::string(1, v), frame);
    }
    gotoXY(1, line);
    if (templateBox)
        piece(std::string(" ") + DblBottomLeft + std::string(NumberWidth, DblH) + DblTeeBottom +
                  std::string(LabelWidth, DblH) + DblBottomRight,
              frame);
    else
        piece(std::string(" ") + BoxBottomLeft + std::string(NumberWidth, BoxH) + BoxTeeUp +
                  std::string(LabelWidth, BoxH) + BoxBottomRight,
              frame);
    setAttribute(entry);
}

// The card as the buffers hold it, without touching the store.
void redrawBoxFromBuffers(const Editor& e) {
    WindowKeeper keep;
    setWindow(CardWindow);
    setAttribute(AttrNormal);
    drawBoxLines(e.position > LastSingleBoxPosition);
    setAttribute(AttrNormal);
}

// The first n bracketed items of a key bar, with the text before the first
// and from its placeholder on; an item runs from its '[' to the next '['
// or the placeholder.
std::string keyBarItems(const std::string& bar, int n) {
    // With n = 1, "[A] x [B] y%s" becomes "[A] x %s". It has to work on the raw format, since the
    // first '%' marks the end of the items.
    std::string out;
    int item = -1;
    for (std::size_t i = 0; i < bar.size(); ++i) {
        if (bar[i] == '%') {
            out += bar.substr(i);
            break;
        }
        if (bar[i] == '[')
            ++item;
        if (item < n)
            out += bar[i];
    }
    return out;
}

void drawBars(Editor& e) {
    WindowKeeper keep;
    setWindow(WindowContent);
    setAttribute(AttrNormal);
    if (e.mode == EditorDelete) {
        clearContentRows(QuestionRow, QuestionRow + 4);
        gotoXY(DeleteQuestionColumn, QuestionRow);
        writeMarkup(message(MsgDeleteQuestion));
        // The cell behind the question is where placeCursor keeps the cursor and deleteAnswer
        // writes the letter.
        e.deleteX = whereX();
        e.deleteY = whereY();
        addYesNoZones();
        keyboard().rightButtonKey = CharEsc;
        setKeyboardRate(RateQuestion);
        showTitleWithZones(message(MsgDeleteKeyBar), KeyBarRow, 0, ZoneRowOffset,
                           {KeyPgDn, KeyPgUp});
    } else {
        std::string arg;
        if (e.mode != EditorTemplate && e.argument < 0)
            arg = message(e.mode == EditorView ? MsgKeyBarView : MsgKeyBarNew);
        // Only the page keys that do something here are offered.
        const bool pageDown = e.argument < 0;
        const bool pageUp = pageDown && e.mode == EditorView;
        // The three bars below must list their keys in the order of the bracketed items: confirm,
        // page down, page up. Dropping items from the end keeps that order intact for the shorter
        // bars.
        const std::string bar =
            keyBarItems(message(MsgEditorKeyBar), pageDown ? (pageUp ? 3 : 2) : 1);
        const std::string text = formatText(bar, {arg});
        if (pageUp)
            showTitleWithZones(text, KeyBarRow, 0, ZoneRowOffset, {KeyConfirm, KeyPgDn, KeyPgUp});
        else if (pageDown)
            showTitleWithZones(text, KeyBarRow, 0, ZoneRowOffset, {KeyConfirm, KeyPgDn});
        else
            showTitleWithZones(text, KeyBarRow, 0, ZoneRowOffset, {KeyConfirm});
    }
}

// Draws the card at e.position and starts its editing afresh. Zones are cut back first and then
// added again, and the snapshot is taken after drawCard, because that is what fills the field
// buffers.
void showCard(Editor& e) {
    setWindow(WindowContent);
    clearContentRows(e.titleRow + 1, 24);
    setZoneCount(e.zones);
    showRecordCounts();
    drawBars(e);
    addClickZone(NameAreaLeft, NameAreaTop, NameAreaRight, NameAreaBottom, KeyNameArea);
    addClickZone(NumberAreaLeft, NumberAreaTop, NumberAreaRight, NumberAreaBottom, KeyNumberArea);
    // A search hit replaces the position before it is used, and the numbering starts from the
    // plain offset again.
    if (e.searchFound >= 0) {
        e.position = e.searchFound;
        e.displayOffset = 1;
        e.searchFound = -1;
    }
    // A new card or the template lies outside the list and must not become the current position.
    if (e.position < count())
        process().currentPosition = e.position;
    drawCard(e.position, e.displayOffset);
    std::memcpy(e.copy.data(), recordStore().fieldBuffers.data(), FieldBufferBytes);
    setCursorShape(e.insertMode ? 2 : 1);
    e.changed = false;
    e.p = 0;
}

void showNotice(Editor& e) {
    if (e.notice == 0)
        return;
    WindowKeeper keep;
    setWindow(WindowContent);
    showTitle(e.notice == 1 ? message(MsgCardIncomplete) : " ", NoticeRow);
    bell();
    e.notice = e.notice == 1 ? 2 : 0;
}

void placeCursor(const Editor& e) {
    if (e.mode == EditorDelete) {
        setWindow(WindowContent);
        gotoXY(e.deleteX, e.deleteY);
        return;
    }
    // The window is set here as well, because the drawing and question steps may have left another
    // one current.
    FieldCell cell = positionToField(e.p);
    setWindow(CardWindow);
    gotoXY(cell.cellX, cell.cellY);
}

// Insert mode: a blank opens at the cursor when the field's last cell is
// free (or the cursor stands on it); false when the field is full.
bool openBlank(Editor& e) {
    FieldCell cell = positionToField(e.p);
    char* b = fieldBuffer(cell.field);
    const int w = fieldWidth(cell.field);
    // The last cell is pushed out by the shift, so it must be blank. With the cursor on that very
    // cell nothing moves and the character there is given up for the new one.
    if (b[w - 1] != ' ' && cell.column != w - 1)
        return false;
    // In a field of 24 with the cursor in column 20, the three cells 20 to 22 move to 21 to 23.
    std::memmove(b + cell.column + 1, b + cell.column,
                 static_cast<std::size_t>(w - 1 - cell.column));
    b[cell.column] = ' ';
    e.changed = true;
    setWindow(CardWindow);
    drawField(cell.field, AttrEdited);
    return true;
}

// Shift+Alt clears the field and goes to its start, another shift state clears from the cursor to
// the end, and no shift closes the gap over one character. Backspace passes 0 so that its own
// shift state has no say here.
void deleteKey(Editor& e, int shift) {
    FieldCell cell = positionToField(e.p);
    char* b = fieldBuffer(cell.field);
    const int w = fieldWidth(cell.field);
    if (shift == ShiftAltDel) {
        std::memset(b, ' ', static_cast<std::size_t>(w));
        e.p = fieldStartPosition(cell.field);
    } else if (shift != 0) {
        std::memset(b + cell.column, ' ', static_cast<std::size_t>(w - cell.column));
    } else {
        std::memmove(b + cell.column, b + cell.column + 1,
                     static_cast<std::size_t>(w - 1 - cell.column));
        b[w - 1] = ' ';
    }
    e.changed = true;
    setWindow(CardWindow);
    drawField(cell.field, AttrEdited);
}

// The cell behind the last character, or the last cell when the field is full: five characters
// give column 5, a full name line column 23.
int endOfField(int p) {
    FieldCell cell = positionToField(p);
    const int w = fieldWidth(cell.field);
    int column = trimmedLength(fieldBuffer(cell.field));
    return fieldStartPosition(cell.field) + std::min(column, w - 1);
}

// Runs of blanks and of other characters are stepped over in turn, judged by the cell left of the
// cursor. In "AB CD" column 5 leads to the blank at 2, and 2 leads to 0; column 0 goes on to the
// field before.
int wordLeft(int p) {
    FieldCell cell = positionToField(p);
    if (cell.column == 0)
        return wrap(p - 1);
    const char* b = fieldBuffer(cell.field);
    int i = cell.column - 1;
    const bool blank = b[i] == ' ';
    while (i > 0 && (b[i] == ' ') == blank)
        --i;
    return fieldStartPosition(cell.field) + i;
}

// The run is judged by the cell right of the cursor: in "AB CD" column 0 leads to 2, and 2 leads
// to 5, behind the second word. From the last cell the cursor enters the next field.
int wordRight(int p) {
    FieldCell cell = positionToField(p);
    const int w = fieldWidth(cell.field);
    if (cell.column >= w - 1)
        return wrap(p + 1);
    const char* b = fieldBuffer(cell.field);
    int i = cell.column + 1;
    const bool blank = b[i] == ' ';
    while (i < w - 1 && (b[i] == ' ') == blank)
        ++i;
    return fieldStartPosition(cell.field) + i;
}

// Cursor keys; false when the key is none of them.
bool cursorKey(Editor& e, int k) {
    const KeyboardState& kb = keyboard();
    const bool shift = kb.keyShift != 0;
    const int ch = k & 0xFF;
    FieldCell cell = positionToField(e.p);
    bool endFollows = false;
    if (k == KeyLeft) {
        e.p = shift ? wordLeft(e.p) : wrap(e.p - 1);
    } else if (ch == CharBackspace && (k >> 8) != 0) {
        if (cell.column > 0) {
            if (shift) {
                e.p = wordLeft(e.p);
            } else {
                e.p = wrap(e.p - 1);
                deleteKey(e, 0);
            }
        } else {
            deleteKey(e, 0);
        }
    } else if (k == KeyRight) {
        e.p = shift ? wordRight(e.p) : wrap(e.p + 1);
    } else if (k == KeyUp) {
        // In the first number row, right of the name box, Up adds 84 = 2 x 42 and so lands in the
        // third number row instead of a name line.
        int p = e.p < FirstNumberRowEnd ? (cell.cellX < SplitColumn ? e.p - NameWidth : e.p + 84)
                                        : e.p - NumberRowCells;
        e.p = p < 0 ? p + UpWrap : p;
        endFollows = shift;
    } else if (k == KeyDown) {
        int p = e.p < EditNumberRowsStart ? e.p + NameWidth : e.p + NumberRowCells;
        // cell still describes the place before the move, so the side of the card is that of the
        // column the cursor came from.
        if (p >= EditPositions)
            p -= cell.cellX < SplitColumn ? DownWrapLeft : DownWrapRight;
        e.p = p;
        endFollows = shift;
    } else if (k == KeyHome) {
        // With Shift, Home switches between the two areas: from inside the names or from the first
        // number cell to the start of the card, from elsewhere to the first number.
        if (shift)
            e.p = e.p >= 1 && e.p <= EditNumberRowsStart ? 0 : EditNumberRowsStart;
        else
            e.p = fieldStartPosition(cell.field);
    } else if (k == KeyEnd) {
        if (shift)
            e.p = e.p < EditNumberRowsStart ? EditNumberRowsStart : 0;
        e.p = endOfField(e.p);
    } else if (k == KeyTab) {
        // The remainder takes the last field back to the first.
        e.p = fieldStartPosition((cell.field + 1) % CardFieldCount);
        endFollows = shift;
    } else if (k == KeyEnter) {
        int next = (cell.field + 1) % CardFieldCount;
        // A number's label is passed over: Enter goes from number to number.
        if (next > Number1 && next % 2 == 0)
            next = (next + 1) % CardFieldCount;
        e.p = fieldStartPosition(next);
        endFollows = shift;
    } else {
        return false;
    }
    if (endFollows)
        e.p = endOfField(e.p);
    return true;
}

// The template goes into the buffers and onto the screen; the store's card stays as it is until a
// save. With keepLine1 the first line comes from the snapshot, that is, as it was when the card
// was shown.
void fillFromTemplate(Editor& e, bool keepLine1) {
    RecordStore& rs = recordStore();
    rs.splitPosition = SplitNone;
    splitCard(TemplatePosition);
    if (keepLine1)
        std::memcpy(fieldBuffer(Line1), e.copy.data() + kFieldSlots[Line1].offset,
                    static_cast<std::size_t>(fieldWidth(Line1)));
    redrawBoxFromBuffers(e);
    if (keepLine1) {
        WindowKeeper keep;
        setWindow(CardWindow);
        drawField(Line1, AttrDim);
    }
    e.changed = true;
    e.p = 0;
}

// The length is bounded by CardTextBytes, so the scan ends even without a terminator in that
// range.
int stackTopLength() {
    const RecordStore& rs = recordStore();
    return static_cast<int>(
        strnlen(reinterpret_cast<const char*>(area() + rs.stackTop), CardTextBytes));
}

// Delete mode, '#': the card deleted last comes back and is shown.
Step restoreDeleted(Editor& e) {
    RecordStore& rs = recordStore();
    // Room is checked before the pop, so that a full store leaves the deleted card on the stack.
    if (!stackHasEntries() ||
        !ensureRoomForCard(static_cast<std::uint32_t>(stackTopLength()) + RecordOverhead)) {
        bell();
        return Step::Stay;
    }
    char text[CardTextBytes];
    std::int16_t number = 0;
    if (!popDeleted(text, sizeof text, number))
        return Step::Stay;
    int position = insertSorted(text, number, 0, 0);
    if (position < 0)
        return Step::Stay;
    e.position = position;
    // Number offset and change count go back by one, undoing what deleteAnswer added for this
    // card.
    --e.displayOffset;
    --rs.changeCount;
    return Step::NextCard;
}

Step deleteAnswer(Editor& e, int k, Request request) {
    RecordStore& rs = recordStore();
    // A page key passes the card without an answer. The position may leave the list by one here;
    // runCardEditor wraps it round.
    if (request == Request::PgDn || request == Request::PgUp) {
        e.position += request == Request::PgDn ? 1 : -1;
        return Step::NextCard;
    }
    const char* letters = message(MsgYesNoLetters);
    const int up = upcaseChar(static_cast<std::uint8_t>(k & 0x7F));
    // The first letter of the message means yes, the second no. An empty message is caught first,
    // so no key then counts as an answer.
    if (letters[0] == 0 || (up != static_cast<unsigned char>(letters[0]) &&
                            up != static_cast<unsigned char>(letters[1])))
        return Step::Stay;
    const bool yes = up == static_cast<unsigned char>(letters[0]);
    setWindow(WindowContent);
    gotoXY(e.deleteX, e.deleteY);
    // The backspace returns the cursor onto the letter just written.
    writeText(formatText("%c\b", {up}));
    e.deleteLetter = up;
    if (!yes) {
        ++e.position;
        return Step::NextCard;
    }
    // Text and number are copied out before deleteAt, as place refers to the record that is about
    // to go; the copies then feed the stack of deleted cards.
    std::uint32_t place = recordAt(e.position);
    char text[CardTextBytes] = {};
    std::strncpy(text, textOf(place), sizeof text - 1);
    std::int16_t number = numberOf(place);
    deleteAt(e.position);
    pushDeleted(text, number);
    ++rs.changeCount;
    rs.splitPosition = SplitNone;
    if (count() == 0)
        return Step::Leave;
    // The next card moves up into this position, so the position stays and the offset grows.
    // Behind the last card, display starts again at the first one with plain numbering.
    ++e.displayOffset;
    if (e.position >= count()) {
        e.position = 0;
        e.displayOffset = 1;
    }
    return Step::NextCard;
}

// Just the first SortKeyLength bytes are compared; a change further right in Line1 does not call
// for sorting the card in again.
bool line1KeyChanged(const Editor& e) {
    return std::memcmp(fieldBuffer(Line1), e.copy.data() + kFieldSlots[Line1].offset,
                       SortKeyLength) != 0;
}

// Puts a changed existing card back; false when the store could not take it.
bool saveExisting(Editor& e) {
    RecordStore& rs = recordStore();
    char text[CardTextBytes] = {};
    joinFields(text);
    std::uint32_t place = recordAt(e.position);
    if (isEndMarker(place))
        return false;
    const auto oldLength = textLengthOf(place);
    const auto newLength = static_cast<std::uint32_t>(std::strlen(text));
    // A new sort key may belong elsewhere in the list, so the card is taken out and inserted anew;
    // so is the last card. Otherwise the text is replaced where it stands.
    if (line1KeyChanged(e) || e.position == count() - 1) {
        // The room is made sure of before the card leaves the list, so a
        // full store keeps the card as it was.
        if (newLength > oldLength && !ensureRoom(newLength - oldLength))
            return false;
        // Number and marks are read before the deletion, so that the card comes back with both.
        const std::int16_t number = numberOf(place);
        const std::uint8_t mark = markOf(place);
        deleteAt(e.position);
        int position = insertSorted(text, number, mark, 0);
        if (position < 0)
            return false;
        // The card may have moved; paging on from here and the editor's result both rest on the
        // new position.
        e.position = position;
    } else if (!replaceText(e.position)) {
        return false;
    }
    ++rs.changeCount;
    setMarkBits(recordAt(e.position), MarkEdited);
    // An edited card gets selected too, but only from the unmarked state, since a toggle could
    // undo a mark that is there.
    if (cardState(recordAt(e.position)) == StateNone)
        toggleSelect(e.position, false);
    process().savedStateFlags = 0;
    return true;
}

// Gives the position of the stored card, or -1 with the field buffers kept. The room is checked
// before a number is allocated, so a save refused for lack of room uses no number up.
int saveNew(Editor& e, bool alt) {
    RecordStore& rs = recordStore();
    char text[CardTextBytes] = {};
    joinFields(text);
    if (!ensureRoomForCard(static_cast<std::uint32_t>(std::strlen(text)) + RecordOverhead))
        return -1;
    int position = insertSorted(text, allocateNumber(), 0, 0);
    if (position < 0)
        return -1;
    // The card is selected unless the user took the marker away; Alt held with the saving key
    // selects it in any case and is passed on to toggleSelect.
    if (e.newMarker != 0 || alt)
        toggleSelect(position, alt);
    setMarkBits(recordAt(position), MarkEdited);
    process().savedStateFlags = 0;
    ++rs.changeCount;
    return position;
}

// A waiting hot key leaves the escape state behind in keyShift, the value setUp and cardPrompt
// also take as the wish to leave.
void markHotKey() {
    if (keyboard().pendingHotKey != 0)
        keyboard().keyShift = ShiftEscape;
}

// The card on the screen becomes the template for new cards.
void storeTemplate() {
    RecordStore& rs = recordStore();
    joinFields(rs.cardTemplate.data());
    rs.hasTemplate = true;
    ++rs.changeCount;
}

// The template editor leaves on any request, saving when asked to.
Step templateRequest(Editor& e, Request request) {
    if (e.changed) {
        // Any request but Esc skips the question and counts as yes.
        int answer = askSaveCard(SaveTheTemplate, request != Request::Esc);
        if (answer < 0) {
            // The question has wiped the rows of the key bar, so staying on the card means drawing
            // it again.
            drawBars(e);
            return Step::Stay;
        }
        if (answer == 1)
            storeTemplate();
    }
    return Step::Leave;
}

// A new card: saved (PgDn then opens the next new card), or dropped.
Step newCardStep(Editor& e, Request request, bool save, bool move, bool alt) {
    if (save) {
        int position = saveNew(e, alt);
        if (position < 0) {
            drawBars(e);
            return Step::Stay;
        }
        e.result = position;
        markHotKey();
        if (request == Request::PgDn) {
            // count() now includes the card just saved, which makes it the place of the next blank
            // one.
            e.position = count();
            e.displayOffset = 1;
            return Step::NextCard;
        }
        // From the browser the new card is the one to stand on.
        if (e.argument != EditorFromBrowserInsert)
            e.result = e.entryCount;
        return Step::Leave;
    }
    markHotKey();
    if (move) {
        e.position = count();
        return Step::NextCard;
    }
    return Step::Leave;
}

// A card of the list: saved when asked, then the next card in the page
// key's direction (with Shift, the next that the search text finds).
Step existingCardStep(Editor& e, Request request, bool save, bool move, bool shiftHeld) {
    // saveExisting may move e.position, so the neighbour below is counted from where the card now
    // stands.
    if (save && !saveExisting(e)) {
        drawBars(e);
        return Step::Stay;
    }
    markHotKey();
    if (!move) {
        e.result = e.position;
        return Step::Leave;
    }
    const int dir = request == Request::PgDn ? 1 : -1;
    if (shiftHeld && !searchText().empty()) {
        keyboard().keyShift = 1;
        // The search starts one card on, so that the card on the screen is not found again.
        // Without a hit the move falls back to the plain neighbour.
        int t = searchCards(searchText().c_str(), e.position + dir, dir);
        if (t >= 0) {
            e.position = t;
            return Step::NextCard;
        }
    }
    // This can give -1 or count(); runCardEditor turns them into the last and the first card.
    e.position += dir;
    return Step::NextCard;
}

// Decides between saving, dropping and staying. PgDn and Confirm save a changed card without
// asking, Esc and PgUp ask first; a changed card needs both Line1 and Number1 before it can be
// saved. The result goes on to the step for a new or an existing card.
Step saveRequest(Editor& e, Request request, bool shiftHeld, bool alt) {
    if (e.mode == EditorTemplate)
        return templateRequest(e, request);
    bool save = e.changed;
    if (save && (fieldBlank(Line1) || fieldBlank(Number1))) {
        // What was typed is not dropped unasked; "yes" cannot save an
        // incomplete card, so it leads to the missing field.
        if (request == Request::Esc) {
            int answer = askSaveCard(SaveTheCard, false);
            drawBars(e);
            if (answer == 0)
                return Step::Leave;
            if (answer < 0)
                return Step::Stay;
        }
        // The next pass of editCard shows the notice and puts the cursor on the missing field,
        // Line1 before Number1.
        e.notice = 1;
        e.p = fieldBlank(Line1) ? fieldStartPosition(Line1) : fieldStartPosition(Number1);
        return Step::Stay;
    }
    if (save && (request == Request::Esc || request == Request::PgUp)) {
        int answer = askSaveCard(SaveTheCard, false);
        if (answer < 0) {
            drawBars(e);
            return Step::Stay;
        }
        save = answer == 1;
        if (!save && request == Request::PgUp)
            drawBars(e);
    }
    // Esc and Confirm leave the editor; the page keys move on, unless the editor is tied to one
    // card.
    const bool move = (request == Request::PgDn || request == Request::PgUp) && e.argument < 0;
    if (e.mode == EditorNew)
        return newCardStep(e, request, save, move, alt);
    return existingCardStep(e, request, save, move, shiftHeld);
}

// The editor's own search by name: Shift + a name character on an
// unchanged card; true when the key was taken.
bool nameSearchKey(Editor& e, int ch, Step& step) {
    KeyboardState& kb = keyboard();
    if ((e.mode != EditorView && e.mode != EditorDelete) || e.argument >= 0)
        return false;
    if (kb.keyShift == 0 || kb.capsLock != 0 || e.changed || ch < ' ' || ch > 0x7F ||
        !isNameChar(ch))
        return false;
    std::string& st = searchText();
    const std::size_t oldLength = st.size();
    // A search text as long as a name line cannot grow; the key still counts as taken, so that it
    // is not typed into the card.
    if (static_cast<int>(oldLength) >= NameWidth) {
        bell();
        return true;
    }
    st += static_cast<char>(filterFieldChar(ch, 0, 1));
    int t = searchCards(st.c_str(), e.position, SearchIncremental);
    if (t < 0)
        t = searchCards(st.c_str(), 0, SearchIncremental);
    FieldCell cell = positionToField(e.p);
    // Outside delete mode the cursor has to stand in Line1, no further right than the search text
    // reaches; elsewhere the letter ends the search.
    if (t >= 0 && (e.mode == EditorDelete ||
                   (cell.field == Line1 && cell.column <= static_cast<int>(oldLength)))) {
        if (t != e.position) {
            e.searchFound = t;
            step = Step::NextCard;
        }
        return true;
    }
    bell();
    st.clear();
    return true;
}

// A click in the name or number area puts the cursor on the cell clicked.
void clickCell(Editor& e, int k) {
    const KeyboardState& kb = keyboard();
    int x = kb.pointerColumn, y = kb.pointerRow;
    if (k == KeyNameArea) {
        // The area includes the frame row below the text; a click there counts for the last name
        // line.
        y = std::clamp(y, NameAreaTop, NameAreaLastRow);
        x = std::clamp(x, NameAreaLeft, NameAreaRight);
        e.p = (y - NameAreaTop) * NameWidth + x - NameAreaLeft;
    } else {
        y = std::clamp(y, NumberAreaTop, NumberAreaLastRow);
        x = std::clamp(x, NumberAreaLeft, NumberAreaRight);
        // Cells right of the separator lie one column further on the screen than in the edit
        // positions. A click on column 55, row 16 gives 42 + 54 - 19 + 120 = 197, column 3 of the
        // second label.
        if (x > NumberSeparatorColumn)
            --x;
        e.p = (y - NumberAreaTop) * NumberRowCells + x - NumberAreaLeft + EditNumberRowsStart;
    }
    e.p = wrap(e.p);
}

// The search text follows Right over an unchanged first line and shrinks
// with Backspace; most other keys end it. True when Backspace took the key.
bool followSearch(Editor& e, int k, int ch, const FieldCell& cell) {
    std::string& st = searchText();
    if (ch == CharBackspace && (k >> 8) != 0 && cell.column > 0 && !st.empty()) {
        if (st.size() > 1)
            st.pop_back();
        redrawBoxFromBuffers(e);
        e.p = wrap(e.p - 1);
        return true;
    }
    // While the cursor moves right through an unchanged Line1 the search text goes with it. At
    // column 2 behind "ME", Right adds the character in column 2 of the card.
    const bool runsSearch = k == KeyRight && cell.field == Line1 && !e.changed;
    if (runsSearch && cell.column == static_cast<int>(st.size()))
        st += fieldBuffer(Line1)[cell.column];
    else if (!runsSearch && ch != CharEsc && k != KeyPgDn && k != KeyPgUp)
        st.clear();
    return false;
}

// Esc leaves at once when nothing would be lost by it.
bool escapeLeaves(const Editor& e) {
    if (e.mode == EditorDelete)
        return true;
    // A new or listed card without a first line counts as nothing to lose; a changed template is
    // still asked about.
    return !e.changed || ((e.mode == EditorNew || e.mode == EditorView) && fieldBlank(Line1));
}

// The page and confirm keys as requests; shiftHeld tells a Shift+page key.
Request pageRequest(const Editor& e, int k, bool& shiftHeld) {
    const KeyboardState& kb = keyboard();
    if (k == KeyPgDn && e.argument < 0) {
        // The shift state is noted now, since a save question may read further keys before
        // existingCardStep wants it.
        shiftHeld = kb.keyShift != 0;
        return Request::PgDn;
    }
    if (k == KeyPgUp && e.argument < 0 && (e.mode == EditorView || e.mode == EditorDelete)) {
        shiftHeld = kb.keyShift != 0;
        return Request::PgUp;
    }
    return k == KeyConfirm ? Request::Confirm : Request::None;
}

// The marks, the template, insert mode, help and Del: true when taken.
bool commandKey(Editor& e, int k, int ch) {
    KeyboardState& kb = keyboard();
    if (ch == CharBackslash || ch == '/') {
        if (e.mode == EditorTemplate)
            bell();
        else if (e.mode == EditorNew)
            e.newMarker ^= CardTitleSelectedBit;
        else
            toggleSelect(e.position, kb.keyVariant != 0);
    } else if (ch == '|') {
        if (e.mode == EditorView) {
            toggleP(e.position);
            showRecordCounts();
        }
    } else if (kb.keyCtrl != 0 && (ch == 'T' || ch == 't')) {
        // Ctrl+T: the card on the screen becomes the template.
        if (e.mode == EditorNew || e.mode == EditorView)
            storeTemplate();
        else
            bell();
    } else if (k == KeyIns) {
        if (kb.keyShift != 0) {
            // Shift alone replaces the whole card by the template; Shift+Alt leaves the first line
            // out.
            fillFromTemplate(e, kb.keyShift == ShiftAltIns);
        } else {
            e.insertMode = !e.insertMode;
            setCursorShape(e.insertMode ? 2 : 1);
        }
    } else if (k == KeyF1) {
        showText(kb.helpTopic);
    } else if (k == KeyDel) {
        deleteKey(e, kb.keyShift);
    } else {
        return false;
    }
    return true;
}

// A typed character into the cell under the cursor, as the field takes it.
void typeCell(Editor& e, int ch, const FieldCell& cell) {
    // The filter may change the character, and 0 means that this field does not take it there.
    int f = filterFieldChar(ch, cell.column, cell.field);
    if (f == 0) {
        bell();
        return;
    }
    char* b = fieldBuffer(cell.field);
    // Typing the same character over itself does not make the card changed.
    if (b[cell.column] != static_cast<char>(f))
        e.changed = true;
    b[cell.column] = static_cast<char>(f);
    setWindow(CardWindow);
    gotoXY(cell.cellX, cell.cellY);
    setAttribute(AttrEdited);
    if (process().monoDisplay)
        screen().outputAttribute = AttrMonoBright;
    writeChar(static_cast<std::uint8_t>(f));
    setAttribute(AttrNormal);
    // Behind the last cell of a field the cursor goes on in the next one, and from the end of the
    // card to its start.
    e.p = wrap(e.p + 1);
}

// Tries the key against one use after another, so the order decides: clicks, restore, name search,
// insert mode, search text, requests, cursor, commands, typing. Delete mode branches off before
// anything could edit the fields.
Step editKey(Editor& e, int k) {
    KeyboardState& kb = keyboard();
    const int ch = k & 0xFF;
    const bool character = (k >> 8) < 0xC0;
    if (k == KeyNameArea || k == KeyNumberArea) {
        clickCell(e, k);
        return Step::Stay;
    }
    // '#' is Shift+3: it must restore before the Shift+letter search sees it.
    if (e.mode == EditorDelete && ch == '#') {
        searchText().clear();
        return restoreDeleted(e);
    }
    Step step = Step::Stay;
    if (character && nameSearchKey(e, ch, step))
        return step;

    const FieldCell cell = positionToField(e.p);
    // The blank is opened only for a character the field accepts, so a refused one leaves no gap.
    // In a full field the key ends here with the bell, and nothing is overwritten.
    if (e.insertMode && e.mode != EditorDelete && character && kb.keyCtrl == 0 && ch >= ' ' &&
        ch <= 0x7F && filterFieldChar(ch, cell.column, cell.field) != 0 && !openBlank(e)) {
        bell();
        return Step::Stay;
    }
    if (followSearch(e, k, ch, cell))
        return Step::Stay;

    bool shiftHeld = false;
    const bool alt = (kb.keyVariant & ShiftAlt) != 0;
    Request request = Request::Esc;
    // When Esc does not leave at once, request keeps its initial Esc and the save question follows
    // below.
    if (ch == CharEsc) {
        clearContentRows(FirstClearedRow, 24);
        if (escapeLeaves(e))
            return Step::Leave;
    } else {
        request = pageRequest(e, k, shiftHeld);
    }
    // Esc has already left in this mode, so what arrives here is a page key, an answer letter or a
    // key without effect.
    if (e.mode == EditorDelete)
        return deleteAnswer(e, k, request);
    if (request != Request::None)
        return saveRequest(e, request, shiftHeld, alt);
    if (cursorKey(e, k) || commandKey(e, k, ch))
        return Step::Stay;
    if (character && ch >= ' ' && ch <= 0x7F)
        typeCell(e, ch, cell);
    else
        bell();
    return Step::Stay;
}

// One pass handles one key: title and notice are brought up to date, the cursor is placed, and a
// key comes from the queue or the keyboard. The title is redrawn on each pass because the last key
// may have changed the card's marks.
Step editCard(Editor& e) {
    for (;;) {
        if (e.mode != EditorTemplate)
            drawCardTitle(e.position | (e.mode == EditorNew ? e.newMarker : 0), e.displayOffset);
        showNotice(e);
        placeCursor(e);
        // The letter answered on the previous card is flashed here, when its successor is already
        // on the screen; the cursor is then placed again.
        if (e.deleteLetter != 0) {
            flashAnswer(static_cast<char>(e.deleteLetter), AnswerTicks);
            e.deleteLetter = 0;
            placeCursor(e);
        }
        FieldCell cell = positionToField(e.p);
        // After a search the cursor starts in column 0 and is led behind the search text by queued
        // Rights: "ME" takes two passes, to column 2.
        if (e.mode != EditorDelete && cell.field == Line1 && !searchText().empty() &&
            cell.column < static_cast<int>(searchText().size())) {
            e.queued = KeyRight;
            // A shift still noted from the search letter would turn the queued Right into a jump
            // over a word.
            keyboard().keyShift = 0;
        }
        int k;
        if (e.queued != 0) {
            k = e.queued;
            e.queued = 0;
        } else {
            k = readKey();
        }
        // Characters from 80h up go through the field filter before they are dispatched, so
        // editKey sees the filtered code; codes with a high byte of C0h or more are keys and stay
        // as they are.
        if ((k & 0xFF) >= 0x80 && (k >> 8) < 0xC0)
            k = filterFieldChar(k & 0xFF, 1, 0);
        Step step = editKey(e, k);
        if (step != Step::Stay)
            return step;
    }
}

// Set-up by mode; false when there is no card to work on.
bool setUp(Editor& e) {
    KeyboardState& kb = keyboard();
    // The help topics follow the mode values, so a new mode needs its topic at the matching place.
    const int topic = e.mode + 8;
    if (e.argument < 0) {
        openScreen(topic);
    } else {
        setWindow(WindowContent);
        clearWindow();
        // The frame of the caller stays on the screen; of its click zones just the first is kept.
        setZoneCount(1);
        drawHelpIndicator();
    }
    e.zones = zoneCount();
    showFileLine();
    setWindow(WindowContent);
    if (e.mode == EditorTemplate) {
        process().operationTitle = message(MsgTemplateTitle);
        e.titleRow = TemplateTitleRow;
        showScreenTitle(message(MsgTemplateTitle), TemplateTitleRow);
        e.position = TemplatePosition;
    } else {
        if (count() == 0 && e.mode != EditorNew) {
            fileMenu(FileMenuLoadFirst,
                     message(e.mode == EditorDelete ? MsgLoadForDelete : MsgLoadForView));
            // The file menu may have been left without loading a file, so the list is tested
            // again. After a load the screen is built up anew, and the zone count with it.
            if (count() == 0 || kb.keyShift == ShiftEscape)
                return false;
            openScreen(topic);
            e.zones = zoneCount();
        }
        showFileLine();
        setWindow(WindowContent);
        kb.helpTopic = topic;
        // The title messages must stand in the order of the mode values.
        const char* title = message(MsgEditorTitleDelete + 1 + e.mode);
        process().operationTitle = title;
        showScreenTitle(title, TitleRow);
        if (e.mode == EditorNew) {
            e.position = count();
        } else if (e.argument >= 0) {
            // An argument behind the end of the list means the last card; the list cannot be empty
            // at this point.
            e.position = std::min(e.argument, count() - 1);
        } else {
            for (;;) {
                // -1 gives up. A text that was not found (-2) or a position outside the list
                // clears the screen below the title and asks again.
                int position = cardPrompt(message(MsgCardPrompt), EditorPromptFlags);
                if (position == -1)
                    return false;
                if (position >= 0 && position < count()) {
                    e.position = position;
                    break;
                }
                setWindow(WindowContent);
                clearContentRows(TitleRow + 1, 24);
                setZoneCount(e.zones);
                showScreenTitle(title, TitleRow);
            }
        }
    }
    // Taken after the file menu and the prompt, as loading a file changes the count.
    e.entryCount = count();
    // cardPrompt leaves the typed text here; it would make editCard run the cursor along the first
    // line.
    searchText().clear();
    return true;
}

} // namespace

// With number rows starting at 120, position 197 gives q = 77 and r = 35: second pair, label,
// column 35 - 32 = 3, window cell (39, 10). Label cells lie one further right because of the
// separator. Positions outside the card are wrapped first.
FieldCell positionToField(int position) {
    const int p = wrap(position);
    FieldCell c;
    if (p < EditNumberRowsStart) {
        c.field = p / NameWidth;
        c.column = p % NameWidth;
        c.cellX = c.column + 3;
        c.cellY = c.field + 3;
        return c;
    }
    const int q = p - EditNumberRowsStart, r = q % NumberRowCells;
    const bool label = r >= NumberWidth;
    c.field = Number1 + 2 * (q / NumberRowCells) + (label ? 1 : 0);
    c.column = r % NumberWidth;
    c.cellX = r + 3 + (label ? 1 : 0);
    c.cellY = q / NumberRowCells + 9;
    return c;
}

// The inverse of positionToField for column 0. The second label starts at 120 + 42 + 32 = 194.
int fieldStartPosition(int field) {
    if (field < Number1)
        return field * NameWidth;
    const int pair = (field - Number1) / 2;
    return EditNumberRowsStart + pair * NumberRowCells + ((field - Number1) % 2 ? NumberWidth : 0);
}

// Loads the card into the field buffers and draws it in the caller's window and attribute, so that
// it also serves the line editor through cardEditContext. What the buffers held before is lost.
void drawCardBox(int position, int numberOffset) {
    RecordStore& rs = recordStore();
    rs.splitPosition = SplitNone;
    splitCard(position);
    const std::uint8_t entry = currentAttribute();
    gotoXY(1, 1);
    clearToEndOfLine();
    // Higher positions stand for something other than a card of the list and get no number.
    if (position <= LastTitledPosition) {
        writeMarkupAt(10, 1, formatText(message(MsgCardNumberTitle), {position + numberOffset}));
        setAttribute(entry);
    }
    drawBoxLines(position > LastSingleBoxPosition);
}

void drawCard(int position, int numberOffset) {
    setWindow(CardWindow);
    setAttribute(AttrNormal);
    drawCardBox(position, numberOffset);
    setWindow(WindowContent);
    setAttribute(AttrSideLabel);
    struct SideLabel {
        int message, column, row;
        bool ending; // the text ends at the column instead of starting there
    };
    // clang-format off
    // message                column row ending
    constexpr SideLabel kSideLabels[] = {
        {MsgSideLabelFirst,     16,    6,  true },   // beside Line1
        {MsgSideLabelFirst + 1, 16,    7,  true },   // beside Line2
        {MsgSideLabelFirst + 2, 52,   10,  false},   // right of Line5
        {MsgSideLabelFirst + 3, 16,   12,  true },   // beside the numbers
        {MsgSideLabelFirst + 4, 16,   13,  true },
        {MsgSideLabelFirst + 5, 16,   14,  true },
    };
    // clang-format on
    for (const SideLabel& l : kSideLabels) {
        std::string text = message(l.message);
        // A text of 6 characters that ends at column 16 starts at 16 - 6 + 1 = 11; one too long
        // for its place starts at column 1.
        int column = l.ending ? l.column - static_cast<int>(text.size()) + 1 : l.column;
        gotoXY(std::max(column, 1), l.row);
        setAttribute(AttrSideLabel);
        writeText(text);
    }
    setAttribute(AttrNormal);
}

void drawCardTitle(int position, int numberOffset) {
    WindowKeeper keep;
    // A new card arrives as position plus the selected bit. The bit is masked off before the
    // position is used, and it settles the marker without a look at the store.
    const int p = position & ~CardTitleSelectedBit;
    std::string marker;
    if (position & CardTitleSelectedBit) {
        marker = kMarkerSelected;
    } else if (p < count()) {
        int state = cardState(recordAt(p));
        if (state == StateSelected)
            marker = kMarkerSelected;
        else if (state == StateP)
            marker = message(MsgMarkerP);
        else if (state == StateDeletion)
            marker = std::string(" [^L") + '\x7F' + "]";
    }
    setWindow(CardWindow);
    setAttribute(AttrHighlight);
    gotoXY(1, 1);
    clearToEndOfLine();
    writeMarkupAt(10, 1, formatText(message(MsgCardTitle), {p + numberOffset, marker}));
    setAttribute(AttrNormal);
}

// True when the quit may go on: nothing open or changed, the changes declined, or saved. False
// keeps the program in the editor, as when the question is given up, a field is missing or the
// store refuses the card.
bool settleOpenCard() {
    Editor* e = openEditor;
    if (e == nullptr || !e->changed || e->mode == EditorDelete)
        return true;
    const bool templ = e->mode == EditorTemplate;
    int answer = askSaveCard(templ ? SaveTheTemplate : SaveTheCard, false);
    // The question wiped the key bar, and the editor may stay on the screen.
    drawBars(*e);
    if (answer <= 0)
        return answer == 0;
    RecordStore& rs = recordStore();
    if (templ) {
        joinFields(rs.cardTemplate.data());
        rs.hasTemplate = true;
        ++rs.changeCount;
    } else if (fieldBlank(Line1) || fieldBlank(Number1)) {
        // Not complete enough to keep: back to the field that is missing.
        e->notice = 1;
        e->p = fieldBlank(Line1) ? fieldStartPosition(Line1) : fieldStartPosition(Number1);
        return false;
    } else if (e->mode == EditorNew) {
        int position = saveNew(*e, false);
        if (position < 0)
            return false;
        // The same choice of result as in newCardStep.
        e->result = e->argument == EditorFromBrowserInsert ? position : e->entryCount;
    } else if (!saveExisting(*e)) {
        return false;
    }
    // Saved: what the editor shows is what the store holds.
    e->changed = false;
    std::memcpy(e->copy.data(), rs.fieldBuffers.data(), FieldBufferBytes);
    return true;
}

// 1 is yes, 0 is no, a negative value means the question was given up. It leaves the rows from
// FirstClearedRow down empty, so a caller that stays on the card has to draw the bars again.
int askSaveCard(SaveQuestion question, bool skip) {
    if (skip)
        return 1;
    WindowKeeper keep;
    clearContentRows(FirstClearedRow, 24);
    gotoXY(QuestionColumn, QuestionRow);
    writeMarkup(message(MsgSaveTemplate + question));
    int answer = askYesNo(message(MsgYesNoLetters));
    clearContentRows(FirstClearedRow, 24);
    return answer;
}

// Hands the line editor this module's search, filter and drawing, plus cursor cells that count
// within the card window.
EditContext cardEditContext() {
    EditContext context;
    context.searchList = searchCards;
    context.filterFieldChar = filterFieldChar;
    context.drawCardBox = drawCardBox;
    context.positionToField = [](int editPosition, int& column, int& line) {
        FieldCell cell = positionToField(editPosition);
        column = cell.cellX;
        line = cell.cellY;
    };
    return context;
}

// Gives a list position, -1 to leave, or -2 after a text that was not found. Empty input means the
// first card, so with an empty list the position returned can equal the count and callers have to
// check it.
int cardPrompt(const char* prompt, int flags) {
    KeyboardState& kb = keyboard();
    setWindow(WindowContent);
    gotoXY(CardPromptColumn, CardPromptRow);
    writeMarkup(prompt);
    const int promptEnd = whereX();
    const int savedTopic = kb.helpTopic;
    kb.helpTopic = HelpTopicCardPrompt;
    std::string text;
    int r = editLine(text, EditCardField, NameWidth, flags | EditAlwaysAccept, cardEditContext());
    kb.helpTopic = savedTopic;
    if (r == EditCancelled || kb.keyShift == ShiftEscape)
        return -1;
    int position = 0;
    if (r > 0) {
        // A positive result is a card chosen in the line editor, counted from 1.
        position = r - 1;
    } else if (!trimTrailingBlanks(text).empty()) {
        searchText() = text;
        position = findCard(text.c_str());
        if (position < 0) {
            showTitle(message(MsgCardNotFound), whereY() + 4);
            kb.helpTopic = HelpTopicCardNotFound;
            waitForKey(WaitNoLimit);
            kb.helpTopic = savedTopic;
            return -2;
        }
    }
    if ((flags & PromptFlagShowLine1) && position < count()) {
        splitCard(position);
        setWindow(WindowContent);
        gotoXY(promptEnd + 1, CardPromptRow);
        setAttribute(AttrNormal);
        writeText(fieldText(Line1));
    }
    return position;
}

// Sets up, then alternates between showCard and editCard until a step leaves or the list runs
// empty. The result is the argument unless a step put another position in its place, and -1 when
// set-up failed.
int runCardEditor(EditorMode mode, int argument) {
    Editor e;
    // The destructor puts the previous editor back on both ways out, so settleOpenCard does not
    // meet a pointer to an Editor that is gone, and an editor started from within another hands
    // over cleanly.
    struct OpenGuard {
        Editor* previous;
        explicit OpenGuard(Editor* now) : previous(openEditor) { openEditor = now; }
        ~OpenGuard() { openEditor = previous; }
    } guard(&e);
    e.mode = mode;
    e.argument = argument;
    e.result = argument;
    keyboard().rightButtonKey = KeyConfirm;
    setWalkingMode();
    if (!setUp(e)) {
        setWindow(WindowContent);
        return -1;
    }
    for (;;) {
        showCard(e);
        Step step = editCard(e);
        if (step == Step::Leave || (count() == 0 && e.mode != EditorNew))
            break;
        // Steps may leave the position one outside the list, and deletions shorten it; paging
        // therefore runs in a ring. The template and a new card have positions outside the list on
        // purpose and are exempt.
        if (e.mode != EditorNew && e.mode != EditorTemplate) {
            if (e.position < 0)
                e.position = count() - 1;
            if (e.position >= count())
                e.position = 0;
        } else if (e.mode == EditorNew && e.position < 0) {
            e.position = count();
        }
    }
    setWindow(WindowContent);
    setCursorShape(0);
    // Takes back the question's keyboard rate set in drawBars.
    if (mode == EditorDelete)
        setKeyboardRate(RateAfterQuestion);
    return e.result;
}

} // namespace vok
