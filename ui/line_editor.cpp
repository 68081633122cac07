// The line editor: typing under a character rule, the starting text, the
// Enter and Esc rules, and list mode over the record store's current list.
#include "ui/line_editor.h"

#include "core/process.h"
#include "store/record_access.h"
#include "store/record_store.h"
#include "ui/file_picker.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace vok {

namespace {

constexpr const char* FileNameExtras = "-_!(){}#~&@$^'`";
constexpr const char* TextExtras = " ,.";
// Each digit is the highest one allowed at that position, and the other characters must be typed
// as they stand. The check goes digit by digit and not by the whole value: position 0 takes 0 to
// 2, position 3 takes 0 to 5.
constexpr const char* TimeDateMask = "29:59/39-19-99";
constexpr const char* NameFieldExtras = "#*,. ";
constexpr const char* NumberFieldExtras = "#MP*TX,. ";
constexpr int NameFieldIndex = 1;
constexpr int NumberFieldIndex = 5;
constexpr char DialMark = '&';
constexpr std::uint8_t CharBackspace = 8;
constexpr std::uint8_t CharEnter = 13;
constexpr std::uint8_t NoBellCode = 1;
// Start value of autoMark, which run() lowers by one per pass. The queued PgDn is handled at
// KeyPgDn - 1, and the user's first own key at KeyPgDn - 2, which is FirstOwnKeyMark.
constexpr int AutoSearchMark = KeyPgDn;
constexpr int FirstOwnKeyMark = KeyPgDn - 2;
constexpr int PreviewLeft = 18, PreviewTop = 12, PreviewRight = 79, PreviewBottom = 24;
constexpr int ExtensionFileKindCsv = 3;
constexpr int TextCardPositions = 120; // Line1..Line5, 24 cells each
constexpr int NumberPairCells = 42;    // a number of 32 and its label of 10

bool isAsciiLetter(int ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}
bool isDigit(int ch) {
    return ch >= '0' && ch <= '9';
}
bool inSet(int ch, const char* set) {
    // strchr also finds the terminating zero, so without the first test an extended key (character
    // 0) would count as a member of the set.
    return ch != 0 && std::strchr(set, ch) != nullptr;
}

bool fileNameChar(int ch) {
    return isAsciiLetter(ch) || isDigit(ch) || inSet(ch, FileNameExtras) || ch >= 0x80;
}

// Card-field characters for names (field 1) and numbers (field 5) when the
// caller lends no filter of its own.
int defaultFieldFilter(int ch, int, int field) {
    ch = upcaseChar(static_cast<std::uint8_t>(ch));
    if (field == NumberFieldIndex) {
        // The character is upper-cased by now, so 'g' and 'G' both pass as '#' in a number field.
        if (ch == 'G')
            return '#';
        return (isDigit(ch) || inSet(ch, NumberFieldExtras)) ? ch : 0;
    }
    return (isDigit(ch) || isAsciiLetter(ch) || inSet(ch, NameFieldExtras)) ? ch : 0;
}

int filterField(const EditContext& context, int ch, int position, int field) {
    if (context.filterFieldChar)
        return context.filterFieldChar(ch, position, field);
    return defaultFieldFilter(ch, position, field);
}

// ch is the upper-cased character, raw the one read, and c the cell it would go to. Typing
// overwrites, so the neighbours of the new character are text[c - 1] and text[c + 1].
bool allowedByMode(const EditContext& context, int mode, int ch, int raw, int c,
                   const std::string& text) {
    switch (mode) {
    case EditFileName:
        return fileNameChar(ch);
    case EditText:
        return isAsciiLetter(ch) || isDigit(ch) || inSet(ch, TextExtras);
    case EditOutputName:
        if (ch == '.')
            return text.find('.') == std::string::npos;
        return isAsciiLetter(ch) || isDigit(ch);
    case EditPath: {
        // A backslash may open the path, but further on it may not stand beside another one. "C:\"
        // passes as a letter at 0, the colon at 1 (the one place for it) and the backslash at 2.
        if (ch == '\\') {
            if (c == 0)
                return true;
            bool before = c > 0 && text[static_cast<std::size_t>(c - 1)] == '\\';
            bool behind = static_cast<std::size_t>(c + 1) < text.size() &&
                          text[static_cast<std::size_t>(c + 1)] == '\\';
            return !before && !behind;
        }
        if (ch == ':')
            return c == 1;
        return fileNameChar(ch);
    }
    case EditCardField:
        // The editor doesn't know which card field the text is for, so a character passes when
        // either the name rule or the number rule takes it. The filter result counts here only as
        // zero or not zero.
        return filterField(context, ch, c, NameFieldIndex) != 0 ||
               filterField(context, ch, c, NumberFieldIndex) != 0;
    case EditTimeDate: {
        // Behind the last mask cell there is nothing to compare with, so further characters are
        // refused.
        if (c < 0 || c >= static_cast<int>(std::strlen(TimeDateMask)))
            return false;
        char m = TimeDateMask[c];
        if (isDigit(m))
            return isDigit(ch) && ch <= m;
        return ch == m;
    }
    case EditFreeText:
        // Tests the character as read; control codes such as Backspace and Enter stay below 32 and
        // go on to the editing keys.
        return raw >= 32;
    case EditNameWithExtension:
        if (ch == '.')
            return text.find('.') == std::string::npos;
        return fileNameChar(ch);
    default:
        return isDigit(ch);
    }
}

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    // An empty prefix counts as no match, so redrawCompletion then highlights the whole text.
    if (prefix.empty() || prefix.size() > text.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (upcaseChar(static_cast<std::uint8_t>(text[i])) !=
            upcaseChar(static_cast<std::uint8_t>(prefix[i])))
            return false;
    return true;
}

void bell() {
    writeChar(CharBell);
}

void clearPreview(int flags, const EditContext& context) {
    showCardPreview(-1, flags, "", context);
}

std::string firstLineOf(int position) {
    // Works on a copy, so that cutting at the line break leaves the stored record whole.
    std::string line = textOf(recordAt(position));
    return cutAtLineBreak(line);
}

// One call of the editor.
struct Editor {
    Editor(std::string& text_, int mode_, int maxLength_, int flags_, const EditContext& context_)
        : out(text_), mode(mode_), maxLength(maxLength_), flags(flags_), context(context_) {}
    // Receives the text only in leave(); until then the edit lives in the member text.
    std::string& out;
    int mode, maxLength, flags;
    const EditContext& context;
    // s and r are the screen cell of the first field character, c is the cursor's index in text. c
    // stays within 0 ... text.size(), and text.size() within maxLength; blankFieldFrom and
    // backspace rely on both.
    int s = 0, r = 0, c = 0;
    std::string text;
    std::string startingText;
    // True while a starting text has not been typed over. Esc at the field's start then leaves at
    // once, and the first typed character replaces the text from the cursor on.
    bool pending = false;
    // choice is the entry the last search found, -1 when the text stands for itself; enter() turns
    // it into the result. listPos and lastDir (1 down, -1 up, 0 fresh) belong to the walk with Up
    // and Down, see listKey.
    int choice = -1, lastFound = -1, listPos = 0, lastDir = 0, autoMark = -1;
    KeyCode queued = 0;
    bool helpAvailable = false;

