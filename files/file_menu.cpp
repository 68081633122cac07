// The file menu and the operations on card files that it gathers: open,
// merge, save, delete, rename, the data directory and the file kind.
#include "files/card_files.h"

#include "core/hot_keys.h"
#include "core/last_file.h"
#include "core/message_catalog.h"
#include "core/options.h"
#include "core/process.h"
#include "core/program.h"
#include "core/recovery.h"
#include "core/settings.h"
#include "files/file_state.h"
#include "link/link_log.h"
#include "platform/platform.h"
#include "store/record_access.h"
#include "store/record_store.h"
#include "ui/file_picker.h"
#include "ui/keyboard.h"
#include "ui/line_editor.h"
#include "ui/menu.h"
#include "ui/message_box.h"
#include "ui/screen.h"
#include "ui/text_format.h"
#include "views/card_editor.h"

#include <cstring>
#include <vector>

namespace vok {

namespace {

// Runs the file menu as a loop that draws the items fitting the present state, turns a key into a
// position in that item list and calls the matching dialogue. The dialogues build their paths from
// the browse drive and directory in the process state, so a directory change affects the ones
// after it; the file kind is shared through fileState(). Deleting and renaming also deal with the
// log and snapshot beside the card file, and adjust the current file name when it was the file
// touched.
constexpr int HelpMenuWithCards = 2;
constexpr int HelpMenuNoCards = 12;
constexpr int HelpMenuFirstCard = 13;
constexpr int HelpDeleteRemembered = 46;
constexpr int HelpFileKind = 54;
constexpr int MenuTitleRow = 2;
constexpr int MenuFirstRow = 6;
// Dialogue titles stand where the menus put theirs: row 2 of the work area.
constexpr int TitleRow = 2;
constexpr int PickerRow = 7;
constexpr int DirectoryPickerRow = 8;
constexpr int PromptColumn = 5;
constexpr int PromptRow = 5;
constexpr int EmptyNoticeRow = 9;
constexpr int NoFileNoticeRow = 5;
constexpr int OperationPauseTicks = 100;
constexpr int DirectoryPauseTicks = 75;
constexpr int BaseNameChars = 8;
constexpr int MinimumPathRoom = 32;
// Position from 0 in the letters for the menu with cards: open 0, merge 1, save 2, delete 3. It
// has to follow the order in menuItems().
constexpr int DeleteLetter = 3;
constexpr int RootAgainFlags = 8;
constexpr std::size_t LongestDirectory = 65; // what a snapshot header holds
constexpr std::uint8_t ChoiceMark = 0xFE;

// Items are known by action because their positions shift: open is item 0 normally, but item 1
// when the first-card item stands before it.
enum class MenuAction { FirstCard, Open, Merge, Save, Delete, Rename, Directory, Kind };

struct MenuItem {
    MenuAction action;
    int text;
};

std::string browsePathOf(const std::string& name) {
    const ProcessState& ps = process();
    return ps.browseDrive + ps.browseDir + name;
}

void pause(int ticks) {
    waitForKey(optionGiven(Option::Trace) ? WaitNoLimit : ticks);
}

void logLine(const std::string& text) {
    writeLog(text);
}

int noteMode(NoteMode mode) {
    return lastFileNote(mode);
}

bool noCardFiles() {
    return platform().findFiles(browsePathOf("*.VOK"), false).empty();
}

// Edits a card-file base name from the picker list; false when the user left.
bool editCardName(std::string& name, int prompt, bool offerStart) {
    gotoXY(PromptColumn, PromptRow);
    writeMarkup(message(prompt));
    int flags =
        EditListMode | EditShowExtension | (offerStart && !name.empty() ? EditOfferStart : 0);
    int result = editLine(name, EditFileName, BaseNameChars, flags, nameFieldContext());
    trimTrailingBlanks(name);
    // A typed path is refused here, so the name can only lead into the browse directory when
    // browsePathOf() puts that directory in front.
    return result != EditCancelled && !name.empty() && isPlainFileName(name);
}

// Message 384 with the current kind between bars, so the writer highlights it.
std::string kindItemText(int kind) {
    std::string text = message(MsgFileKindItem);
    // Marks come in pairs, one pair around each choice. With marks at 0, 2, 4 and 6 and kind 1,
    // the first pair is skipped as choice 0 and the marks at 4 and 6 become bars.
    int choice = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (static_cast<std::uint8_t>(text[i]) != ChoiceMark)
            continue;
        std::size_t close = text.find(static_cast<char>(ChoiceMark), i + 1);
        if (close == std::string::npos)
            break;
        if (choice == kind) {
            text[i] = '|';
            text[close] = '|';
            break;
        }
        ++choice;
        i = close;
    }
    return text;
}

// The index of an item here is what chosenItem() returns, so the letter messages must list their
// letters in this same order. Without cards and without the first-card item the list is open,
// delete, rename, directory and, if the catalogue has its text, kind.
std::vector<MenuItem> menuItems(bool firstCard, bool haveCards) {
    std::vector<MenuItem> items;
    if (firstCard)
        items.push_back({MenuAction::FirstCard, MsgFirstCardItem});
    items.push_back({MenuAction::Open, MsgOpenItem});
    if (haveCards) {
        items.push_back({MenuAction::Merge, MsgMergeItem});
        items.push_back({MenuAction::Save, MsgSaveItem});
    }
    if (!firstCard) {
        items.push_back({MenuAction::Delete, MsgDeleteItem});
        items.push_back({MenuAction::Rename, MsgRenameItem});
    }
    items.push_back({MenuAction::Directory, MsgDirectoryItem});
    if (catalog().has(MsgFileKindItem))
        items.push_back({MenuAction::Kind, MsgFileKindItem});
    return items;
}

// The item a key chooses, -1 for none; ends (true) on Esc, Space and Ins.
int chosenItem(KeyCode key, const char* letters, std::size_t itemCount, bool haveCards, bool& end) {
    end = false;
    auto ch = upcaseChar(static_cast<std::uint8_t>(key & 0xFF));
    if (key == KeyIns) {
        keyboard().pendingHotKey = hotKeyLetter(HotKeyNewCard);
        end = true;
        return -1;
    }
    if (ch == CharEsc || ch == ' ') {
        end = true;
        return -1;
    }
    // Del stands for the delete item's letter while cards are loaded.
    if (key == KeyDel && haveCards) {
        // Del is turned into the letter at index 3, so it takes the same route as typing that
        // letter. A letters message of three characters or fewer gives key 0 instead.
        const char* withCards = message(MsgLettersWithCards);
        key = std::strlen(withCards) > DeleteLetter
                  ? static_cast<std::uint8_t>(withCards[DeleteLetter])
                  : 0;
    }
    return menuItemOfKey(key, letters, static_cast<int>(itemCount));
}

} // namespace

