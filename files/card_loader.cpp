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
    bool foreignSeen = false;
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

// The number an opened card keeps: the file's own, unless it lies outside
// the bitmap or another card of the file has it already.
std::int16_t numberForOpenedCard(long fileNumber, std::uint8_t mark) {
    long magnitude = std::labs(fileNumber);
    if (magnitude >= 1 && magnitude <= HighestNumber && !numberInUse(static_cast<int>(magnitude)))
        return static_cast<std::int16_t>(fileNumber);
    std::int16_t n = allocateNumber();
    if (fileNumber < 0 || mark == MarkFileDeletion)
        n = static_cast<std::int16_t>(-n);
    return n;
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
    for (int entry = 0; entry < MaxEntries; ++entry) {
        if (!reader.readLine(header, HeaderLineChars))
            break;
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

        if (!merge)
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
        if (!isTemplate && !endReached && rs.count % 2 == 0 && !screen().outputSuppressed)
            showLine(formatText(message(MsgReadingCard), {rs.count + 1}), ReadingCardRow);
        bool tooLong = false;
        if (!foreign && !endOnHeader)
            readFieldLines(reader, text, r, tooLong);
        if (reader.atEnd() && !foreign)
            break;
        if (csv < 0 || list < 0)
            continue;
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
        std::int16_t number =
            csv > 0 ? allocateNumber() : numberForOpenedCard(headerNumber(header), mark);
        if (appendRecord(text.c_str(), number, mark) == PlaceNone)
            break;
        markNumber(number);
        ++r.cardsRead;
    }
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

    std::string pattern = ps.browseDrive + ps.browseDir + "*" + kindPatternExtension(kind);
    if (platform().findFiles(pattern, false).empty())
        return LoadNoFiles;

    if (!merge && rs.changeCount + rs.flaggedCount != 0 && !unattendedRun()) {
        if (useCommandLine)
            saveCardFile(true);
        else
            quit(message(titleMessage));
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
        if (fileExists(snapshot) && readSnapshot(snapshot, true) == 1) {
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

            if (!formatAccepted(read)) {
                clearBelowTitle(titleMessage);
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
    }
    return LoadDone;
}

} // namespace vok