    std::string shown(const std::string& t) const {
        return (flags & EditMasked) ? std::string(t.size(), '*') : t;
    }

    // from must not exceed maxLength, as the difference becomes an unsigned length. The cursor
    // ends at from, ready for the new text.
    void blankFieldFrom(int from) {
        gotoXY(s + from, r);
        writeText(std::string(static_cast<std::size_t>(maxLength - from), ' '));
        gotoXY(s + from, r);
    }

    // The one way out of the editor. The caller's string is overwritten for Esc as well, so a
    // caller has to look at the result before using it.
    int leave(int result) {
        setCursorShape(1);
        drawBottomBorder(25);
        if (!(flags & EditKeepList))
            closeSecondaryList();
        gotoXY(s, r);
        out = text;
        return result;
    }

    void setup() {
        // Taken before the field is drawn: the " [" written below fills the two cells before the
        // first character.
        s = whereX() + 2;
        r = whereY();
        // KeyConfirm has 13 as its low byte, so a right click runs through the same Enter branch
        // of editKey as the Enter key.
        keyboard().rightButtonKey = KeyConfirm;
        addClickZone(s, r + 3, s + maxLength, r + 3, KeyEnter);
        helpAvailable = keyReaderCalls().helpExists(keyboard().helpTopic);
        // The mask joins EditAutoSearch, EditKeepStart, EditOfferStart, EditOfferAndSearch and
        // EditPlainStart. Without one of them the caller's text is ignored and the field starts
        // empty.
        if (flags & 0x0F40)
            startingText = out.substr(0, static_cast<std::size_t>(maxLength));
        pending = !startingText.empty();
        text.clear();
        ProcessState& p = process();
        p.errorText.clear();
        writeText(" [" + std::string(static_cast<std::size_t>(maxLength), ' ') + "]");
        const int kind = context.fileKind;
        if ((flags & EditShowExtension) && mode == EditFileName)
            writeText(nameWithExtension(kind, ""));
        gotoXY(s, r);
        setCursorShape(1);
        lineEditor().previewedCard = -1;
        if (pending) {
            // errorText serves as scratch space for the full path. When EditAutoSearch is the only
            // starting flag, the text is offered only if a file of that name exists; the 0x0F00
            // flags offer it unchecked.
            p.errorText = p.browseDrive + p.browseDir + startingText +
                          (kind == ExtensionFileKindCsv ? ".CSV" : ".VOK");
            if ((flags & 0x0F00) || fileExists(p.errorText)) {
                text = startingText;
                if (!(flags & EditPlainStart))
                    setAttribute(AttrHighlight);
                writeText(shown(text));
                setAttribute(AttrNormal);
                // The cursor returns to the first cell, so that typing replaces the offered text
                // and Enter takes it as it is.
                gotoXY(s, r);
                if (flags & (EditOfferAndSearch | EditAutoSearch)) {
                    // The queued key makes the first pass of run() search the list for the offered
                    // text before a key is read.
                    queued = KeyPgDn;
                    autoMark = AutoSearchMark;
                }
            }
            p.errorText.clear();
        } else if (flags & EditAutoSearch) {
            queued = KeyPgDn;
            autoMark = AutoSearchMark;
        }
        lineEditor().dialRotation = 0;
        lastDir = listPos = 0;
        // A queued key doesn't pass through waitKey, which would set the flag anew. A modifier
        // left from an earlier read would turn the queued PgDn of a dial prompt into a step to the
        // next number.
        keyboard().keyModified = 0;
        lineEditor().searchText.clear();
        c = 0;
    }