int fileMenu(FileMenuMode mode, const char* title) {
    FileState& fs = fileState();
    RecordStore& rs = recordStore();
    ProcessState& ps = process();
    // Each opening of the menu starts at card files; a kind chosen in it lasts through the rounds
    // of the loop below.
    fs.fileKind = KindCardFile;
    if (mode == FileMenuLoadFirst && noCardFiles()) {
        recordsMenu(title);
        return 0;
    }
    if (mode == FileMenuOpenAtOnce) {
        openOrMerge(false);
        return 0;
    }
    for (;;) {
        // Worked out anew each round, since the last operation may have loaded cards or cleared
        // the file name.
        const bool haveCards = rs.count > 0;
        // Meant for a current file without cards: a name is set but the count is 0.
        const bool firstCard =
            !haveCards && !ps.currentFileName.empty() && mode == FileMenuLoadFirst;
        openScreen(haveCards ? HelpMenuWithCards : firstCard ? HelpMenuFirstCard : HelpMenuNoCards);
        showFileLine();
        openMenu(title ? title : message(MsgFileMenuTitle), MenuTitleRow, MenuFirstRow, true);
        std::vector<MenuItem> items = menuItems(firstCard, haveCards);
        for (const MenuItem& item : items)
            addMenuItem(item.action == MenuAction::Kind ? kindItemText(fs.fileKind)
                                                        : message(item.text));
        const char* letters = message(haveCards   ? MsgLettersWithCards
                                      : firstCard ? MsgLettersFirstCard
                                                  : MsgLettersNoCards);
        int chosen = -1;
        while (chosen < 0) {
            bool end = false;
            chosen = chosenItem(waitKey(), letters, items.size(), haveCards, end);
            if (end || keyboard().pendingHotKey != 0)
                return 0;
            if (chosen < 0)
                platform().beep();
        }

        // Open and merge return no result, so a changed byte count is taken as the sign that the
        // load did something.
        const std::uint32_t endBefore = bytesInUse();
        const MenuAction action = items[static_cast<std::size_t>(chosen)].action;
        try {
            switch (action) {
            case MenuAction::FirstCard:
                runCardEditor(EditorNew, EditorFromMenu);
                // Cards entered here count as changes: one new card gives 1; with none the count
                // is 0 and the menu is shown again.
                rs.changeCount = rs.count;
                if (rs.count > 0)
                    return 0;
                break;
            case MenuAction::Open:
            case MenuAction::Merge:
                openOrMerge(action == MenuAction::Merge);
                if (bytesInUse() != endBefore && mode != 0)
                    return 0;
                break;
            case MenuAction::Save:
                saveCardFile(false);
                break;
            case MenuAction::Delete:
                deleteCardFile();
                break;
            case MenuAction::Rename:
                renameCardFile();
                break;
            case MenuAction::Directory:
                changeDataDirectory(0);
                break;
            case MenuAction::Kind:
                chooseFileKind();
                break;
            }
        } catch (const AbortPoint& e) {
            // Break closes the file list and ends the menu; another abort value drops only the
            // operation and draws the menu again, without the shift-escape test below.
            if (e.value == RaisedByBreak) {
                closeSecondaryList();
                return 0;
            }
            continue;
        }
        if (keyboard().keyShift == ShiftEscape)
            return 0;
    }
}

