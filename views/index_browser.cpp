// The index-tab browser: one loop that draws a page of list lines, keeps
// the selection and turns each key into a move, a mark, a search step or a
// call of the card editor.
#include "views/index_browser.h"

#include "core/help_viewer.h"
#include "core/hot_keys.h"
#include "core/message_catalog.h"
#include "core/process.h"
#include "files/card_files.h"
#include "store/list_line.h"
#include "store/record_access.h"
#include "store/record_store.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/text_format.h"
#include "views/card_editor.h"
#include "views/card_search.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

namespace vok {

namespace {

// Key values of the browser's own.
constexpr int KeyNone = 1;       // a step used the key up
constexpr int KeyHotKeyRan = -1; // dispatchHotKey ran an action
constexpr KeyCode KeyShowTabs = 0x3A20;
constexpr KeyCode KeyPadPlus = 0x4E2B;
constexpr KeyCode KeyStarOf8 = 0x092A;
constexpr KeyCode KeyBackquote = 0x2960;
constexpr int CharBackslash = 0x5C;
constexpr int CharEnter = 13;
constexpr int CharBackspace = 8;
constexpr int CharTab = 9;
constexpr int ShiftCtrlDel = 0x93;
constexpr int ShiftAltDel = 0xA3;
constexpr int ShiftBit = 1;

constexpr std::uint8_t AttrSelectedLine = 0x0E; // yellow on black
constexpr std::uint8_t AttrListLine = AttrHighlight;
constexpr std::uint8_t CharDeletionMark = 127;

// Content rows: the title is on 1, the sixteen card lines fill 3 to 18, and 19 and 20 are left for
// the tab rows and the key bar.
constexpr int TitleRow = 1;
constexpr int FirstTabRow = 19;
constexpr int KeyBarRow = 20;
constexpr int LineRowOffset = 3;   // card line i is content row i + 3
constexpr int ZoneRowOffset = 3;   // content row -> 0-based screen row
constexpr int LastClearedRow = 23; // screen row
constexpr int LineZoneLeft = 2, LineZoneRight = 78;
constexpr int HintColumnBase = 34, HintColumnMin = 44, HintColumnMax = 55, HintRightEdge = 78;
constexpr int WrapLine = 8; // a target off the page lands on this line

const char* const kTabRowFirst = " [A][B][C][D][E][F][G][H][I][J][K][L][M][N]";
const char* const kTabRowSecond = " [O][P][Q][R][S][T][U][V][W][X][Y][Z][ ][&]";
const char* const kHintSelected = " [*] ";

// The main loop goes on after Done and after Refused, which also rings the bell when no key is
// queued. Leave makes runIndexBrowser return 0 and LeaveEmpty makes it return 1.
enum class Outcome { Done, Refused, LeaveEmpty, Leave };

// Handlers don't draw a page themselves: they set nextTop, row and redraw, and the loop calls
// redrawPage and selectStep before it takes the next key. pageTop changes only in redrawPage, so a
// new nextTop needs redraw set to take effect.
struct Browser {
    int pageTop = 0, nextTop = 0, row = 0, rowsShown = 0;
    // The characters searched for so far. A first character of '&' or Tab makes it a search for
    // dial marks or for a mark class.
    std::string prefix;
    // Position of the last match, or -1. A search counts as running only while the selection
    // stands on this card.
    int found = -1;
    bool numberSearch = false;
    bool sameFirst = false;
    // A match just below the page, kept while the queued Down scrolls to it; -1 otherwise.
    // searchKey takes it instead of searching again.
    int target = -1;
    // Keys the browser gives itself. They are taken before the keyboard is read.
    int queue[2] = {0, 0};
    int queued = 0;
    bool tabsShown = false;
    // Zone count right after openScreen. Each page redraw goes back to it before adding its own
    // zones.
    int baseZones = 0;
    int keyBarZones = 0;  // zone count in front of the key bar's zones
    int highlighted = -1; // the line drawn in the selection attribute
    bool redraw = true;