    // Esc: false when the editor is left.
    bool escape() {
        LineEditorState& le = lineEditor();
        // Esc leaves when the field is empty, when the offered text is untouched with the cursor
        // at its start, or when keyShift holds ShiftEscape. Otherwise it takes back one step and
        // editing goes on.
        if (text.empty() || (pending && c == 0) || keyboard().keyShift == ShiftEscape)
            return false;
        c = lastDir = listPos = 0;
        le.dialRotation = 0;
        if (!(flags & EditKeepStart)) {
            text.clear();
            blankFieldFrom(0);
        }
        gotoXY(s, r);
        choice = -1;
        clearPreview(flags, context);
        // Esc after a search returns to what was searched for. With "MU" typed and "MUELLER" found
        // by PgDn, the first Esc shows "MU" again, the second empties the field and the third
        // leaves.
        if (!le.searchText.empty()) {
            if (process().monoDisplay)
                screen().outputAttribute = AttrMonoBright;
            // When Esc is the first key after the automatic search, the search text came from the
            // caller and not from typing, so it isn't put back.
            if (lastFound >= 0 && autoMark != FirstOwnKeyMark) {
                text = le.searchText.substr(0, static_cast<std::size_t>(maxLength));
                blankFieldFrom(0);
                writeText(shown(text));
            }
            le.searchText.clear();
            c = static_cast<int>(text.size());
            gotoXY(s + c, r);
        }
        return true;
    }