void openOrMerge(bool merge) {
    setWalkingMode();
    int result;
    do {
        // LoadRetry runs the load again with the same merge choice; another result ends the loop,
        // and only LoadNoFiles needs a notice here.
        result = loadCardFile(SourceAsk, merge);
    } while (result == LoadRetry);
    closeSecondaryList();
    if (result != LoadNoFiles)
        return;
    const int kind = fileState().fileKind;
    std::string notice;
    const std::string noFile = message(MsgNoFileOfKind);
    // The wording depends on the catalogue: with a % in the no-file text, the kind's name is put
    // into that text. Without one, the card-files message itself serves as the pattern for the
    // other kinds.
    if (kind == KindCardFile || noFile.find('%') != std::string::npos) {
        std::string what =
            kind == KindCardFile ? message(MsgCardFilesName) : message(MsgCsvFilesName);
        // For these kinds the first four characters of the CSV name are cut off: a name of nine
        // characters keeps its last five, one of four or fewer becomes empty.
        if (kind == KindAnyAsCsv || kind == KindAnyAsTextList)
            what = what.size() > 4 ? what.substr(4) : std::string();
        notice = formatText(noFile, {what});
    } else {
        notice = formatText(message(MsgCardFilesName),
                            {message(kind == KindCsvFile ? MsgCsvFilesName : MsgAnyFilesName)});
    }
    setWindow(WindowContent);
    showTitle(notice, NoFileNoticeRow);
    waitForKey(WaitNoLimit);
}

void deleteCardFile() {
    ProcessState& ps = process();
    // The dialogue takes the work area: the menu items under it go.
    setWindow(WindowContent);
    clearWindow();
    showScreenTitle(message(MsgDeleteTitle), TitleRow);
    if (noCardFiles()) {
        showTitle(message(MsgNothingToDelete), EmptyNoticeRow);
        waitForKey(WaitNoLimit);
        return;
    }
    listFiles(browsePathOf("*.VOK"), PickerRow);
    std::string name;
    if (!editCardName(name, MsgDeletePrompt, false))
        return;
    const std::string base = browsePathOf(name);
    const std::string path = base + ".VOK";
    noteMode(NoteRead);
    const bool remembered = sameFile(ps.rememberedFile, path);
    if (remembered) {
        openScreen(HelpDeleteRemembered);
        setWindow(WindowContent);
        showTitle(message(MsgDeleteRemembered1), 4);
        showTitle(message(MsgAreYouSure), 6);
        gotoXY(PromptColumn, 8);
        if (askYesNo(message(MsgYesNoLetters)) != AnswerYes)
            return;
    }
    std::string notice;
    if (platform().fileExists(path)) {
        // The card file is kept as the backup, so an earlier .BAK must make room first: for the
        // name NAMES, NAMES.VOK becomes NAMES.BAK and the older NAMES.BAK is gone.
        removeIfPresent(base + ".BAK");
        platform().renameFile(path, base + ".BAK");
        removeIfPresent(base + ".LOG");
        // The snapshot would otherwise bring these cards back when a new
        // file of the same name is opened.
        removeIfPresent(base + ".BIN");
        notice = formatText(message(MsgDeleted), {"[" + path + "]"});
        if (sameFile(currentFilePath(), path)) {
            // Without a name currentFilePath() is empty, which sameFile() never matches. The
            // remembered name is dropped here only if it was this same file.
            ps.currentFileName.clear();
            if (remembered) {
                ps.rememberedFile.clear();
                noteMode(NoteWriteRemembered);
            }
        }
    } else {
        notice = formatText(message(MsgDeleteMissing), {"[" + path + "]"});
    }
    setWindow(WindowContent);
    showTitle(notice, whereY() + 2);
    pause(OperationPauseTicks);
}

