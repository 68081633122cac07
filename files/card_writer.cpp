// Saving: the dialogue that chooses the name and what to save, the writer
// of card files, CSV files and text lists, and the replacement of a file
// through a temporary file beside it, so that a failed write never costs
// the previous file or its backup.
#include "files/card_files.h"

#include "core/last_file.h"
#include "core/message_catalog.h"
#include "core/options.h"
#include "core/process.h"
#include "files/card_grammar.h"
#include "files/exchange.h"
#include "files/file_state.h"
#include "link/link_log.h"
#include "link/passwords.h"
#include "platform/platform.h"
#include "store/record_access.h"
#include "store/record_store.h"
#include "ui/file_picker.h"
#include "ui/keyboard.h"
#include "ui/line_editor.h"
#include "ui/message_box.h"
#include "ui/screen.h"
#include "ui/text_format.h"

#include <cstdlib>
#include <vector>

namespace vok {

namespace {

// Dialogue titles stand where the menus put theirs: row 2 of the work area.
constexpr int SaveTitleRow = 2;

constexpr int ListRow = 7;
constexpr int PromptColumn = 5;
constexpr int PromptRowWithList = 5;
constexpr int PromptRowWithoutList = 7;
constexpr int NoFilesRow = 19;
constexpr int NothingRow = 6;
constexpr int ReplaceQuestionRow = 8;
constexpr int SavePauseTicks = 75;
constexpr int BaseNameChars = 8;
constexpr int FullNameChars = 12;
constexpr int NoAnswer = 0;

std::string baseOf(const std::string& name) {
    return name.substr(0, name.find('.'));
}

bool writeAll(DosFile& file, const std::string& bytes) {
    return file.write(bytes.data(), bytes.size()) == bytes.size();
}

// The mark byte a written card keeps: the stored form of its state, with
// the editor's mark left for the next incremental send.
std::uint8_t storedMark(int state, std::uint8_t mark) {
    std::uint8_t stored = state == StateDeletion   ? MarkFileDeletion
                          : state == StateSelected ? MarkFileSelected
                                                   : MarkFileP;
    return static_cast<std::uint8_t>(stored | (mark & MarkEdited));
}

struct SaveChoice {
    std::string name; // without the kind's extension unless freeName
    std::string extension;
    bool freeName = false;
    bool onlyMarked = false;
    bool noteAgreed = false;
};

void cutCardFileExtension(std::string& name) {
    std::size_t at = upper(name).find(".VOK");
    if (at != std::string::npos)
        name.resize(at);
}

// The save dialogue; false when the user left it.
bool runDialogue(bool quiet, SaveChoice& c) {
    ProcessState& ps = process();
    RecordStore& rs = recordStore();
    const int kind = fileState().fileKind;
    for (;;) {
        setWindow(WindowContent);
        clearWindow();
        showRecordCounts();
        if (rs.count == 0 && !rs.hasTemplate && passwordsEmpty()) {
            showTitle(message(MsgNothingToSave), NothingRow);
            waitForKey(WaitNoLimit);
            return false;
        }
        setWindow(WindowContent);
        showScreenTitle(message(MsgSaveTitle), SaveTitleRow);
        setWindow(WindowContent);

        c = SaveChoice{};
        c.extension = kindExtension(kind);
        c.name = ps.currentFileName;
        if (kind == KindCardFile || kind == KindCsvFile)
            c.name = c.name.empty() ? std::string() : baseOf(c.name) + c.extension;
        if (!ps.currentFileName.empty()) {
            c.noteAgreed = lastFileNote(NoteRead) == 1;
        }
        c.freeName = kind == KindAnyAsCsv || kind == KindAnyAsTextList ||
                     (!c.name.empty() && c.name.find(c.extension) == std::string::npos);
        if (!c.freeName)
            c.name = baseOf(c.name);
        if (quiet)
            return true;
        // An export offers the name without the card file's extension, so
        // that Enter does not put a list where the card file stands.
        if (kind == KindAnyAsCsv || kind == KindAnyAsTextList)
            cutCardFileExtension(c.name);

        countMarks();
        if (rs.markedCount > 0 && rs.markedCount < rs.count) {
            gotoXY(1, whereY() + 4);
            writeMarkup(message(MsgOnlyMarked));
            const char* letters = message(MsgMarkedLetters);
            for (;;) {
                KeyCode key = waitKey();
                auto ch = upcaseChar(static_cast<std::uint8_t>(key & 0xFF));
                if (ch == CharEsc || keyboard().keyShift == ShiftEscape)
                    return false;
                if (letters[0] != 0 && ch == static_cast<std::uint8_t>(letters[0])) {
                    c.onlyMarked = true;
                    break;
                }
                if (letters[0] != 0 && letters[1] != 0 &&
                    ch == static_cast<std::uint8_t>(letters[1]))
                    break;
                platform().beep();
            }
            if (c.onlyMarked) {
                setWindow(WindowContent);
                showScreenTitle(message(MsgSaveMarkedTitle), SaveTitleRow);
            }
            setWindow(WindowContent);
            clearWindow();
        }

        std::string pattern = ps.browseDrive + ps.browseDir + "*" + kindPatternExtension(kind);
        bool listed =
            !platform().findFiles(pattern, false).empty() && listFiles(pattern, ListRow) > 0;
        if (!listed) {
            showTitle(message(MsgNoFilesYet), NoFilesRow);
            if (c.freeName)
                cutCardFileExtension(c.name);
        }
        gotoXY(PromptColumn, listed ? PromptRowWithList : PromptRowWithoutList);
        writeMarkup(message(MsgSavePrompt));
        const std::string start = c.name;
        int flags = (listed ? EditListMode : 0) | (start.empty() ? 0 : EditOfferStart);
        int result = c.freeName ? editLine(c.name, EditNameWithExtension, FullNameChars, flags,
                                           nameFieldContext())
                                : editLine(c.name, EditFileName, BaseNameChars,
                                           flags | EditShowExtension, nameFieldContext());
        trimTrailingBlanks(c.name);
        if (result == EditCancelled || c.name.empty() || !isPlainFileName(c.name))
            return false;

        std::string path = ps.browseDrive + ps.browseDir + c.name + (c.freeName ? "" : c.extension);
        // Only the marked cards onto the open card file would leave the
        // others in its backup alone: that is asked like any other file.
        bool partialOntoCurrent = c.onlyMarked && sameFile(currentFilePath(), path);
        if ((c.name != start || c.freeName || partialOntoCurrent) && platform().fileExists(path)) {
            setWindow(WindowContent);
            clearWindow();
            showTitle(formatText(message(MsgFileExists), {path}), 2);
            gotoXY(1, ReplaceQuestionRow);
            writeMarkup(message(MsgReplaceQuestion));
            int answer = askYesNo(message(MsgYesNoLetters));
            if (answer < 0)
                return false;
            if (answer == NoAnswer)
                continue;
        }
        return true;
    }
}

// Writes the chosen cards in the format of the target; the places of the
// marked cards written are collected so that their marks are committed
// only once the file is in place.
struct CardWrite {
    int written = 0;
    std::vector<std::uint32_t> markedPlaces;
};

bool writeCards(DosFile& file, const SaveChoice& c, bool cardFile, int kind, CardWrite& w) {
    RecordStore& rs = recordStore();
    w = CardWrite{};
    if (cardFile && !c.onlyMarked && rs.hasTemplate) {
        std::string entry = ".t1\n" + std::string(rs.cardTemplate.data()) + "\n";
        if (!writeAll(file, dosTextBytes(entry)))
            return false;
    }
    std::string bars;
    for (std::uint32_t place = 0; !isEndMarker(place); place = nextRecord(place)) {
        int state = cardState(place);
        if (c.onlyMarked && state == StateNone)
            continue;
        bars = textOf(place);
        for (char& ch : bars)
            if (ch == '\n')
                ch = FieldSeparator;
        bool ok;
        if (cardFile)
            ok = writeAll(file, dosTextBytes(cardFileEntry(statePrefix(state),
                                                           std::abs(numberOf(place)), bars)));
        else if (kind == KindAnyAsTextList)
            ok = textListWriteCard(bars, file);
        else
            ok = csvWriteCard(bars, file);
        if (!ok)
            return false;
        ++w.written;
        if (state != StateNone)
            w.markedPlaces.push_back(place);
    }
    if (!c.freeName)
        return writeAll(file, cardFileTrailer(rs.numberCursor));
    return true;
}

} // namespace

void reportWriteFailure(const std::string& path, ReplaceResult result) {
    const char* format = message(result == ReplaceResult::Disturbed ? MsgWriteFailedBackupChanged
                                                                    : MsgFileNotWritten);
    if (format[0] == '\0')
        format = message(MsgCannotOpen);
    setWindow(WindowContent);
    showTitle(formatText(format, {path}), whereY() + 2);
    waitForKey(WaitNoLimit);
}

int saveCardFile(bool quiet) {
    ProcessState& ps = process();
    RecordStore& rs = recordStore();
    FileState& fs = fileState();
    closeSecondaryList();
    SaveChoice c;
    if (!runDialogue(quiet, c))
        return 0;
    setWindow(WindowContent);
    clearWindow();
    showTitle(message(MsgSaving), 1);

    const std::string target = c.name + (c.freeName ? "" : c.extension);
    const std::string upperTarget = upper(target);
    const bool cardFile = upperTarget.find(".VOK") != std::string::npos;
    if (upperTarget.find(".CSV") != std::string::npos)
        fs.fileKind = KindCsvFile;
    if (cardFile)
        fs.fileKind = KindCardFile;
    const int kind = fs.fileKind;
    const std::string dir = ps.browseDrive + ps.browseDir;
    const std::string path = dir + target;
    const std::string backup = dir + baseOf(target) + ".BAK";
    const std::string snapshot = dir + baseOf(target) + ".BIN";

    bool anything = rs.count > 0 || rs.hasTemplate || cardOrBackupPasswordSet();
    if (!c.onlyMarked)
        normalisePasswords(true);

    CardWrite w;
    if (anything) {
        ReplaceResult result = replaceFile(
            {path, cardFile ? backup : std::string(), cardFile ? snapshot : std::string()},
            [&](DosFile& file) { return writeCards(file, c, cardFile, kind, w); });
        if (result != ReplaceResult::Replaced) {
            reportWriteFailure(path, result);
            return 0;
        }
        for (std::uint32_t place : w.markedPlaces) {
            std::uint8_t mark = storedMark(cardState(place), markOf(place));
            clearMarkBits(place, 0xFF);
            setMarkBits(place, mark);
        }
    } else if (cardFile) {
        // Nothing to write: the previous file is kept as the backup only,
        // moved over the older backup in one step.
        removeIfPresent(snapshot);
        if (platform().fileExists(path) && !platform().renameOver(path, backup)) {
            reportWriteFailure(path);
            return 0;
        }
    }

    // The store counts as saved only when all of it went to the file that
    // is now its own; an export or the marked cards alone leave the changes
    // to be saved, and quitting still asks.
    bool storeSaved = false;
    if (!c.onlyMarked) {
        const std::string currentUpper = upper(ps.currentFileName);
        if (currentUpper.find(".VOK") == std::string::npos || c.extension == ".VOK" ||
            ps.currentFileName.empty()) {
            ps.currentFileName = c.freeName ? target : baseOf(target) + c.extension;
            ps.currentFileDrive = ps.browseDrive;
            ps.currentFileDir = ps.browseDir;
            storeSaved = true;
        }
    }
    showRecordCounts();
    if (storeSaved) {
        rs.changeCount = 0;
        ps.savedStateFlags &= static_cast<std::uint16_t>(~SavedStateParked);
    }
    if (storeSaved && cardFile)
        writeSnapshot(snapshot);

    if (rs.count > 0) {
        if (c.noteAgreed) {
            ps.deviceTag = lastFileNoteTag();
            if (!anyEdited())
                lastFileNote(NoteRememberCurrent);
        }
        std::string line = formatText(message(w.written == 1 ? MsgOneCardWritten : MsgCardsWritten),
                                      {w.written, "[" + path + "]"});
        writeLog(line);
        setWindow(WindowContent);
        showTitle(line, whereY() + 2);
    }
    return waitForKey(optionGiven(Option::Trace) ? WaitNoLimit : SavePauseTicks);
}

} // namespace vok