    // dir 0 walks the list with Up and Down, dir 1 or -1 searches it with PgDn or PgUp. The list
    // must not be empty: with count 0 the wrapping loops below would not end. run() checks this.
    void listKey(KeyCode k, int dir) {
        LineEditorState& le = lineEditor();
        const int count = recordStore().count;
        if (dir != 0) {
            int m = -1;
            // The first search takes the current text as search text and starts at 0 for PgDn or
            // -2 for PgUp. Later ones keep that search text, though the field may now show the
            // entry found, and go on beside choice.
            if (choice < 0) {
                le.searchText = text;
                if (context.searchList)
                    m = context.searchList(le.searchText.c_str(), -1 + dir, dir);
            } else if (context.searchList) {
                m = context.searchList(le.searchText.c_str(), choice + dir, dir);
            }
            // A position behind the list counts as a miss. choice is then -1, so the next search
            // begins afresh with the text in the field.
            if (m >= count)
                m = -1;
            choice = m;
            lastFound = m;
        }
        if (k == KeyUp || dir < 0) {
            // After Down, listPos is already one ahead of the entry shown, so Up has to go back
            // two. With five entries, Down, Down shows 0 and 1 and leaves listPos at 2; Up makes
            // it 0. As a first key, Up gives -1, wrapped to 4, the last entry.
            listPos -= count == 1 ? 0 : (lastDir > 0 ? 2 : 1);
            while (listPos < 0)
                listPos += count;
            lastDir = -1;
        } else if ((k == KeyDown || dir > 0) && lastDir < 0) {
            // After Up, listPos is the entry shown itself, so Down must first step past it. As a
            // first key Down skips this and shows entry 0.
            listPos += count == 1 ? 0 : 1;
            while (listPos >= count)
                listPos -= count;
        }
        if (choice >= 0)
            listPos = choice;
        if (listPos >= count || listPos < 0)
            listPos = 0;

        bool searchMissed = dir != 0 && lastFound < 0;
        if (searchMissed) {
            listPos = lastDir = 0;
        } else {
            std::string line = firstLineOf(listPos);
            // A search with a preview leaves the typed text in the field and shows the hit in the
            // card window only. Walking always copies the entry's first line into the field and
            // ends the search, so Enter then returns EditTyped and not an entry number.
            if (dir == 0 || !(flags & EditPreview)) {
                if (dir == 0) {
                    le.searchText.clear();
                    choice = -1;
                }
                text = line.substr(0, static_cast<std::size_t>(maxLength));
            }
            if (!text.empty())
                showCardPreview(listPos, flags, le.searchText, context);
            else
                listPos = lastDir = 0;
        }
        c = static_cast<int>(text.size());
        if (k == KeyDown || (dir > 0 && choice >= 0)) {
            // Moves listPos ahead to the entry the next Down will show, from the last entry back
            // to 0.
            listPos = listPos + 1 >= count ? 0 : listPos + 1;
            lastDir = 1;
        }
        redrawCompletion();
    }

    // The typed part in the normal attribute, the completion highlighted.
    void redrawCompletion() {
        const std::string& search = lineEditor().searchText;
        // With "MU" searched and "MUELLER" found, p is 2: the typed cells stay on the screen as
        // they are and "ELLER" is written highlighted.
        int p = startsWithNoCase(text, search) ? static_cast<int>(search.size()) : 0;
        blankFieldFrom(p);
        setAttribute(AttrHighlight);
        writeText(shown(text.substr(static_cast<std::size_t>(p))));
        setAttribute(AttrNormal);
        // The hit may hold the search text further inside: "LER" in "MUELLER" is at 4, and those
        // three cells are rewritten in the normal attribute. This lookup is case-sensitive, unlike
        // the prefix test.
        if (p == 0 && !search.empty()) {
            std::size_t at = text.find(search);
            if (at != std::string::npos) {
                gotoXY(s + static_cast<int>(at), r);
                writeText(shown(search));
            }
        }
        gotoXY(s + static_cast<int>(text.size()), r);
    }