void renameCardFile() {
    ProcessState& ps = process();
    // The dialogue takes the work area: the menu items under it go.
    setWindow(WindowContent);
    clearWindow();
    showScreenTitle(message(MsgRenameTitle), TitleRow);
    if (noCardFiles()) {
        showTitle(message(MsgNothingToRename), EmptyNoticeRow);
        waitForKey(WaitNoLimit);
        return;
    }
    listFiles(browsePathOf("*.VOK"), PickerRow);
    std::string oldName = currentBaseName();
    if (!editCardName(oldName, MsgRenameOldPrompt, true))
        return;
    closeSecondaryList();
    const std::string oldBase = browsePathOf(oldName);
    const std::string oldPath = oldBase + ".VOK";
    std::string notice;
    if (!platform().fileExists(oldPath)) {
        notice = formatText(message(MsgRenameMissing), {"[" + oldPath + "]"});
    } else {
        setWindow(WindowContent);
        clearWindow();
        gotoXY(PromptColumn, PromptRow);
        writeMarkup(message(MsgRenameNewPrompt));
        std::string newName;
        int result =
            editLine(newName, EditFileName, BaseNameChars, EditShowExtension, nameFieldContext());
        trimTrailingBlanks(newName);
        if (result == EditCancelled || newName.empty() || !isPlainFileName(newName))
            return;
        const std::string newBase = browsePathOf(newName);
        const std::string newPath = newBase + ".VOK";
        // A taken name is refused, so that a rename does not overwrite another card file. Typing
        // the old name again ends here too.
        if (platform().fileExists(newPath)) {
            notice = formatText(message(MsgRenameTargetTaken), {"[" + newPath + "]"});
        } else if (!platform().renameFile(oldPath, newPath)) {
            notice = formatText(message(MsgRenameMissing), {"[" + oldPath + "]"});
        } else {
            removeIfPresent(newBase + ".LOG");
            if (platform().fileExists(oldBase + ".LOG"))
                platform().renameFile(oldBase + ".LOG", newBase + ".LOG");
            // The snapshot goes with its card file: left behind it would
            // stand for a file of the old name that no longer holds these
            // cards, and one already under the new name is stale.
            removeIfPresent(newBase + ".BIN");
            if (platform().fileExists(oldBase + ".BIN"))
                platform().renameFile(oldBase + ".BIN", newBase + ".BIN");
            notice = formatText(message(MsgRenamed), {"[" + oldPath + "]", "[" + newPath + "]"});
            if (sameFile(currentFilePath(), oldPath)) {
                // Asked before the current name changes, while the note can still be compared with
                // the old path.
                bool noteNamedOld = noteMode(NoteRead) >= 0 && sameFile(ps.rememberedFile, oldPath);
                fileState().cardLogPath = newBase + ".LOG";
                // Drive and directory stay: oldPath was built from the browse path and matched the
                // current file, and newPath has the same directory. For the input neu the name
                // becomes NEU.VOK.
                ps.currentFileName = upper(newName) + ".VOK";
                logLine(notice);
                if (noteNamedOld)
                    noteMode(NoteRememberCurrent);
            } else {
                // The renamed file keeps its history: the line goes to its log.
                appendLogLine(newBase + ".LOG", notice);
            }
        }
    }
    setWindow(WindowContent);
    showTitle(notice, whereY() + 2);
    pause(OperationPauseTicks);
}

