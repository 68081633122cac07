// Opening and merging card files. The loader reads header lines and the
// field lines behind them, hands lines it cannot read as a card file to
// the CSV and text-list readers, and appends in file order (an open) or
// inserts sorted while skipping duplicates (a merge). A snapshot beside a
// card file is preferred to parsing its text.
#include "files/card_files.h"

#include "core/critical_error.h"
#include "core/message_catalog.h"
#include "core/options.h"
#include "core/process.h"
#include "core/program.h"
#include "files/card_grammar.h"
#include "files/exchange.h"
#include "files/file_state.h"
#include "files/text_reader.h"
#include "link/link_log.h"
#include "platform/platform.h"
#include "platform/text_codec.h"
#include "store/record_access.h"
#include "store/record_store.h"
#include "ui/file_picker.h"
#include "ui/keyboard.h"
#include "ui/line_editor.h"
#include "ui/message_box.h"
#include "ui/screen.h"
#include "ui/text_format.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace vok {

namespace {

constexpr int MaxEntries = MaxCardEntries;
constexpr int FieldsPerCard = CardFieldCount;
// Dialogue titles stand where the menus put theirs: row 2 of the work area.
constexpr int TitleRow = 2;
constexpr int PickerRow = 6;
constexpr int PromptColumn = 5;
constexpr int PromptRow = 4;
constexpr int ReadingRow = 2;
constexpr int ReadingPathRow = 6;
constexpr int ReadingCardRow = 8;
constexpr int ResultRow = 6;
constexpr int MergeResultRow = 7;
constexpr int SkippedRow = 8;
constexpr int BaseNameChars = 8;
constexpr int FullNameChars = 12;
constexpr int MergePauseTicks = 150;
// A file named on the command line opens without a pause: one tick showed
// the count for a blink that nobody could read, and the status line keeps it.
constexpr int NoPause = -1;
constexpr int NormalPauseTicks = 75;

bool unattendedRun() {
    return process().unattended;
}

void logLine(const std::string& text) {
    writeLog(text);
}

std::string baseOf(const std::string& name) {
    return name.substr(0, name.find('.'));
}

void showLine(const std::string& text, int row) {
    setWindow(WindowContent);
    showTitle(text, row);
}

// The work area with only the dialogue's title left in it.
void clearBelowTitle(int titleMessage) {
    setWindow(WindowContent);
    clearWindow();
    showScreenTitle(message(titleMessage), TitleRow);
    setWindow(WindowContent);
}

// What one pass over the file found.
struct ReadResult {
    int headersSeen = 0;
    int headersValid = 0;
    int fieldsRead = 0;
    int cardsRead = 0;
    int cardsAdded = 0;
    int overlongEntries = 0;
    // Entries behind the first MaxEntries, read over but not taken in.
    int entriesNotRead = 0;
    // Foreign entries that their reader could not use.
    int entriesSkipped = 0;
    bool foreignSeen = false;
    // Opened cards whose number is taken by another card or lies outside
    // the bitmap; they are numbered once every number of the file is known.
    struct Renumber {
        std::uint32_t place;
        bool negative;
    };
    std::vector<Renumber> renumber;
};

// Reads the field lines of one entry behind its header into text (line
// feeds between the fields, one behind the last). A line longer than the
// card text buffer is passed over whole, and tooLong is set, so that the
// grammar stays in step with the file.
void readFieldLines(TextReader& reader, std::string& text, ReadResult& r, bool& tooLong) {
    std::string line;
    r.fieldsRead = 0;
    while (r.fieldsRead < FieldsPerCard) {
        if (!reader.readLine(line, FieldLineChars))
            return;
        bool complete = !line.empty() && line.back() == '\n';
        if (!complete && !reader.atEnd()) {
            tooLong = true;
            std::string rest;
            while (reader.readLine(rest, FieldLineChars) && (rest.empty() || rest.back() != '\n')) {
            }
            line += '\n';
        }
        bool lastLine = line.find(FieldSeparator) != std::string::npos;
        if (lastLine) {
            int bars = 0;
            for (char& c : line) {
                if (c == FieldSeparator) {
                    c = '\n';
                    ++bars;
                }
            }
            r.fieldsRead += bars + 1;
        } else {
            r.fieldsRead += 1;
        }
        if (text.size() + line.size() > CardTextChars + 1)
            tooLong = true;
        else
            text += line;
        if (lastLine || reader.atEnd())
            return;
    }
}

// True when an opened card keeps the file's number: inside the bitmap and
// not taken by an earlier card of the file.
bool keepsFileNumber(long fileNumber) {
    long magnitude = std::labs(fileNumber);
    return magnitude >= 1 && magnitude <= HighestNumber &&
           !numberInUse(static_cast<int>(magnitude));
}

// Numbers no card of the file uses, for the cards that could not keep theirs.
void renumberCards(const ReadResult& r) {
    for (const ReadResult::Renumber& card : r.renumber) {
        std::int16_t n = allocateNumber();
        setNumberOf(card.place, card.negative ? static_cast<std::int16_t>(-n) : n);
    }
}

void raiseCursor(long lineNumber) {
    RecordStore& rs = recordStore();
    long n = std::labs(lineNumber);
    if (n > HighestNumber)
        n = HighestNumber;
    if (n > rs.numberCursor)
        rs.numberCursor = static_cast<std::int16_t>(n);
}

bool storeText(const std::string& text, char* target) {
    if (text.size() >= CardTextBytes)
        return false;
    std::memcpy(target, text.c_str(), text.size() + 1);
    return true;
}

// Cards waiting for a number get one also when a full store ends the
// reading at a card: no card stays numbered 0.
struct RenumberOnAbort {
    ReadResult& read;
    ~RenumberOnAbort() { renumberCards(read); }
};

// The reading loop of the loader over an open file.
ReadResult readEntries(TextReader& reader, bool merge, int kind, bool anyMarkedBefore) {
    RecordStore& rs = recordStore();
    ReadResult r;
    RenumberOnAbort onAbort{r};
    std::string header, text;
    for (int entry = 0;; ++entry) {
        if (!reader.readLine(header, HeaderLineChars))
            break;
        if (entry == 0)
            dropByteOrderMark(header);
        const bool overLimit = entry >= MaxEntries;
        bool endOnHeader = reader.atEnd();
        text.clear();

        int csv = 0, list = 0;
        bool foreignBefore = r.foreignSeen;
        if (foreignBefore || r.headersSeen == 0) {
            csv = readCsvEntry(header, kind, text);
            if (csv == 0)
                list = readTextListEntry(header, reader, text);
            if (csv != 0 || list != 0)
                r.foreignSeen = true;
            else if (foreignBefore)
                break;
        }
        bool foreign = csv != 0 || list != 0;

        if (!merge && !overLimit)
            raiseCursor(headerNumber(header));
        if (!foreign && isDirectiveLine(header)) {
            r.fieldsRead = FieldsPerCard;
            continue;
        }
        bool isTemplate = !foreign && isTemplateHeader(header);
        // A foreign entry is complete in itself, also on the file's last line.
        bool endReached = endOnHeader && !foreign;
        if (!isTemplate && !endReached) {
            if (csv >= 0 && list >= 0)
                ++r.headersSeen;
            if (isCardHeader(header) || foreign)
                ++r.headersValid;
        }

        // The end line is no card: counting it would run one past.
        if (!isTemplate && !endReached && !overLimit && rs.count % 2 == 0 &&
            !screen().outputSuppressed)
            showLine(formatText(message(MsgReadingCard), {rs.count + 1}), ReadingCardRow);
        bool tooLong = false;
        if (!foreign && !endOnHeader)
            readFieldLines(reader, text, r, tooLong);
        if (reader.atEnd() && !foreign)
            break;
        if (overLimit) {
            if (csv >= 0 && list >= 0)
                ++r.entriesNotRead;
            continue;
        }
        if (csv < 0 || list < 0) {
            ++r.entriesSkipped;
            continue;
        }
        if (tooLong) {
            ++r.overlongEntries;
            continue;
        }
        if (csv == 0 && !text.empty() && text.back() == '\n')
            text.pop_back();
        std::uint8_t mark = markForHeader(header);

        if (isTemplate) {
            if (storeText(text, rs.cardTemplate.data()))
                rs.hasTemplate = true;
            continue;
        }
        if (text.empty())
            continue;
        if (merge || list > 0) {
            if (!storeText(text, rs.cardText.data()))
                continue;
            ++r.cardsRead;
            if (addCardUnique(CardSource::WorkingText, mark) == 1) {
                if (merge) {
                    ++r.cardsAdded;
                    if (mark != 0)
                        showRecordCounts();
                    else if (!anyMarkedBefore)
                        toggleSelect(rs.lastAddedPosition, false);
                }
            }
            setWalkingMode();
            continue;
        }
        const long fileNumber = headerNumber(header);
        const bool renumber = csv == 0 && !keepsFileNumber(fileNumber);
        std::int16_t number = csv > 0    ? allocateNumber()
                              : renumber ? std::int16_t{0}
                                         : static_cast<std::int16_t>(fileNumber);
        std::uint32_t place = appendRecord(text.c_str(), number, mark);
        if (place == PlaceNone)
            break;
        markNumber(number);
        if (renumber)
            r.renumber.push_back({place, fileNumber < 0 || mark == MarkFileDeletion});
        ++r.cardsRead;
    }
    renumberCards(r);
    r.renumber.clear();
    return r;
}

bool formatAccepted(const ReadResult& r) {
    if (r.foreignSeen)
        return true;
    return r.fieldsRead == FieldsPerCard && r.headersValid == r.headersSeen &&
           r.overlongEntries == 0;
}

int pauseTicks(bool merge, bool useCommandLine) {
    if (optionGiven(Option::Trace))
        return WaitNoLimit;
    if (merge)
        return MergePauseTicks;
    return useCommandLine ? NoPause : NormalPauseTicks;
}

// One run of the loader, handed from phase to phase.
struct LoadRun {
    LoadSource source = SourceStart;
    bool merge = false;
    FileKind kind = KindCardFile;
    bool useCommandLine = false;
    int titleMessage = 0;
    std::string name; // the file's name in the browse directory
    std::string path;
    bool newFile = false;
    bool fromSnapshot = false;
    ReadResult read;
};

// The name phase: the command line's name or the user's choice, after the
// question about unsaved changes. The result when the load ends here.
std::optional<int> chooseName(LoadRun& r) {
    ProcessState& ps = process();
    RecordStore& rs = recordStore();
    FileState& fs = fileState();
    const auto& named = optionValue(Option::File);
    r.useCommandLine = r.source != SourceAsk && !fs.commandLineNameUsed && named &&
                       !named->empty() && (*named)[0] != '.';
    if (r.useCommandLine)
        fs.commandLineNameUsed = true;
    // The name on the command line was split by start-up: its drive is the
    // card file's, and that is where it is looked for.
    if (r.useCommandLine && !ps.currentFileDrive.empty())
        ps.browseDrive = ps.currentFileDrive;

    r.titleMessage = r.merge ? MsgMergeTitle : MsgOpenTitle;
    // The dialogue takes the work area: a menu under it goes.
    setWindow(WindowContent);
    clearWindow();
    showScreenTitle(message(r.titleMessage), TitleRow);

    // A name from the command line needs no list to choose from: when it
    // does not exist, a new file of that name is offered.
    std::string pattern = ps.browseDrive + ps.browseDir + "*" + kindPatternExtension(r.kind);
    if (!r.useCommandLine && platform().findFiles(pattern, false).empty())
        return LoadNoFiles;

    if (!r.merge && rs.changeCount + rs.flaggedCount != 0 && !unattendedRun()) {
        ps.savedStateFlags &= static_cast<std::uint16_t>(~SavedStateParked);
        if (r.useCommandLine)
            saveCardFile(true);
        else
            quit(message(r.titleMessage));
        // Changes still unsaved that the user did not give up (Esc at the
        // question, a save left or failed) keep the store: no open.
        if (rs.changeCount != 0 && (ps.savedStateFlags & SavedStateParked) == 0)
            return LoadCancelled;
        // The question stood under its own copy of the title.
        clearBelowTitle(r.titleMessage);
    }

    criticalErrorCount() = 0;
    setWindow(WindowContent);
    if (!r.useCommandLine && listFiles(pattern, PickerRow) == 0)
        return LoadNoFiles;
    if (criticalErrorCount() != 0)
        return LoadCancelled;

    if (r.useCommandLine) {
        PathParts parts = splitPath(upcaseText(*named));
        r.name = parts.name + (parts.ext.empty() ? ".VOK" : parts.ext);
        if (parts.name.empty())
            return LoadCancelled;
        if (!r.merge)
            ps.currentFileName = r.name;
    } else {
        gotoXY(PromptColumn, PromptRow);
        writeMarkup(message(MsgNamePrompt));
        std::string start = currentBaseName();
        bool withExtension = r.kind == KindCardFile || r.kind == KindCsvFile;
        if (withExtension && !start.empty() &&
            !fileExists(ps.browseDrive + ps.browseDir + start + kindExtension(r.kind)))
            start.clear();
        r.name = start;
        int flags = EditListMode | (start.empty() ? 0 : EditOfferStart);
        int result = withExtension ? editLine(r.name, EditFileName, BaseNameChars,
                                              flags | EditShowExtension, nameFieldContext())
                                   : editLine(r.name, EditNameWithExtension, FullNameChars, flags,
                                              nameFieldContext());
        if (result == EditCancelled)
            return LoadAbandoned;
        trimTrailingBlanks(r.name);
        if (r.name.empty() || criticalErrorCount() != 0 || !isPlainFileName(r.name))
            return LoadCancelled;
        if (withExtension)
            r.name += kindExtension(r.kind);
    }

    return std::nullopt;
}

// The snapshot phase: a snapshot beside the card file, not older than the
// file, stands for it. True when the store now holds its cards.
bool readFromSnapshot(LoadRun& r) {
    ProcessState& ps = process();
    RecordStore& rs = recordStore();
    if (!r.merge && r.kind == KindCardFile && fileExists(r.path)) {
        std::string snapshot = ps.browseDrive + ps.browseDir + baseOf(r.name) + ".BIN";
        // A card file written after its snapshot was changed outside the
        // program: its text holds.
        Platform& p = platform();
        bool snapshotCurrent = p.fileTimeNs(r.path) <= p.fileTimeNs(snapshot);
        if (snapshotCurrent && readSnapshot(snapshot, true) == 1) {
            r.read.cardsRead = rs.count;
            return true;
        }
    }

    return false;
}

// A merge that is refused, or that a full store ends, leaves the cards as
// they were before it.
struct MergeUndo {
    std::optional<RecordStore> before;
    ~MergeUndo() {
        if (before)
            recordStore() = std::move(*before);
    }
};

// The read phase: the file's text into the store, or a new file offered
// when it does not open. The result when the load ends here.
std::optional<int> readCardFile(LoadRun& r) {
    ProcessState& ps = process();
    RecordStore& rs = recordStore();
    FileState& fs = fileState();
    std::unique_ptr<DosFile> file = platform().openFile(r.path, OpenMode::Read);
    if (!file) {
        setWindow(WindowContent);
        showTitle(formatText(message(MsgCannotOpen), {r.path}), whereY() + 2);
        if (r.merge || r.kind != KindCardFile)
            return waitForKey(WaitNoLimit) == CharEsc ? LoadCancelled : LoadRetry;
        showTitle(message(MsgStartNewFile), whereY() + 2);
        if (askYesNo(message(MsgYesNoLetters)) != AnswerYes)
            return LoadRetry;
        resetStore();
        rs.changeCount = 0;
        fs.cardLogPath.clear();
        ps.currentFileName.clear();
        r.newFile = true;
    } else {
        setWalkingMode();
        bool anyMarkedBefore = false;
        MergeUndo undo;
        if (r.merge) {
            countMarks();
            anyMarkedBefore = rs.markedCount > 0;
            setWalkingMode();
            undo.before = rs;
        } else {
            resetStore();
            rs.markedCount = 0;
            // Until the file is read whole the store holds none of the
            // previous file's cards: a save after a full store ended the
            // reading must not land on that file's name.
            ps.currentFileName.clear();
        }
        const std::int16_t changesBefore = rs.changeCount;
        clearBelowTitle(r.titleMessage);
        showTitle(message(MsgReading), ReadingRow);
        showTitle(formatText(message(MsgReadingPath), {r.path}), ReadingPathRow);
        TextReader reader(*file);
        r.read = readEntries(reader, r.merge, r.kind, anyMarkedBefore);
        file->close();
        file.reset();
        endWalkingMode();
        rs.changeCount = r.merge ? static_cast<std::int16_t>(changesBefore + r.read.cardsAdded) : 0;

        if (r.read.entriesNotRead > 0 || !formatAccepted(r.read)) {
            clearBelowTitle(r.titleMessage);
            if (r.read.entriesNotRead > 0)
                showTitle(
                    formatText(message(MsgEntriesNotRead), {r.read.entriesNotRead, MaxEntries}),
                    whereY() + 4);
            else
                showTitle(message(MsgBadFormat), whereY() + 4);
            // The store no longer holds the previous file's cards, so a
            // save must not land on that file's name.
            if (!r.merge)
                ps.currentFileName.clear();
            waitForKey(WaitNoLimit);
            return LoadAbandoned;
        }
        undo.before.reset();
    }
    return std::nullopt;
}

// The finish: marks, the current file, the result lines and the pause.
int finishLoad(const LoadRun& r) {
    ProcessState& ps = process();
    RecordStore& rs = recordStore();
    FileState& fs = fileState();
    // Finishing: the picker and the progress lines give way to the result.
    clearBelowTitle(r.titleMessage);
    countMarks();
    if (rs.count > 0 && rs.markedClass2 == rs.count)
        clearMarks(ClearAllMarksAndP);
    if (!r.merge) {
        ps.currentFileName = r.name;
        ps.currentFileDrive = ps.browseDrive;
        ps.currentFileDir = ps.browseDir;
        showFileLine();
        setWindow(WindowContent);
    }
    if (rs.count > 0) {
        setWindow(WindowContent);
        std::string bracketed = "[" + r.path + "]";
        std::string line =
            formatText(message(r.read.cardsRead == 1 ? MsgOneCardRead : MsgCardsRead),
                       {r.read.cardsRead, bracketed});
        logLine(line);
        showTitle(line, ResultRow);
        if (r.merge) {
            line = formatText(message(r.read.cardsAdded == 1 ? MsgOneCardAdded : MsgCardsAdded),
                              {r.read.cardsAdded, static_cast<long>(bytesInUse())});
            logLine(line);
            showTitle(line, MergeResultRow);
        }
    }
    if (r.read.entriesSkipped > 0) {
        std::string line = formatText(message(MsgEntriesSkipped), {r.read.entriesSkipped});
        logLine(line);
        showTitle(line, SkippedRow);
    }
    if (r.fromSnapshot)
        rs.changeCount = 0;
    int pause = pauseTicks(r.merge, r.useCommandLine);
    if (!r.newFile && pause != NoPause)
        waitForKey(pause);
    if (!r.merge) {
        ps.currentFileName = r.name;
        ps.currentFileDrive = ps.browseDrive;
        ps.currentFileDir = ps.browseDir;
        fs.cardLogPath = r.newFile
                             ? std::string()
                             : ps.currentFileDrive + ps.currentFileDir + baseOf(r.name) + ".LOG";
        // Cards from a card file are no parked cards, whatever its snapshot says.
        ps.savedStateFlags &= static_cast<std::uint16_t>(~SavedStateParked);
    }
    return LoadDone;
}

} // namespace

CardFileRead readCardEntries(DosFile& file, bool merge, int kind) {
    TextReader reader(file);
    ReadResult r = readEntries(reader, merge, kind, false);
    return {r.cardsRead, r.entriesNotRead, r.entriesNotRead == 0 && formatAccepted(r)};
}

int loadCardFile(LoadSource source, bool merge) {
    LoadRun r;
    r.source = source;
    r.merge = merge;
    r.kind = fileState().fileKind;
    if (std::optional<int> ended = chooseName(r))
        return *ended;
    ProcessState& ps = process();
    recordStore().fieldCount = FieldsPerCard;
    closeSecondaryList();
    r.path = ps.browseDrive + ps.browseDir + r.name;
    r.fromSnapshot = readFromSnapshot(r);
    if (!r.fromSnapshot) {
        if (std::optional<int> ended = readCardFile(r))
            return *ended;
    }
    return finishLoad(r);
}

} // namespace vok