    void dialNumber() {
        LineEditorState& le = lineEditor();
        ProcessState& p = process();
        // The callback hands the number back through errorText. Old contents would pass for a
        // number, so it is emptied first; still empty afterwards means there is none, and the bell
        // sounds.
        p.errorText.clear();
        if (context.nextDialNumber && le.previewedCard >= 0)
            context.nextDialNumber(le.previewedCard);
        if (p.errorText.empty()) {
            bell();
            return;
        }
        text = p.errorText.substr(0, static_cast<std::size_t>(maxLength));
        showCardPreview(le.previewedCard, flags, text, context);
        c = static_cast<int>(text.size());
        blankFieldFrom(0);
        writeText(shown(text));
    }

    bool enterAccepted() const {
        bool empty = text.empty();
        // Without EditAcceptEmpty and EditRequireFull, text of one character or more will do. With
        // both and a maxLength of 4, "" and "1234" are accepted and "12" is not. EditAlwaysAccept
        // overrides the rest.
        return ((flags & (EditAcceptEmpty | EditRequireFull)) == 0 && !empty) ||
               (flags & EditAlwaysAccept) || ((flags & EditAcceptEmpty) && empty) ||
               ((flags & EditRequireFull) && static_cast<int>(text.size()) == maxLength);
    }

    // Whether the typed character may go into the text in this mode; a '&'
    // that starts an empty dial prompt asks for the dial list.
    bool typeable(int ch, int raw) {
        bool allowed = allowedByMode(context, mode, ch, raw, c, text);
        if (!allowed && mode == EditPath)
            allowed = allowedByMode(context, EditFileName, ch, raw, c, text);
        // A text that begins with '&' takes no further characters; run() turns another '&' into
        // PgDn, the next search.
        if (!text.empty() && text[0] == DialMark)
            allowed = false;
        // Here the '&' is let in even if the mode refuses it, but only when a dial-marked card
        // exists. The queued PgDn then starts the search on the next pass.
        if (ch == DialMark && text.empty() && (flags & (EditDialPrompt | EditAlwaysAccept)) &&
            context.nextDialCard && context.nextDialCard(0, 0, 0) >= 0) {
            allowed = true;
            queued = KeyPgDn;
        }
        return allowed;
    }

    // The character at the cursor: a starting text not kept is cut there
    // first.
    void typeChar(int ch, int raw) {
        // With "LETTERS" offered, typing A at once gives "A"; after three steps right it gives
        // "LETA". With EditKeepStart the character only overwrites its own cell.
        if (pending && !(flags & EditKeepStart)) {
            text.resize(static_cast<std::size_t>(c));
            blankFieldFrom(c);
            pending = false;
        }
        // Typed text no longer stands for a list entry, so a later Enter must not return the old
        // entry number.
        choice = -1;
        clearPreview(flags, context);
        lastDir = listPos = 0;
        // Only free text keeps the case as typed; the other modes store the upper-cased character.
        char stored = static_cast<char>(mode == EditFreeText ? raw : ch);
        if (c < static_cast<int>(text.size()))
            text[static_cast<std::size_t>(c)] = stored;
        else
            text.push_back(stored);
        writeChar((flags & EditMasked) ? '*' : static_cast<std::uint8_t>(stored));
        ++c;
    }

    // Backspace deletes only at the end of the text; elsewhere it moves left.
    void backspace() {
        // Needs c > 0, which editKey checks; the text then has a character to remove.
        choice = -1;
        clearPreview(flags, context);
        if (c == static_cast<int>(text.size())) {
            text.pop_back();
            writeText("\b \b");
        } else {
            writeText("\b");
        }
        --c;
    }

    // Left, Right, Home and End; false for any other key or at the edge.
    bool moveCursor(KeyCode k) {
        const int length = static_cast<int>(text.size());
        if (k == KeyLeft && c > 0) {
            writeText("\b");
            --c;
        } else if (k == KeyRight && c < length) {
            // Moves right by writing the character under the cursor again, masked where needed.
            writeText(shown(text.substr(static_cast<std::size_t>(c), 1)));
            ++c;
        } else if (k == KeyHome) {
            gotoXY(s, r);
            c = 0;
        } else if (k == KeyEnd) {
            writeText(shown(text.substr(static_cast<std::size_t>(c))));
            c = length;
            gotoXY(s + c, r);
        } else {
            return false;
        }
        return true;
    }