    int current() const { return pageTop + row; }
};

int count() {
    return recordStore().count;
}
int lowByte(int k) {
    return k & 0xFF;
}
bool marked(int position) {
    return cardState(recordAt(position)) != StateNone;
}

// There is room for two keys, as many as placeTarget needs for its scroll step; a third is
// dropped.
void queueKey(Browser& b, int key) {
    if (b.queued < 2)
        b.queue[b.queued++] = key;
}

// Call it only while queued is above 0, since the count goes down unchecked.
int takeQueued(Browser& b) {
    int k = b.queue[0];
    b.queue[0] = b.queue[1];
    --b.queued;
    return k;
}

// Clearing the prefix also removes the hint and gives '/', space and Esc back their meaning
// outside a search.
void endSearch(Browser& b) {
    b.found = -1;
    b.numberSearch = false;
    b.prefix.clear();
}

void drawCardLine(const Browser& b, int line, bool selected) {
    setWindow(WindowContent);
    setAttribute(selected ? AttrSelectedLine : AttrListLine);
    drawListLine(b.pageTop + line, line);
    setAttribute(AttrNormal);
}

void showKeyBar(Browser& b) {
    setAttribute(AttrNormal);
    // Taken before the bar's own zones are added, so that showTabs and hideTabs can cut back to
    // this count and keep the zones of the card lines.
    b.keyBarZones = zoneCount();
    showTitleWithZones(message(MsgBrowserKeyBar), KeyBarRow, 0, ZoneRowOffset,
                       {KeyUp, KeyDown, KeyIns, KeyDel, KeyShowTabs, KeyConfirm});
}

void redrawPage(Browser& b) {
    endWalkingMode();
    keyboard().helpTopic = HelpTopicBrowser;
    // The list may have become shorter since nextTop was set; a top outside it falls back to the
    // first card.
    if (b.nextTop < 0 || b.nextTop >= count())
        b.nextTop = 0;
    b.pageTop = b.nextTop;
    setWindow(WindowContent);
    showFileLine();
    // Drops the zones of the page before, which would otherwise pile up with each redraw.
    setZoneCount(b.baseZones);
    showScreenTitle(message(MsgBrowserTitle), TitleRow);
    int line = 0;
    for (; line < BrowserPageLines && b.pageTop + line < count(); ++line) {
        drawCardLine(b, line, line == b.row);
        int screenRow = line + LineRowOffset + ZoneRowOffset;
        // A click arrives as KeyListEntry plus the line, and takeEarlyKey turns it back into a
        // line number.
        addClickZone(LineZoneLeft, screenRow, LineZoneRight, screenRow,
                     static_cast<std::uint16_t>(KeyListEntry + line));
    }
    // Less than BrowserPageLines on a short page, for example 8 when pageTop is 32 and the list
    // has 40 cards.
    b.rowsShown = line;
    // row may still lie below the last card here, with no line drawn as selected. selectStep
    // corrects row and checks this value against rowsShown before using it.
    b.highlighted = b.row;
    clearContentRows(line + LineRowOffset, LastClearedRow);
    showKeyBar(b);
    setCursorShape(0);
    b.tabsShown = false;
    b.redraw = false;
}

void showTabs(Browser& b) {
    // The second tab row takes the key bar's row, and its zones.
    setWindow(WindowContent);
    // Cutting back to the count before the key bar keeps the card lines clickable while the tabs
    // are up.
    setZoneCount(b.keyBarZones);
    showTitleWithZones(kTabRowFirst, FirstTabRow, 0, ZoneRowOffset,
                       {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N'});
    showTitleWithZones(kTabRowSecond, KeyBarRow, 0, ZoneRowOffset,
                       {'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', ' ', '&'});
    setCursorShape(0);
    b.tabsShown = true;
}

void hideTabs(Browser& b) {
    setWindow(WindowContent);
    setAttribute(AttrNormal);
    gotoXY(1, FirstTabRow);
    clearToEndOfLine();
    // Removes the zones of both tab rows; showKeyBar then adds its own again from the same count.
    setZoneCount(b.keyBarZones);
    showKeyBar(b);
    setCursorShape(0);
    b.tabsShown = false;
}

// Visible cells of a marked-up text.
int visibleLength(const std::string& text) {
    int n = 0;
    // "a^Lb" counts 2: the caret takes the character after it along, and '|' and the skip byte
    // take no cell either.
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<std::uint8_t>(text[i]);
        if (c == '^') {
            ++i;
            continue;
        }
        if (c != '|' && c != MarkupSkipByte)
            ++n;
    }
    return n;
}

std::string hintText(const Browser& b) {
    if (b.prefix[0] == '&')
        return formatText(message(MsgHintDialMark), {b.prefix});
    if (b.prefix[0] == '\t') {
        // In a Tab search the hint shows the mark of the card the selection stands on, so it is
        // read afresh at each call.
        int state = cardState(recordAt(b.current()));
        if (state == StateDeletion)
            return std::string(" [^L") + static_cast<char>(CharDeletionMark) + "]";
        if (state == StateSelected)
            return kHintSelected;
        return formatText(message(MsgHintTabClass), {b.prefix});
    }
    return formatText(message(MsgHintPrefix), {b.prefix});
}

void writeHint(const Browser& b) {
    std::string text = hintText(b);
    splitCard(b.current());
    // The hint follows the telephone number: 15 characters give column 49. Lengths of 5 or 25 give
    // 39 or 59, outside 44 to 55, and fall back to 44.
    int column = HintColumnBase + trimmedLength(fieldBuffer(Number1));
    if (column < HintColumnMin || column > HintColumnMax)
        column = HintColumnMin;
    // Moves a long hint left so that it ends by the right edge: with 30 visible cells, column 49
    // becomes 48.
    column = std::max(1, std::min(column, HintRightEdge - visibleLength(text)));
    ScreenState& s = screen();
    setWindow(WindowContent);
    setAttribute(AttrSelectedLine);
    // A shared screen setting, so it must be cleared again right after the hint is written.
    s.keepBackground = true;
    writeMarkupAt(column, b.row + LineRowOffset, text);
    s.keepBackground = false;
    setAttribute(AttrNormal);
}

// Runs before each key is taken. Handlers may therefore leave row out of range or the old line
// still highlighted; both are put right here.
void selectStep(Browser& b) {
    if (b.row < 0 || b.current() >= count())
        b.row = b.rowsShown - 1;
    if (b.row < 0)
        b.row = 0;
    // Repaints the line selected before, unless there is none or it no longer holds a card.
    // takeEarlyKey sets highlighted to -1 when it has already repainted that line.
    if (b.highlighted >= 0 && b.highlighted != b.row && b.highlighted < b.rowsShown &&
        b.pageTop + b.highlighted < count())
        drawCardLine(b, b.highlighted, false);
    drawCardLine(b, b.row, true);
    b.highlighted = b.row;
    process().currentPosition = b.current();
    // This is how a plain move ends a search: the handlers for arrows and paging leave found
    // alone, and the mismatch shows up here.
    if (b.current() != b.found)
        endSearch(b);
    if (!b.prefix.empty() && b.found >= 0)
        writeHint(b);
    setCursorShape(0);
}

// Moves the selection to card t: on the page only the line moves; off the
// page a new page is drawn with t on line 8 (or on top when it follows the
// page's last line while the search runs through one initial).
void placeTarget(Browser& b, int t, bool edge, int key, bool forceRedraw) {
    int d = t - b.pageTop;
    // The match is the card right below the page. Down scrolls one line, and the repeated key then
    // reaches searchKey with target set. The key must come again because selectStep ends the
    // search in between, and searchKey has to build prefix and found anew.
    if (d == BrowserPageLines && edge) {
        b.target = t;
        queueKey(b, KeyDown);
        queueKey(b, key);
        return;
    }
    b.target = -1;
    if (d >= 0 && d < BrowserPageLines) {
        b.row = d;
        // The top stays, but the cards on the page may have changed or shifted, so drawing one
        // line is not enough.
        if (forceRedraw) {
            b.nextTop = b.pageTop;
            b.redraw = true;
        }
        return;
    }
    if (edge) {
        b.nextTop = t;
        b.row = 0;
    } else if (t > WrapLine) {
        b.nextTop = t - WrapLine;
        b.row = WrapLine;
    } else {
        b.nextTop = 0;
        b.row = t;
    }
    b.redraw = true;
}

// After the editor: a hot key other than the browser's own leaves; the
// browser's own is dropped, since the browser is already running.
bool hotKeyLeaves() {
    KeyboardState& kb = keyboard();
    // On leaving, pendingHotKey is kept, so that the caller can still see which key to run.
    if (kb.keyShift == ShiftEscape && (kb.pendingHotKey & 0xFF) != hotKeyLetter(HotKeyBrowser))
        return true;
    kb.pendingHotKey = 0;
    return false;
}

Outcome restoreDeleted(Browser& b) {
    RecordStore& rs = recordStore();
    if (!stackHasEntries())
        return Outcome::Refused;
    // The card leaves the stack only once it is sure to fit back.
    std::uint32_t length = static_cast<std::uint32_t>(
        strnlen(reinterpret_cast<const char*>(area() + rs.stackTop), CardTextBytes));
    // Must come before popDeleted: a refusal here leaves the card on the stack.
    if (!ensureRoomForCard(length + RecordOverhead))
        return Outcome::Refused;
    char text[CardTextBytes];
    std::int16_t number = 0;
    if (!popDeleted(text, sizeof text, number))
        return Outcome::Refused;
    // Inserting moves the positions of the cards behind it, so the old match position no longer
    // holds.
    b.found = -1;
    int position = insertSorted(text, number, 0, 0);
    if (position < 0)
        return Outcome::Refused;
    // Takes back the change that deleteCurrent counted for this card.
    --rs.changeCount;
    // The same call that Del makes on a card without the deletion mark.
    toggleSelect(position, true);
    placeTarget(b, position, false, 0, true);
    return Outcome::Done;
}

// Deletes the deletion-marked current card onto the stack; the key that
// follows (End on the list's last card) comes back through k.
Outcome deleteCurrent(Browser& b, int& k) {
    RecordStore& rs = recordStore();
    int position = b.current();
    std::uint32_t place = recordAt(position);
    // The text and number are copied before deleteAt, because place refers to the record being
    // removed. The zeroed buffer and the length one short of its size keep the copy terminated.
    char text[CardTextBytes] = {};
    std::strncpy(text, textOf(place), sizeof text - 1);
    std::int16_t number = numberOf(place);
    deleteAt(position);
    pushDeleted(text, number);
    ++rs.changeCount;
    // The next card moves into the found card's place: the search is over.
    endSearch(b);
    if (count() == 0)
        return Outcome::LeaveEmpty;
    // The last card of the list is gone, so the selection needs a new place. With 33 cards and
    // position 32 deleted, the shifted End sets top 16 and row 15, which is card 31.
    if (position >= count()) {
        k = KeyEnd;
        keyboard().keyShift = ShiftBit;
        return Outcome::Done;
    }
    b.nextTop = b.pageTop;
    b.redraw = true;
    // Tells residueKey that nothing is left to run. The row is unchanged, so the selection is now
    // on the card that followed.
    k = KeyNone;
    return Outcome::Done;
}

// Either extends the running search by one character or starts a new one. Both ways end in
// placeTarget, with found set to the match so that selectStep keeps the search alive.
Outcome searchKey(Browser& b, int k) {
    KeyboardState& kb = keyboard();
    const int c = upcaseChar(static_cast<std::uint8_t>(lowByte(k)));
    // Keys without a character in the low byte, such as unassigned function keys, end here with
    // the bell.
    if (c == 0)
        return Outcome::Refused;
    const int cur = b.current();
    int t = -1;
    bool fromContinue = false;

    // The search goes on only from the card it found and without Shift. A shifted letter starts a
    // new search, and so does any letter under Caps Lock, since takeEarlyKey sets the shift for
    // it.
    if (b.found == cur && b.target < 0 && c != CharTab && kb.keyShift == 0) {
        const bool numbers = kb.keyModified != 0 || b.numberSearch;
        int f = filterFieldChar(lowByte(k), 0, numbers ? Number1 : 1);
        if (f != 0 || c == CharBackspace) {
            fromContinue = true;
            int start = cur;
            if (c == CharBackspace) {
                // "SCH" becomes "SC" and is searched from the current card. A single character is
                // kept, and the search moves on from the next card instead.
                if (b.prefix.size() > 1)
                    b.prefix.pop_back();
                else
                    start = cur + 1;
            } else if (static_cast<int>(b.prefix.size()) < SearchPrefixMax) {
                b.prefix += static_cast<char>(f);
            } else {
                return Outcome::Refused;
            }
            kb.keyShift = 0;
            // Once begun, a number search goes on without the modifier key, because searchCards
            // takes its kind of search from keyModified.
            if (b.numberSearch)
                kb.keyModified = 1;
            // Starting at the current card keeps the selection in place when that card matches the
            // new prefix too.
            t = searchCards(b.prefix.c_str(), start, SearchIncremental);
            if (t < 0)
                t = searchCards(b.prefix.c_str(), 0, SearchIncremental);
            if (t < 0) {
                // When the longer prefix finds nothing, the character may be meant as a new start.
                // After "S", a second S finds no "SS" and goes on to the next card with S; an X
                // finds no "SX" and starts a search for X.
                const bool restart = f == static_cast<unsigned char>(b.prefix[0]) ||
                                     b.prefix.size() < 3 || (b.numberSearch && isNameChar(f)) ||
                                     (!b.numberSearch && kb.keyModified != 0 && isNumberChar(f));
                if (restart && c != CharBackspace) {
                    b.prefix.resize(1);
                    queueKey(b, f);
                    // The shift sends the queued character into the branch for new searches. found
                    // and the first character of the prefix stay, so that branch can tell a
                    // repeated initial from a new one.
                    kb.keyShift = ShiftBit;
                    b.found = cur;
                    return Outcome::Done;
                }
                // Refused: the selection stays and the search ends, so the
                // next letter starts a new one.
                endSearch(b);
                return Outcome::Refused;
            }
            b.found = t;
        }
    }

    if (!fromContinue) {
        int ch = c;
        if (kb.keyModified != 0 && ch == 'G')
            ch = '#';
        if (ch == CharBackspace)
            return Outcome::Refused;
        // Compared before the prefix is overwritten. A repeated initial must search from the next
        // card, or it would find the current one again.
        b.sameFirst = !b.prefix.empty() && ch == static_cast<unsigned char>(b.prefix[0]);
        b.prefix.assign(1, static_cast<char>(ch));
        b.found = -1;
        b.numberSearch = false;
        if (b.target < 0) {
            bool allowed = ch == CharTab || ch == '&' ||
                           (kb.keyModified != 0 ? isNumberChar(ch) : isNameChar(ch));
            // Cleared before the searches, since their match type depends on it.
            kb.keyShift = 0;
            // Tries the whole list from the top first, so a character without a match is refused
            // before the selection moves.
            if (!allowed || searchCards(b.prefix.c_str(), 0, SearchIncremental) < 0)
                return Outcome::Refused;
        }
        t = b.target >= 0
                ? b.target
                : searchCards(b.prefix.c_str(), cur + (b.sameFirst ? 1 : 0), SearchIncremental);
        b.found = t;
        b.sameFirst = true;
        // Remembered so that the next characters extend a number search even without the modifier.
        if (kb.keyModified != 0 && isNumberChar(ch))
            b.numberSearch = true;
        if (t < 0)
            return Outcome::Refused;
    }

    // Fills the field buffers with the card the selection is still on; the test for edge reads its
    // first line.
    splitCard(cur);
    bool edge =
        b.row == BrowserPageLines - 1 && static_cast<unsigned char>(fieldBuffer(Line1)[0]) == c;
    placeTarget(b, t, edge, k, false);
    return Outcome::Done;
}

// After the card editor returned: the page comes back, on the card it
// reported when that is another one.
Outcome afterEditor(Browser& b, int editorResult, int countBefore, bool insert) {
    recordStore().splitPosition = SplitNone;
    if (insert)
        openScreen(HelpTopicBrowser);
    else
        clearContentRows(1, 24);
    if (hotKeyLeaves())
        return Outcome::Leave;
    if (count() == 0)
        return Outcome::LeaveEmpty;
    b.found = -1;
    b.nextTop = b.pageTop;
    b.redraw = true;
    // A new card is selected only if the count grew, so a cancelled insert leaves the selection
    // alone. After viewing, the move is made only when the editor reports another card.
    bool toTarget = insert ? count() > countBefore && editorResult >= 0
                           : editorResult >= 0 && editorResult != b.current();
    if (toTarget && editorResult < count())
        placeTarget(b, editorResult, false, 0, true);
    return Outcome::Done;
}

// Keys that end or redirect handling before any folding: list clicks, the
// tabs, a hot key that ran, F1. Empty when the key goes on.
std::optional<Outcome> takeEarlyKey(Browser& b, int& k) {
    KeyboardState& kb = keyboard();
    // Character codes from 0x80 up are folded by the field rule to what a search can use. Negative
    // values and key codes with a high byte of 0xC0 or more, the list clicks among them, must pass
    // unchanged.
    if (k >= 0 && k != KeyNone && lowByte(k) >= 0x80 && (k >> 8) < 0xC0)
        k = filterFieldChar(lowByte(k), 1, 0);
    // Any key takes the tabs down. A plain character, as the tabs themselves send, gets the shift
    // bit, so it starts a new search instead of extending the old one.
    if (b.tabsShown) {
        hideTabs(b);
        if (k > 0 && (k >> 8) == 0)
            kb.keyShift |= ShiftBit;
    }
    // A click on another line only selects it; a click on the selected line acts as Enter and
    // opens the card.
    if (k >= KeyListEntry && k < KeyListEntry + 0x100) {
        int line = k - KeyListEntry;
        drawCardLine(b, b.row, false);
        b.highlighted = -1;
        if (line != b.row) {
            b.row = line;
            return Outcome::Done;
        }
        k = KeyEnter;
    }
    if (k == KeyShowTabs) {
        showTabs(b);
        return Outcome::Done;
    }
    // The action may have drawn over the screen, so it is opened again and the page redrawn at the
    // same top.
    if (k == KeyHotKeyRan) {
        b.nextTop = b.pageTop;
        openScreen(HelpTopicBrowser);
        b.redraw = true;
        return Outcome::Done;
    }
    if (k == KeyNone)
        return Outcome::Done;
    const int ch = lowByte(k);
    if (kb.capsLock && ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')))
        kb.keyShift |= ShiftBit;
    if (k == KeyF1) {
        showText(HelpTopicBrowser);
        return Outcome::Done;
    }
    // Without this, the Shift that belongs to typing the star would make searchKey start a new
    // search.
    if (k == KeyStarOf8)
        kb.keyShift = 0;
    return std::nullopt;
}

// Folds the keys that stand for others: '/' and a space are the mark key,
// the back quote is Tab, Left and Right walk while they mark, and a
// shifted Down or Up marks on the way.
int foldKey(Browser& b, int k) {
    KeyboardState& kb = keyboard();
    const int ch = lowByte(k);
    if (ch == '/') {
        k = CharBackslash;
        kb.keyVariant = 1;
    } else if (ch == ' ' && (b.prefix.empty() || kb.keyShift != 0)) {
        k = CharBackslash;
        kb.keyShift = 0;
    } else if (k == KeyBackquote) {
        k = KeyTab;
        kb.keyVariant = 1;
    }

    if (k == KeyLeft) {
        k = KeyDown;
        // A marked card inverts the shift: plain Left toggles its mark and goes down, shifted Left
        // only goes down. On an unmarked card it is the other way round.
        if (marked(b.current()))
            kb.keyShift = kb.keyShift ? 0 : ShiftBit;
    } else if (k == KeyRight) {
        k = KeyUp;
        const bool isMarked = marked(b.current());
        // Right treats the card it leaves like Left does, toggling here and then moving up without
        // the shift.
        if ((kb.keyShift == 0 && isMarked) || (kb.keyShift != 0 && !isMarked)) {
            toggleSelect(b.current(), kb.keyVariant != 0);
            kb.keyShift = 0;
        } else if (b.current() > 0 && marked(b.current() - 1)) {
            kb.keyShift = kb.keyShift ? 0 : ShiftBit;
        }
    }

    // Down marks the card it leaves, so the mark runs now and the move is queued. Up marks the
    // card it reaches, so the move runs now and the mark is queued.
    if (kb.keyShift != 0 && k == KeyDown) {
        queueKey(b, KeyDown);
        k = CharBackslash;
        kb.keyShift = 0;
    } else if (kb.keyShift != 0 && k == KeyUp) {
        queueKey(b, CharBackslash);
        kb.keyShift = 0;
    }
    return k;
}

// With the shift it goes to the first card of the list, without it to the top line of the page.
Outcome moveHome(Browser& b) {
    if (keyboard().keyShift != 0) {
        b.nextTop = 0;
        b.redraw = true;
    }
    b.row = 0;
    return Outcome::Done;
}

Outcome moveEnd(Browser& b) {
    if (keyboard().keyShift != 0) {
        // 40 cards give top 24 and row 15, the last card. With fewer than 16, row 15 lies below
        // the list and selectStep brings it back.
        b.nextTop = std::max(0, count() - BrowserPageLines);
        b.row = BrowserPageLines - 1;
        b.redraw = true;
    } else {
        b.row = b.rowsShown - 1;
    }
    return Outcome::Done;
}

// The next page, or on the last page its last card.
Outcome pageDown(Browser& b) {
    if (b.pageTop + BrowserPageLines < count()) {
        b.nextTop = b.pageTop + BrowserPageLines;
        b.row = 0;
        b.redraw = true;
        return Outcome::Done;
    }
    // The shift makes moveEnd go to the end of the list instead of the end of the page.
    keyboard().keyShift = ShiftBit;
    return moveEnd(b);
}

Outcome pageUp(Browser& b) {
    if (b.pageTop > 0) {
        // From top 20 the new page starts at 4 and the selection is on card 19, right above the
        // old top.
        b.nextTop = std::max(0, b.pageTop - BrowserPageLines);
        b.row = BrowserPageLines - 1;
        b.redraw = true;
    } else {
        b.row = 0;
    }
    return Outcome::Done;
}

// Down from the last card goes round to the first.
Outcome moveDown(Browser& b) {
    if (b.current() >= count() - 1)
        placeTarget(b, 0, false, 0, true);
    else if (b.row >= BrowserPageLines - 1) {
        // On the bottom line the list scrolls by one and row stays, which puts the selection on
        // the next card.
        b.nextTop = b.pageTop + 1;
        b.redraw = true;
    } else {
        ++b.row;
    }
    return Outcome::Done;
}

// Up from the first card goes round to the last.
Outcome moveUp(Browser& b) {
    if (b.row > 0) {
        --b.row;
    } else if (b.pageTop > 0) {
        b.nextTop = b.pageTop - 1;
        b.redraw = true;
    } else {
        // moveEnd runs on the next pass. The shift set here still holds then, because a queued key
        // is taken without reading the keyboard.
        keyboard().keyShift = ShiftBit;
        queueKey(b, KeyEnd);
    }
    return Outcome::Done;
}

struct BrowserKeyRow {
    int key;
    Outcome (*run)(Browser& b);
};

// clang-format off
// key         what it does
constexpr BrowserKeyRow kBrowserKeys[] = {
    {KeyHome,    moveHome},
    {KeyEnd,     moveEnd},
    {KeyPgDn,    pageDown},
    {KeyPgUp,    pageUp},
    {KeyDown,    moveDown},
    {KeyUp,      moveUp},
    {KeyPadPlus, restoreDeleted},
};
// clang-format on

const BrowserKeyRow* rowOfKey(int k) {
    // Compares the whole key code after foldKey; a null result sends the key to residueKey.
    for (const BrowserKeyRow& row : kBrowserKeys)
        if (row.key == k)
            return &row;
    return nullptr;
}

// The keys whose meaning depends on the marks, the search or the card:
// Ins, Del, Enter, Esc, the P key and the mark key; anything else searches.
Outcome residueKey(Browser& b, int k) {
    KeyboardState& kb = keyboard();
    if (k == KeyIns) {
        if (kb.keyShift != 0) {
            revertMarks();
            b.nextTop = b.pageTop;
            b.redraw = true;
            return Outcome::Done;
        }
        // afterEditor compares this with the new count to tell whether a card was added.
        int before = count();
        int result = runCardEditor(EditorNew, EditorFromBrowserInsert);
        return afterEditor(b, result, before, true);
    }
    // Deleting takes two presses: the first sets the deletion mark through the mark key, the
    // second removes the marked card. With Shift, Del goes to the clearing of marks below.
    if (k == KeyDel) {
        if (kb.keyShift != 0) {
            k = CharBackslash;
        } else if (cardState(recordAt(b.current())) != StateDeletion) {
            k = CharBackslash;
            kb.keyVariant = 1;
        } else {
            Outcome o = deleteCurrent(b, k);
            if (o != Outcome::Done || k == KeyNone)
                return o;
            // The deletion may leave a move to the end of the list.
            if (const BrowserKeyRow* row = rowOfKey(k))
                return row->run(b);
        }
    }
    if (lowByte(k) == CharEnter) {
        int result = runCardEditor(EditorView, b.current());
        return afterEditor(b, result, count(), false);
    }

    switch (lowByte(k)) {
    // During a search the first Esc only ends the search; the next one leaves the browser.
    case CharEsc:
        if (b.prefix.empty())
            return Outcome::Leave;
        endSearch(b);
        return Outcome::Done;
    case '|':
        endSearch(b);
        toggleP(b.current());
        return Outcome::Done;
    case CharBackslash:
        endSearch(b);
        if (kb.keyShift == 0) {
            toggleSelect(b.current(), kb.keyVariant != 0);
        } else {
            // keyShift holds the whole shift state here, not just a flag, and its value chooses
            // how much is cleared.
            clearMarks(kb.keyShift == ShiftCtrlDel  ? ClearAllMarksAndP
                       : kb.keyShift == ShiftAltDel ? ClearAllMarks
                                                    : ClearKeepingDeletionAndP);
            b.nextTop = b.pageTop;
            b.redraw = true;
        }
        return Outcome::Done;
    default:
        break;
    }
    return searchKey(b, k);
}

Outcome handleKey(Browser& b, int k) {
    // The handlers below read the record at the current position, so an empty list must not get
    // past this point.
    if (count() == 0)
        return Outcome::LeaveEmpty;
    // The order matters: clicks and special codes are settled first, then foldKey may replace the
    // key, and only the result is looked up in the table.
    if (std::optional<Outcome> early = takeEarlyKey(b, k))
        return *early;
    k = foldKey(b, k);
    if (const BrowserKeyRow* row = rowOfKey(k))
        return row->run(b);
    return residueKey(b, k);
}

} // namespace

int clearContentRows(int first, int last) {
    // With output suppressed the cursor is not moved either.
    if (screen().outputSuppressed)
        return first;
    setWindow(WindowContent);
    setAttribute(AttrNormal);
    const int top = WindowContent.top;
    // first is a content row and last a screen row, so first is converted: with a window top of 5,
    // content row 3 is screen row 7. The window's bottom also limits the loop.
    for (int screenRow = first + top - 1; screenRow <= last && screenRow <= WindowContent.bottom;
         ++screenRow) {
        gotoXY(1, screenRow - top + 1);
        clearToEndOfLine();
    }
    gotoXY(1, first);
    return first;
}

int runIndexBrowser() {
    if (count() == 0) {
        fileMenu(FileMenuLoadFirst, message(MsgLoadForBrowser));
        if (count() == 0)
            return 0;
    }
    openScreen(HelpTopicBrowser);
    Browser b;
    // Must follow openScreen, so that the zones present at that point survive the page redraws.
    b.baseZones = zoneCount();
    keyboard().rightButtonKey = KeyConfirm;

    for (;;) {
        if (b.redraw)
            redrawPage(b);
        if (count() == 0)
            return 1;
        selectStep(b);
        // Queued keys skip both the keyboard and dispatchHotKey, so the shift state a handler left
        // for them is unchanged.
        int k = b.queued > 0 ? takeQueued(b) : dispatchHotKey(readKey());
        Outcome o = handleKey(b, k);
        if (o == Outcome::Leave) {
            setWindow(WindowContent);
            return 0;
        }
        if (o == Outcome::LeaveEmpty)
            return 1;
        // A refusal with a key still waiting is only a step on the way, so the bell stays silent.
        if (o == Outcome::Refused && b.queued == 0)
            writeChar(CharBell);
    }
}

} // namespace vok
