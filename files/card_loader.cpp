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
#include <vector>

namespace vok {

namespace {

constexpr int MaxEntries = 2048;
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

bool unattendedRun() { return process().unattended; }

void logLine(const std::string& text) { writeLog(text); }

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

// The reading loop of the loader over an open file.
ReadResult readEntries(TextReader& reader, bool merge, int kind, bool anyMarkedBefore) {
    RecordStore& rs = recordStore();
    ReadResult r;
    std::string header, text;
    for (int entry = 0;; ++entry) {
        if (!reader.readLine(header, HeaderLineChars))
            break;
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

} // namespace

int loadCardFile(LoadSource source, bool merge) {
    ProcessState& ps = process();
    RecordStore& rs = recordStore();
    FileState& fs = fileState();
    const int kind = fs.fileKind;

    const auto& named = optionValue(Option::File);
    bool useCommandLine = source != SourceAsk && !fs.commandLineNameUsed && named &&
                          !named->empty() && (*named)[0] != '.';
    if (useCommandLine)
        fs.commandLineNameUsed = true;
    // The name on the command line was split by start-up: its drive is the
    // card file's, and that is where it is looked for.
    if (useCommandLine && !ps.currentFileDrive.empty())
        ps.browseDrive = ps.currentFileDrive;

    const int titleMessage = merge ? MsgMergeTitle : MsgOpenTitle;
    // The dialogue takes the work area: a menu under it goes.
    setWindow(WindowContent);
    clearWindow();
    showScreenTitle(message(titleMessage), TitleRow);

    // A name from the command line needs no list to choose from: when it
    // does not exist, a new file of that name is offered.
    std::string pattern = ps.browseDrive + ps.browseDir + "*" + kindPatternExtension(kind);
    if (!useCommandLine && platform().findFiles(pattern, false).empty())
        return LoadNoFiles;

    if (!merge && rs.changeCount + rs.flaggedCount != 0 && !unattendedRun()) {
        ps.savedStateFlags &= static_cast<std::uint16_t>(~SavedStateParked);
        if (useCommandLine)
            saveCardFile(true);
        else
            quit(message(titleMessage));
        // Changes still unsaved that the user did not give up (Esc at the
        // question, a save left or failed) keep the store: no open.
        if (rs.changeCount != 0 && (ps.savedStateFlags & SavedStateParked) == 0)
            return LoadCancelled;
        // The question stood under its own copy of the title.
        clearBelowTitle(titleMessage);
    }

    criticalErrorCount() = 0;
    setWindow(WindowContent);
    if (!useCommandLine && listFiles(pattern, PickerRow) == 0)
        return LoadNoFiles;
    if (criticalErrorCount() != 0)
        return LoadCancelled;

    std::string name;
    if (useCommandLine) {
        PathParts parts = splitPath(upcaseText(*named));
        name = parts.name + (parts.ext.empty() ? ".VOK" : parts.ext);
        if (parts.name.empty())
            return LoadCancelled;
        if (!merge)
            ps.currentFileName = name;
    } else {
        gotoXY(PromptColumn, PromptRow);
        writeMarkup(message(MsgNamePrompt));
        std::string start = currentBaseName();
        bool withExtension = kind == KindCardFile || kind == KindCsvFile;
        if (withExtension && !start.empty() &&
            !fileExists(ps.browseDrive + ps.browseDir + start + kindExtension(kind)))
            start.clear();
        name = start;
        int flags = EditListMode | (start.empty() ? 0 : EditOfferStart);
        int result = withExtension
                         ? editLine(name, EditFileName, BaseNameChars, flags | EditShowExtension,
                                    nameFieldContext())
                         : editLine(name, EditNameWithExtension, FullNameChars, flags,
                                    nameFieldContext());
        if (result == EditCancelled)
            return LoadAbandoned;
        trimTrailingBlanks(name);
        if (name.empty() || criticalErrorCount() != 0 || !isPlainFileName(name))
            return LoadCancelled;
        if (withExtension)
            name += kindExtension(kind);
    }

    rs.fieldCount = FieldsPerCard;
    closeSecondaryList();
    const std::string path = ps.browseDrive + ps.browseDir + name;
    bool newFile = false;
    ReadResult read;

    bool fromSnapshot = false;
    if (!merge && kind == KindCardFile && fileExists(path)) {
        std::string snapshot = ps.browseDrive + ps.browseDir + baseOf(name) + ".BIN";
        // A card file written after its snapshot was changed outside the
        // program: its text holds.
        Platform& p = platform();
        bool snapshotCurrent = p.fileTimeNs(path) <= p.fileTimeNs(snapshot);
        if (snapshotCurrent && readSnapshot(snapshot, true) == 1) {
            fromSnapshot = true;
            read.cardsRead = rs.count;
        }
    }

    if (!fromSnapshot) {
        std::unique_ptr<DosFile> file = platform().openFile(path, OpenMode::Read);
        if (!file) {
            setWindow(WindowContent);
            showTitle(formatText(message(MsgCannotOpen), {path}), whereY() + 2);
            if (merge || kind != KindCardFile)
                return waitForKey(WaitNoLimit) == CharEsc ? LoadCancelled : LoadRetry;
            showTitle(message(MsgStartNewFile), whereY() + 2);
            if (askYesNo(message(MsgYesNoLetters)) != AnswerYes)
                return LoadRetry;
            resetStore();
            rs.changeCount = 0;
            fs.cardLogPath.clear();
            ps.currentFileName.clear();
            newFile = true;
        } else {
            setWalkingMode();
            bool anyMarkedBefore = false;
            if (merge) {
                countMarks();
                anyMarkedBefore = rs.markedCount > 0;
                setWalkingMode();
            } else {
                resetStore();
                rs.markedCount = 0;
            }
            const std::int16_t changesBefore = rs.changeCount;
            clearBelowTitle(titleMessage);
            showTitle(message(MsgReading), ReadingRow);
            showTitle(formatText(message(MsgReadingPath), {path}), ReadingPathRow);
            TextReader reader(*file);
            read = readEntries(reader, merge, kind, anyMarkedBefore);
            file->close();
            file.reset();
            endWalkingMode();
            rs.changeCount = merge ? static_cast<std::int16_t>(changesBefore + read.cardsAdded) : 0;

            if (read.entriesNotRead > 0 || !formatAccepted(read)) {
                clearBelowTitle(titleMessage);
                if (read.entriesNotRead > 0)
                    showTitle(formatText(message(MsgEntriesNotRead),
                                         {read.entriesNotRead, MaxEntries}),
                              whereY() + 4);
                else
                    showTitle(message(MsgBadFormat), whereY() + 4);
                // The store no longer holds the previous file's cards, so a
                // save must not land on that file's name.
                if (!merge)
                    ps.currentFileName.clear();
                waitForKey(WaitNoLimit);
                return LoadAbandoned;
            }
        }
    }

    // Finishing: the picker and the progress lines give way to the result.
    clearBelowTitle(titleMessage);
    countMarks();
    if (rs.count > 0 && rs.markedClass2 == rs.count)
        clearMarks(ClearAllMarksAndP);
    if (!merge) {
        ps.currentFileName = name;
        ps.currentFileDrive = ps.browseDrive;
        ps.currentFileDir = ps.browseDir;
        showFileLine();
        setWindow(WindowContent);
    }
    if (rs.count > 0) {
        setWindow(WindowContent);
        std::string bracketed = "[" + path + "]";
        std::string line = formatText(message(read.cardsRead == 1 ? MsgOneCardRead : MsgCardsRead),
                                      {read.cardsRead, bracketed});
        logLine(line);
        showTitle(line, ResultRow);
        if (merge) {
            line = formatText(message(read.cardsAdded == 1 ? MsgOneCardAdded : MsgCardsAdded),
                              {read.cardsAdded, static_cast<long>(bytesInUse())});
            logLine(line);
            showTitle(line, MergeResultRow);
        }
    }
    if (read.entriesSkipped > 0) {
        std::string line = formatText(message(MsgEntriesSkipped), {read.entriesSkipped});
        logLine(line);
        showTitle(line, SkippedRow);
    }
    if (fromSnapshot)
        rs.changeCount = 0;
    int pause = pauseTicks(merge, useCommandLine);
    if (!newFile && pause != NoPause)
        waitForKey(pause);
    if (!merge) {
        ps.currentFileName = name;
        ps.currentFileDrive = ps.browseDrive;
        ps.currentFileDir = ps.browseDir;
        fs.cardLogPath = newFile ? std::string()
                                 : ps.currentFileDrive + ps.currentFileDir + baseOf(name) + ".LOG";
        // Cards from a card file are no parked cards, whatever its snapshot says.
        ps.savedStateFlags &= static_cast<std::uint16_t>(~SavedStateParked);
    }
    return LoadDone;
}

} // namespace vok