    // Enter: true with result set when the text is accepted.
    bool enter(int& result) {
        if (enterAccepted()) {
            clearPreview(flags, context);
            // Entry 0 returns 1, which keeps entry numbers apart from EditCancelled (0) and
            // EditTyped (-1).
            result = leave(choice < 0 ? EditTyped : choice + 1);
            return true;
        }
        bell();
        if ((flags & EditRequireFull) && static_cast<int>(text.size()) < maxLength) {
            choice = -1;
            clearPreview(flags, context);
        }
        return false;
    }

    // Editing keys; returns true with result set when the editor is left.
    bool editKey(KeyCode k, int ch, int raw, int& result) {
        // Linux users type paths with "/".
        if (mode == EditPath && ch == '/')
            ch = raw = '\\';
        bool allowed = typeable(ch, raw);
        if (process().monoDisplay)
            screen().outputAttribute = AttrMonoBright;
        // In a full field with the cursor at its end the character isn't stored; it falls through
        // to the bell.
        if (ch != 0 && allowed && c < maxLength) {
            typeChar(ch, raw);
            return false;
        }
        if (ch == CharBackspace && c > 0) {
            backspace();
            return false;
        }
        if (moveCursor(k))
            return false;
        // PgDn gets here when a modifier kept run() from making it a search, or when there is no
        // list to search. It then steps through the telephone numbers of the previewed card.
        if (k == KeyPgDn && (flags & EditDialPrompt)) {
            dialNumber();
            return false;
        }
        if (ch == CharEnter)
            return enter(result);
        // A cursor key at the edge, or one with no use here, sounds the bell. NoBellCode marks F1
        // as handled, whose character 0 would sound it too.
        if (ch != NoBellCode)
            bell();
        return false;
    }

    int run() {
        setup();
        for (;;) {
            // The global actions that run inside waitKey can draw and move the cursor, so its
            // place is noted before the wait and restored after it.
            int x = whereX(), y = whereY();
            KeyCode k = queued ? queued : waitKey();
            int raw = k & 0xFF;
            int ch = upcaseChar(static_cast<std::uint8_t>(raw));
            gotoXY(x, y);
            queued = 0;
            --autoMark;

            if (k == KeyF1 && helpAvailable) {
                keyReaderCalls().showHelp(keyboard().helpTopic);
                ch = NoBellCode;
            }
            if ((k & 0xFF00) == KeyListEntry) {
                int n = k & 0xFF;
                // Code 0xC003 is a click on entry 3. The first click shows the entry: listPos 3
                // with lastDir 0 makes the Down branch of listKey stop right there. A click on the
                // entry already in the field counts as Enter.
                if (n < recordStore().count && text != firstLineOf(n)) {
                    listPos = n;
                    lastDir = 0;
                    // The low byte of a list code is the entry number, so ch is cleared to keep it
                    // from being taken for a typed character.
                    ch = 0;
                    k = KeyDown;
                } else if (n < recordStore().count) {
                    k = KeyEnter;
                    ch = CharEnter;
                }
            }
            if (!text.empty() && text[0] == DialMark && ch == DialMark) {
                k = KeyPgDn;
                ch = 0;
            }
            int dir = 0;
            // In a dial prompt PgDn with a modifier is no search; dir stays 0 and the key goes on
            // to dialNumber.
            if (!(keyboard().keyModified && (flags & EditDialPrompt)))
                dir = k == KeyPgDn ? 1 : k == KeyPgUp ? -1 : 0;

            // Tests the character and not the whole code, so KeyHotKeyPending (0x001B) acts like
            // the Esc key (0x011B).
            if (ch == CharEsc) {
                if (!escape())
                    return leave(EditCancelled);
                continue;
            }
            if ((flags & EditListMode) && recordStore().count > 0 &&
                (k == KeyDown || k == KeyUp || dir != 0)) {
                listKey(k, dir);
                continue;
            }
            int result = 0;
            if (editKey(k, ch, raw, result))
                return result;
        }
    }
};

} // namespace

LineEditorState& lineEditor() {
    // One state for the whole program: setup() resets it for each edit, and showCardPreview writes
    // to it when called from outside the editor too.
    static LineEditorState state;
    return state;
}