// Returns 1 after a change has been shown and 0 when the user leaves. With flags 0, entering the
// root does not finish at once but brings the prompt back.
int changeDataDirectory(int flags) {
    ProcessState& ps = process();
    for (;;) {
        setWindow(WindowContent);
        clearWindow();
        showScreenTitle(message(MsgDirectoryTitle), TitleRow);
        int listed = listFiles("\\*.*", DirectoryPickerRow);
        gotoXY(PromptColumn, PromptRow);
        writeMarkup(message(MsgDirectoryPrompt));
        std::string text = ps.browseDrive + ps.browseDir;
        int room = static_cast<int>(text.size()) > MinimumPathRoom ? static_cast<int>(text.size())
                                                                   : MinimumPathRoom;
        if (room > EditMaxLength)
            room = EditMaxLength;
        int result = editLine(text, EditPath, room,
                              (listed > 0 ? EditListMode : 0) | EditOfferStart, nameFieldContext());
        trimTrailingBlanks(text);
        if (result == EditCancelled || text.empty())
            return 0;
        // The loop below stores a part only on reaching a backslash, so without this one the last
        // directory would be lost.
        if (text.back() != '\\')
            text += '\\';
        std::string drive;
        if (text.size() >= 2 && text[1] == ':') {
            drive = upper(text.substr(0, 2));
            text = text.substr(2);
        }
        // A directory is always taken from the root of its drive, with
        // "." and ".." resolved, so that it names one place.
        std::vector<std::string> parts;
        std::string part;
        bool climbsOut = false;
        // For C:data\..\cards the drive is already cut off, DATA is stored and taken back, and
        // CARDS stays, which gives \CARDS\. Doubled backslashes leave an empty part, which is
        // skipped. A .. above the root refuses the whole path, even if more directories follow it.
        for (char c : text) {
            if (c != '\\') {
                part += c;
                continue;
            }
            if (part == "..") {
                if (parts.empty())
                    climbsOut = true;
                else
                    parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(upper(part));
            }
            part.clear();
        }
        std::string dir = "\\";
        for (const std::string& p : parts)
            dir += p + "\\";
        // The new drive is used for the search only; browseDrive and browseDir change after the
        // directory has been found.
        std::string searchDrive = drive.empty() ? ps.browseDrive : drive;
        // The cheap tests come first, so no search is made for a path that climbs out or is longer
        // than 65 characters, which with its zero byte would not fit the 66-byte header field.
        bool exists = !climbsOut && dir.size() <= LongestDirectory &&
                      !platform().findFiles(searchDrive + dir + "*.*", true).empty();
        if (!exists) {
            setWindow(WindowContent);
            showTitle(formatText(message(MsgNoSuchDirectory), {(drive + text)}), whereY() + 2);
            if (waitForKey(WaitNoLimit) == CharEsc)
                return 0;
            continue;
        }
        if (!drive.empty()) {
            // An empty drive takes both characters, as in D:, otherwise only the letter is
            // exchanged and the rest kept.
            if (ps.browseDrive.empty())
                ps.browseDrive = drive;
            else
                ps.browseDrive[0] = drive[0];
        }
        ps.browseDir = dir;
        if (flags != 0 || dir != "\\") {
            setWindow(WindowContent);
            clearWindow();
            showTitle(formatText(message(MsgDirectoryChanged), {ps.browseDrive, ps.browseDir}),
                      whereY() + 4);
            pause(DirectoryPauseTicks);
            return 1;
        }
        // The root is already set at this point. The next round offers it again, and entering it a
        // second time is accepted because flags is no longer 0.
        flags = RootAgainFlags;
    }
}

void chooseFileKind() {
    FileState& fs = fileState();
    int choice;
    do {
        choice = chooseSetting(message(MsgFileKindItem), fs.fileKind, HelpFileKind);
    } while (choice == ChoiceNoMatch);
    // The cast relies on the catalogue listing the choices in the order of the FileKind values, 0
    // to 3. A negative answer keeps the present kind.
    if (choice >= 0)
        fs.fileKind = static_cast<FileKind>(choice);
}

} // namespace vok