int editLine(std::string& text, int mode, int maxLength, int flags, const EditContext& context) {
    // EditNameWithExtension is the highest mode. A mode added above it has to raise this bound, or
    // it will be treated as EditDigits.
    if (mode < 0 || mode > EditNameWithExtension)
        mode = EditDigits;
    maxLength = std::clamp(maxLength, 1, EditMaxLength);
    Editor editor{text, mode, maxLength, flags, context};
    return editor.run();
}

void showCardPreview(int position, int flags, const std::string& highlight,
                     const EditContext& context) {
    LineEditorState& le = lineEditor();
    // Recorded even without EditPreview, as dialNumber steps through the numbers of this card.
    le.previewedCard = position;
    if (!(flags & EditPreview))
        return;
    ScreenState& s = screen();
    // Drawing the card moves the cursor, while typeChar and backspace write wherever it stands, so
    // it is put back at the end. The function ends in WindowContent with AttrNormal, whatever was
    // set before.
    int x = s.cursorX, y = s.cursorY;
    setWindow(PreviewLeft, PreviewTop, PreviewRight, PreviewBottom);
    if (position < 0) {
        clearWindow();
        le.dialRotation = 0;
    } else {
        setAttribute(AttrDim);
        splitCard(position);
        if (context.drawCardBox)
            context.drawCardBox(position, 1);
        RecordStore& store = recordStore();
        // Reset because the separators written below change the field buffers, which then no
        // longer hold the card as splitCard left it.
        store.splitPosition = SplitNone;
        setAttribute(AttrHighlight);
        if (process().monoDisplay)
            s.outputAttribute = AttrMonoBright;
        // A line break behind each field keeps a match from running out of one field into the
        // next.
        for (int f = 0; f < CardFieldCount; ++f)
            store.fieldBuffers[static_cast<std::size_t>(kFieldSlots[f].offset +
                                                        kFieldSlots[f].width)] = '\n';
        std::string joined(store.fieldBuffers.data(),
                           strnlen(store.fieldBuffers.data(), store.fieldBuffers.size()));
        std::size_t at = highlight.empty() ? std::string::npos : joined.find(highlight);
        if (at != std::string::npos) {
            int editPosition = static_cast<int>(at) -
                               static_cast<int>(std::count(
                                   joined.begin(), joined.begin() + static_cast<long>(at), '\n'));
            int column = 0, line = 0;
            if (context.positionToField) {
                context.positionToField(editPosition, column, line);
            } else if (editPosition < TextCardPositions) {
                column = editPosition % 24 + 3;
                line = editPosition / 24 + 3;
            } else {
                int q = editPosition - TextCardPositions, rem = q % NumberPairCells;
                column = rem + 3 + (rem >= 32 ? 1 : 0);
                line = q / NumberPairCells + 9;
            }
            gotoXY(column, line);
            writeText(highlight);
        }
    }
    setWindow(WindowContent);
    gotoXY(x, y);
    setAttribute(AttrNormal);
}

const std::string& nameWithExtension(int kind, const std::string& name) {
    std::string& e = process().errorText;
    // The new string is complete before it is assigned, so name may be errorText itself. The
    // returned reference changes with the next write to errorText.
    e = name + (kind == 0 ? ".VOK" : kind == ExtensionFileKindCsv ? ".CSV" : ".*");
    return e;
}

std::string& trimTrailingBlanks(std::string& text) {
    // Removes spaces only, not tabs or line breaks; a text of nothing but spaces becomes empty.
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ')
        --end;
    text.resize(end);
    return text;
}

char* trimTrailingBlanks(char* text) {
    std::size_t end = std::strlen(text);
    while (end > 0 && text[end - 1] == ' ')
        --end;
    // Shortens the caller's own buffer, which must be writable and zero-terminated.
    text[end] = '\0';
    return text;
}

std::string& cutAtLineBreak(std::string& text) {
    // "A\nB" becomes "A"; a text without a line break stays as it is.
    std::size_t at = text.find('\n');
    if (at != std::string::npos)
        text.resize(at);
    return text;
}

} // namespace vok
