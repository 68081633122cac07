// The batch dial-out, its scheduled start and the idle display.
#include "link/batch_dial.h"

#include "core/critical_error.h"
#include "core/exit.h"
#include "core/help_viewer.h"
#include "core/message_catalog.h"
#include "core/options.h"
#include "core/process.h"
#include "core/recovery.h"
#include "core/timer.h"
#include "files/card_files.h"
#include "files/file_state.h"
#include "link/dial_out.h"
#include "link/frames.h"
#include "link/link_log.h"
#include "link/restore.h"
#include "link/send_cards.h"
#include "link/serial_port.h"
#include "link/transfer_screen.h"
#include "platform/platform.h"
#include "store/record_access.h"
#include "store/record_store.h"
#include "ui/file_picker.h"
#include "ui/keyboard.h"
#include "ui/line_editor.h"
#include "ui/message_box.h"
#include "ui/screen.h"
#include "ui/text_format.h"
#include "views/card_search.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace vok {

namespace {

constexpr int RestoreAttempts = 8;
constexpr int SimulatedPauseTicks = 19;
constexpr int BroadcastPauseTicks = 50;
constexpr int SinglePauseTicks = 200;
constexpr int LastLoginPollTicks = 18;
constexpr int ReceiveAfterRecipientTicks = 3;
constexpr int ErrorCountRow = 17;
// Each recipient's lines start here, below the run's title.
constexpr int RecipientRow = 4;
constexpr int StartTimeChars = 14;
constexpr int BatchMessageChars = 24;
constexpr int DialListNameChars = 8;
constexpr int DialListPromptRow = 4;
constexpr int DialListPickerRow = 6;
constexpr int BatchMessageRow = 6;
constexpr int StartTimeRow = 8;
constexpr int NoticeRow = 6;
constexpr int PromptColumn = 3;
constexpr int TakenBackPauseTicks = 91;
// Shift, Ctrl, Alt and the lock keys held count as activity on the idle screen.
constexpr std::uint8_t ShiftActivityMask = 0x1F;
constexpr std::uint8_t AttrBlank = 0x07;
// The default log name of a command-line run that names no card file.
constexpr const char* CommandLineLogName = "VOKPC";

// A text of the newer message files, or the older text that stands in.
std::string messageOr(int number, int standIn) {
    return catalog().has(number) ? message(number) : message(standIn);
}

std::string valueOf(Option option) {
    const auto& v = optionValue(option);
    return v ? *v : std::string();
}

// The full DOS path of the current card file.
std::string currentCardPath() {
    const ProcessState& ps = process();
    if (ps.currentFileName.empty())
        return {};
    return ps.currentFileDrive + ps.currentFileDir + ps.currentFileName;
}

// A name as the loader takes it: upper case, DOS separators, ".VOK" when
// it has no extension.
PathParts cardFileParts(const std::string& name) {
    std::string dos = upcaseText(name);
    std::replace(dos.begin(), dos.end(), '/', '\\');
    PathParts parts = splitPath(dos);
    if (parts.ext.empty())
        parts.ext = ".VOK";
    return parts;
}

// The current directory of a drive, with a leading and a trailing '\'.
std::string directoryOf(char drive) {
    std::string dir = platform().currentDirectory(drive);
    if (dir.empty() || dir[0] != '\\')
        dir = "\\" + dir;
    if (dir.back() != '\\')
        dir += '\\';
    return dir;
}

// The browse location becomes the file's: its own drive and directory, a
// relative directory counted from the current directory of that drive.
void browseTo(const PathParts& parts) {
    ProcessState& ps = process();
    if (!parts.drive.empty())
        ps.browseDrive = parts.drive;
    if (parts.dir.empty())
        return;
    char drive = ps.browseDrive.empty() ? platform().currentDrive() : ps.browseDrive[0];
    ps.browseDir = parts.dir[0] == '\\' ? parts.dir : directoryOf(drive) + parts.dir;
}

bool isCurrentFile(const PathParts& parts) {
    const ProcessState& ps = process();
    if (ps.currentFileName.empty() || parts.name + parts.ext != ps.currentFileName)
        return false;
    if (!parts.drive.empty() && parts.drive != ps.currentFileDrive)
        return false;
    return parts.dir.empty() || parts.dir == ps.currentFileDir;
}

// The action letter: 'P' not followed by '0' sends the cards first.
bool sendsFirst(const std::string& action) {
    return !action.empty() && action[0] == 'P' && (action.size() < 2 || action[1] != '0');
}

bool restoresFirst(const std::string& action) {
    return !action.empty() && action[0] == 'E';
}

std::string errorCountText(int one, int many) {
    int errors = linkLog().errorCount;
    if (errors == 0)
        return {};
    return formatText(message(errors == 1 ? one : many), {errors});
}

// The marked cards, or every card when none is marked.
int cardsToPassOn() {
    countMarks();
    const RecordStore& rs = recordStore();
    return rs.markedCount > 0 ? rs.markedCount : rs.count;
}

void showBelowCursor(const std::string& text) {
    showTitle(text, whereY() + 1);
}

// After each recipient: the text of the label that chose its number, from
// the '&' on, when an '&' label chose it.
std::string chosenMarkText() {
    const DialOutState& d = dialOutState();
    if (d.dialMarkText == std::string::npos || (d.dialRotation & DialRotationPlain))
        return {};
    int pair = (d.dialRotation & 7) - 2;
    if (pair < 0 || pair > 4)
        return {};
    std::string label = fieldBuffer(Label1 + pair);
    if (d.dialMarkText >= label.size() || label[d.dialMarkText] != '&')
        return {};
    return label.substr(d.dialMarkText);
}

// Every wait of the run goes through the tick and the remote log-in poll.
void pollFor(std::uint16_t TimerState::*counter, std::uint16_t ticks, bool untilIdle) {
    TimerState& t = timer();
    t.*counter = ticks;
    while (t.*counter != 0) {
        remoteLoginPoll();
        if (untilIdle && t.remoteState == 0)
            return;
        idlePoint();
    }
}

// Step 4 of the run: the local organiser gets the cards or restores them
// before anyone is dialled. Ends the program when that fails.
void prepareLocalOrganiser(const std::string& action) {
    ProcessState& ps = process();
    TransferState& ts = transferState();
    int summary = 0;
    if (sendsFirst(action)) {
        frameState().blankLines2To5 = false;
        ts.sentCount = 0;
        ts.rangeStart = 0;
        ps.errorText.clear();
        if (sendCards(SendMode::Batch, false) != 0) {
            linkLog().exitText = ps.errorText;
            exitProgram(ExitError);
        }
        summary = MsgBatchSent;
    } else if (restoresFirst(action)) {
        ts.sentCount = 0;
        int attempt = 0;
        while (restoreCards(0) != 0) {
            if (++attempt == RestoreAttempts) {
                writeLogError(ps.errorText);
                exitProgram(ExitError);
            }
        }
        summary = MsgBatchRestored;
    } else {
        return;
    }
    std::string pathText = "[" + currentCardPath() + "]";
    ps.errorText = formatText(message(summary), {ts.sentCount, recordStore().count, pathText});
    writeLog(ps.errorText);
}

// A run that stops early: the menu's run shows and logs why and returns,
// a command-line run ends with it as its final line.
bool stopRun(BatchMode mode, const std::string& why, const std::string& sourceFile) {
    if (mode != BatchMode::Menu) {
        linkLog().exitText = why;
        exitProgram(ExitError);
    }
    useCardFile(sourceFile);
    ProcessState& ps = process();
    ps.errorText = why;
    showBelowCursor(why);
    writeLogError(why);
    waitForKey(WaitNoLimit);
    return false;
}

// Step 7: the first recipient. False when the run ends here (menu).
struct Recipients {
    bool broadcast = false;
    int card = -1;
    std::string listFile;
};

bool firstRecipient(BatchMode mode, const std::string& sourceFile, const std::string& target,
                    Recipients& r) {
    BatchDialState& b = batchDialState();
    ProcessState& ps = process();
    std::string upper = upcaseText(target);
    if (isDialString(upper)) {
        b.dialNumberText = upper;
        return true;
    }
    if (!target.empty() && target[0] == '&') {
        std::string name = target.substr(1);
        trimTrailingBlanks(name);
        if (!name.empty()) {
            int loaded = useCardFile(name);
            if (loaded != 0 && loaded != LoadDone)
                return stopRun(mode, formatText(message(MsgBatchNobodyToDial), {upcaseText(name)}),
                               sourceFile);
            r.listFile = currentCardPath();
        }
        b.listName = splitPath(r.listFile).name;
        r.card = nextDialCard(0, RecipientRow, 0);
        r.broadcast = r.card >= 0;
        if (!r.broadcast)
            return stopRun(mode, formatText(message(MsgBatchNobodyToDial), {b.listName}),
                           sourceFile);
        return true;
    }
    int position = findCard(target.c_str());
    std::string number = position >= 0 ? nextDialNumber(position) : std::string();
    // A card without a number has nothing to dial: it is no recipient.
    if (number.empty())
        return stopRun(mode, formatText(message(MsgBatchNoCardNamed), {target}), sourceFile);
    b.dialNumberText = number;
    b.markText = chosenMarkText();
    ps.errorText = formatText(message(MsgBatchDialling), {target, number});
    showBelowCursor(ps.errorText);
    return true;
}

// Steps 9.2 and 9.3: a range label sends that part of the card file to the
// local organiser. False when it failed (logged) and the recipient is
// passed over.
bool sendRange() {
    BatchDialState& b = batchDialState();
    TransferState& ts = transferState();
    ProcessState& ps = process();
    int from = 0, to = 0;
    bool ranged = parseRangeLabel(b.markText, recordStore().count, from, to);
    b.markText.clear();
    if (!ranged)
        return true;
    ts.rangeStart = from;
    ts.rangeEnd = to;
    frameState().blankLines2To5 = false;
    if (sendCards(SendMode::Batch, true) != 0) {
        // What the local organiser holds now is unknown: it gets the whole
        // file again before the next whole-file recipient.
        b.partial = true;
        writeLogError(ps.errorText);
        return false;
    }
    b.partial = from > 1 || to < recordStore().count;
    ts.rangeStart = from;
    ps.errorText = formatText(message(MsgBatchRangeSent), {ts.sentCount, from, to});
    writeLog(ps.errorText);
    showBelowCursor(ps.errorText);
    return true;
}

// Steps 9.5 and 9.6 for one recipient: the text message, then the pass-on.
void dialRecipient(const std::string& messageText, bool passOn, int cardTotal) {
    BatchDialState& b = batchDialState();
    ProcessState& ps = process();
    TimerState& t = timer();
    bool connected = false;
    if (!messageText.empty()) {
        std::string title = message(MsgBatchMessageTitle);
        ps.errorText = formatText(message(MsgBatchMessage), {upcaseText(messageText)});
        showBelowCursor(ps.errorText);
        int r = dialOut(b.dialNumberText, messageText, title,
                        passOn ? DialMode::BatchDial : DialMode::Dial);
        if (r <= 0) {
            ps.errorText = formatText(message(MsgBatchMessageFailed), {title, b.dialNumberText});
            writeLogError(ps.errorText);
        }
        // No verdict follows a text message; the line stays up for the
        // pass-on only when the organiser reported the connection.
        t.answerWatch = false;
        connected = dialOutState().dialConnected;
        if (!connected)
            sendByte(CharEsc);
    }
    if (!passOn)
        return;
    std::string title = message(MsgBatchPassOnTitle);
    // A recipient that did not answer the text's call is not called again.
    if (!messageText.empty() && !connected) {
        ps.errorText = formatText(message(MsgBatchPassOnFailed), {title, b.dialNumberText});
        writeLogError(ps.errorText);
        return;
    }
    t.answerWatch = false;
    int errors = linkLog().errorCount;
    ps.errorText = formatText(message(errors == 1 ? MsgDialOneError : MsgDialErrors), {errors});
    showTitle(ps.errorText, ErrorCountRow);
    int r =
        dialOut(b.dialNumberText, "", title, connected ? DialMode::ActOnly : DialMode::BatchDial);
    if (r <= 0) {
        ps.errorText = formatText(message(MsgBatchPassOnFailed), {title, b.dialNumberText});
        writeLogError(ps.errorText);
        sendByte(CharEsc);
        return;
    }
    countMarks();
    if (recordStore().markedCount == 0 || transferState().rangeStart != 0)
        waitRemote(cardTotal);
}

// Step 9.9: the next recipient of a dial list (the same card again for its
// next '&' label); false when there is none.
bool nextRecipient(Recipients& r) {
    if (!r.broadcast)
        return false;
    useCardFile(r.listFile);
    r.card = nextRecipientCard(r.card, RecipientRow);
    return r.card >= 0;
}

// The menu run's part of the card file: the source is back in the store,
// or the run stops.
bool reloadSource(BatchMode mode, const std::string& sourceFile) {
    int loaded = useCardFile(sourceFile);
    if (loaded == 0 || loaded == LoadDone)
        return true;
    std::string why = formatText(message(MsgCannotOpen), {sourceFile});
    if (mode != BatchMode::Menu) {
        linkLog().exitText = why;
        exitProgram(ExitError);
    }
    writeLogError(why);
    return false;
}

// The run itself, inside the recovery points of its mode.
void runBatch(BatchMode mode, const std::string& sourceFile, const std::string& target,
              const std::string& action, const std::string& messageText) {
    BatchDialState& b = batchDialState();
    ProcessState& ps = process();
    TransferState& ts = transferState();
    TimerState& t = timer();
    const bool fromMenu = mode == BatchMode::Menu;

    openTransferScreen(mode);
    linkLog().errorCount = 0;
    b = BatchDialState{};
    dialOutState().dialRotation = 0;
    if (checkScheduledStart(fromMenu) == 1)
        return;
    if (!fromMenu && !sourceFile.empty())
        reloadSource(mode, sourceFile);

    int cardTotal = -1;
    if (!fromMenu) {
        if (sendsFirst(action))
            cardTotal = cardsToPassOn();
        prepareLocalOrganiser(action);
    }
    if (target.empty()) {
        if (!fromMenu)
            exitProgram(ExitNormal);
        return;
    }
    if (serialPort().simulatedLink) {
        t.operationTicks = SimulatedPauseTicks;
        while (t.operationTicks != 0) {
            if (pollKey(1) == 1)
                exitProgram(ExitError);
            idlePoint();
        }
    }

    Recipients r;
    ts.rangeStart = 0;
    openTransferScreen(mode);
    r.listFile = sourceFile;
    b.listName = splitPath(upcaseText(sourceFile)).name;
    if (!firstRecipient(mode, sourceFile, target, r))
        return;

    do {
        if (!reloadSource(mode, sourceFile))
            break;
        if (cardTotal < 0)
            cardTotal = cardsToPassOn();
        ts.rangeStart = 0;
        bool passOn = !b.dialNumberText.empty() &&
                      ((!action.empty() && action[0] == 'P') || messageText.empty());
        if (sendRange() && rangeResend(b.partial && passOn) == 0 && !b.dialNumberText.empty())
            dialRecipient(messageText, passOn, cardTotal);

        pollFor(&TimerState::operationTicks, r.broadcast ? BroadcastPauseTicks : SinglePauseTicks,
                false);
        if (t.answerWatch)
            sendByte(CharEsc);
        t.answerWatch = false;
        receiveByte(ReceiveAfterRecipientTicks);
        if (fromMenu && keyboard().keyShift == ShiftEscape) {
            writeLogError(message(MsgDialRunStopped));
            return;
        }
    } while (nextRecipient(r));

    if (linkLog().errorCount == 0)
        pollFor(&TimerState::pollTicks, LastLoginPollTicks, true);
    sendByte(CharEsc);
    ts.rangeStart = 0;
    if (reloadSource(mode, sourceFile))
        rangeResend(b.partial);
    if (fromMenu)
        return;
    ps.errorText = errorCountText(MsgBatchOneError, MsgBatchErrors);
    linkLog().exitText = formatText(message(MsgBatchRunFinished), {ps.errorText});
    exitProgram(ExitNormal);
}

// The idle display's title block: the first five rows as they were.
struct TitleBlock {
    Cell cells[IdleBlockRows][ScreenColumns];
    int top = 1; // 1-based screen row of its first row
    int step = 1;
};

void drawBlock(const TitleBlock& block) {
    TextScreen& vm = platform().videoMemory();
    for (int r = 0; r < IdleBlockRows; ++r)
        for (int c = 0; c < ScreenColumns; ++c)
            vm[static_cast<std::size_t>((block.top - 1 + r) * ScreenColumns + c)] =
                block.cells[r][c];
}

void blankRow(int row) {
    TextScreen& vm = platform().videoMemory();
    for (int c = 0; c < ScreenColumns; ++c)
        vm[static_cast<std::size_t>((row - 1) * ScreenColumns + c)] = makeCell(' ', AttrBlank);
}

// One move of the block, bouncing between rows 1 and 19.
void moveBlock(TitleBlock& block) {
    if (block.top + block.step < 1 || block.top + block.step > IdleBlockLowestTop)
        block.step = -block.step;
    int left = block.step > 0 ? block.top : block.top + IdleBlockRows - 1;
    block.top += block.step;
    blankRow(left);
    drawBlock(block);
}

void showScheduledLine(const std::string& startText, int row) {
    ProcessState& ps = process();
    ps.errorText = formatText(message(MsgStartCountdown), {startText, timeStamp('/')});
    setWindow(WindowFull);
    showTitle(ps.errorText, row);
}

bool someActivity() {
    return keyAvailable() || (platform().shiftFlags() & ShiftActivityMask) != 0;
}

bool digitsAt(const std::string& text, std::size_t& i, int maxDigits, int& value) {
    std::size_t start = i;
    value = 0;
    while (i < text.size() && i - start < static_cast<std::size_t>(maxDigits) && text[i] >= '0' &&
           text[i] <= '9')
        value = value * 10 + (text[i++] - '0');
    return i > start;
}

// A two-digit year in the century that puts it nearest to this year.
int nearestYear(int twoDigits, int thisYear) {
    int year = thisYear - thisYear % 100 + twoDigits;
    if (year > thisYear + 50)
        year -= 100;
    else if (year < thisYear - 50)
        year += 100;
    return year;
}

int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

void skipBlanks(const std::string& text, std::size_t& i) {
    while (i < text.size() && text[i] == ' ')
        ++i;
}

} // namespace

BatchDialState& batchDialState() {
    static BatchDialState state;
    return state;
}

bool parseStartTime(const std::string& text, StartTime& out) {
    DosDateTime now = platform().localDateTime();
    StartTime t;
    t.year = now.year;
    t.month = now.month;
    t.day = now.day;
    std::size_t i = 0;
    if (!digitsAt(text, i, 2, t.hour) || i >= text.size() || text[i++] != ':')
        return false;
    std::size_t minuteStart = i;
    if (!digitsAt(text, i, 2, t.minute) || i - minuteStart != 2)
        return false;
    if (i < text.size()) {
        if (text[i++] != '/' || !digitsAt(text, i, 2, t.day))
            return false;
        if (i < text.size() && (text[i++] != '-' || !digitsAt(text, i, 2, t.month)))
            return false;
        if (i < text.size()) {
            std::size_t yearStart = i;
            if (text[i++] != '-' || !digitsAt(text, i, 4, t.year))
                return false;
            std::size_t digits = i - yearStart - 1;
            if (digits == 2)
                t.year = nearestYear(t.year, now.year);
            else if (digits != 4)
                return false;
        }
    }
    if (i != text.size() || t.hour > 23 || t.minute > 59 || t.month < 1 || t.month > 12 ||
        t.day < 1 || t.day > daysInMonth(t.year, t.month))
        return false;
    out = t;
    return true;
}

bool startTimeAhead(const StartTime& start) {
    DosDateTime now = platform().localDateTime();
    return std::tie(start.year, start.month, start.day, start.hour, start.minute) >
           std::tie(now.year, now.month, now.day, now.hour, now.minute);
}

bool parseRangeLabel(const std::string& markText, int count, int& from, int& to) {
    if (markText.empty() || markText[0] != '&')
        return false;
    std::size_t i = 1;
    int a = 0, z = 0;
    skipBlanks(markText, i);
    if (!digitsAt(markText, i, 5, a))
        return false;
    skipBlanks(markText, i);
    if (i >= markText.size() || markText[i++] != ',')
        return false;
    skipBlanks(markText, i);
    if (!digitsAt(markText, i, 5, z))
        return false;
    if (a < 1 || a > count || z < a)
        return false;
    from = a;
    to = std::min(z, count);
    return true;
}

int useCardFile(const std::string& name) {
    PathParts parts = cardFileParts(name);
    if (parts.name.empty())
        return 0;
    setOptionValue(Option::File, parts.drive + parts.dir + parts.name + parts.ext);
    if (isCurrentFile(parts))
        return 0;
    browseTo(parts);
    // The loader works without a word on the screen or in the log, and
    // asks nothing; what it leaves on the screen is put back.
    ScreenState& s = screen();
    struct Quiet {
        TextScreen cells = platform().videoMemory();
        Window window = screen().window;
        int x = whereX(), y = whereY();
        bool output = screen().outputSuppressed;
        bool log = linkLog().logSuppressed;
        bool unattended = process().unattended;
        ~Quiet() {
            platform().videoMemory() = cells;
            screen().outputSuppressed = output;
            linkLog().logSuppressed = log;
            process().unattended = unattended;
            setWindow(window);
            gotoXY(x, y);
        }
    } quiet;
    s.outputSuppressed = true;
    linkLog().logSuppressed = true;
    process().unattended = true;
    fileState().commandLineNameUsed = false;
    return loadCardFile(SourceStart, false);
}

int nextDialCard(int start, int row, int pair) {
    BatchDialState& b = batchDialState();
    ProcessState& ps = process();
    RecordStore& rs = recordStore();
    transferState().rangeStart = 0;
    for (int a = std::max(start, 0); a < rs.count; ++a, pair = 0) {
        splitCard(a);
        if (rs.cardNumber <= 0)
            continue;
        for (int c = pair; c <= 4; c += 2) {
            if (!std::strchr(fieldBuffer(Label1 + c), '&') || fieldBuffer(Number1 + c)[0] == ' ')
                continue;
            if (row == 0)
                return a;
            DialOutState& d = dialOutState();
            d.dialRotation = static_cast<std::uint16_t>(c);
            b.dialNumberText = nextDialNumber(a);
            // The walk goes on past this label whatever the choice did, so
            // a dial list can never hold the run on one card.
            if (!(d.dialRotation & DialRotationPlain) && (d.dialRotation & 7) <= c)
                d.dialRotation = static_cast<std::uint16_t>(c + 2);
            b.markText = chosenMarkText();
            std::string name = fieldBuffer(Line1);
            trimTrailingBlanks(name);
            ps.errorText =
                formatText(message(MsgBatchRecipient), {b.listName, name, b.dialNumberText});
            clearRowsFrom(row, ScreenRows);
            showTitle(ps.errorText, row);
            return a;
        }
    }
    return -1;
}

int nextRecipientCard(int card, int row) {
    DialOutState& d = dialOutState();
    if (d.dialRotation > 5) {
        d.dialRotation = 0;
        ++card;
    }
    return nextDialCard(card, row, d.dialRotation);
}

void openTransferScreen(BatchMode mode) {
    setCursorShape(0);
    showFileLine();
    showRecordCounts();
    setWindow(WindowContent);
    clearWindow();
    showScreenTitle(message(mode == BatchMode::Menu ? MsgBatchMenuTitle : MsgBatchUnattendedTitle),
                    2);
    process().unattended = true;
    gotoXY(1, 3);
}

int checkScheduledStart(bool fromMenu) {
    const auto& value = optionValue(Option::StartTime);
    if (!value)
        return 0;
    StartTime start;
    // Start-up refuses a text that is no date and time; one that slips
    // through starts at once rather than waiting for ever.
    if (!parseStartTime(*value, start) || !startTimeAhead(start))
        return 0;
    if (idleScreen(true) != -1)
        return 0;
    writeLogError(message(MsgDialRunStopped));
    if (fromMenu)
        return 1;
    exitProgram(ExitError);
}

int idleScreen(bool scheduled) {
    TimerState& t = timer();
    if ((slotInUse(0) && !scheduled) || keyboard().inHelp != 0) {
        t.receiveTicks = IdleRetryTicks;
        return 0;
    }
    // The screen comes back however the display ends, also when a
    // recovery point or the program's end passes through it.
    struct Restore {
        ~Restore() {
            restoreScreen(0);
            screen().slots[0].state = 0;
        }
    };
    saveScreen(0);
    Restore restore;
    setWindow(WindowFull);
    setCursorShape(0);
    std::string startText = valueOf(Option::StartTime);
    StartTime start;
    bool timed = scheduled && parseStartTime(startText, start);
    if (scheduled)
        showScheduledLine(startText, 4);

    TitleBlock block;
    const TextScreen& vm = platform().videoMemory();
    for (int r = 0; r < IdleBlockRows; ++r)
        for (int c = 0; c < ScreenColumns; ++c)
            block.cells[r][c] = vm[static_cast<std::size_t>(r * ScreenColumns + c)];

    int result = 0;
    for (bool going = true; going;) {
        t.receiveTicks = IdleMoveTicks;
        while (going && t.receiveTicks != 0) {
            platform().render();
            idlePoint();
            if (!someActivity())
                continue;
            if (!scheduled) {
                pollKey(0);
                going = false;
            } else if (pollKey(1) == 1) {
                result = -1;
                going = false;
            }
        }
        if (!going)
            break;
        moveBlock(block);
        if (scheduled) {
            // The status line of the block carries the waiting line along.
            showScheduledLine(startText, block.top + 3);
            going = timed && startTimeAhead(start);
        }
    }
    t.receiveTicks = IdleAfterDisplayTicks;
    return result;
}

int rangeResend(bool flag) {
    TransferState& ts = transferState();
    ProcessState& ps = process();
    if (ts.rangeStart != 0 || !flag)
        return 0;
    ts.rangeStart = 1;
    ts.rangeEnd = recordStore().count;
    ps.errorText.clear();
    int r = sendCards(SendMode::Batch, true);
    ts.rangeStart = 0;
    if (r != 0) {
        if (!ps.errorText.empty())
            writeLogError(ps.errorText);
        return -1;
    }
    batchDialState().partial = false;
    return 0;
}

void batchDialOut(BatchMode mode, const std::string& sourceFile, const std::string& target,
                  const std::string& actionText, const std::string& messageText) {
    std::string action = upcaseText(actionText);
    writeLog(mode == BatchMode::Menu ? std::string(message(MsgBatchMenuStarted))
                                     : options().commandLineCopy);
    if (mode == BatchMode::Menu) {
        runBatch(mode, sourceFile, target, action, messageText);
        return;
    }
    if (mode == BatchMode::CommandLine)
        openScreen(0);
    // An unattended run never falls back into the menus: a card file that
    // does not load ends it like a source that was not sent.
    try {
        runBatch(mode, sourceFile, target, action, messageText);
    } catch (const LoadAbortPoint&) {
        writeLogError(message(MsgLoadFailed));
        exitProgram(ExitError);
    } catch (const StoreFullError&) {
        writeLogError(message(MsgLoadFailed));
        exitProgram(ExitError);
    } catch (const RecoveryPoint&) {
        writeLogError(message(MsgDialRunStopped));
        exitProgram(ExitLinkFailure);
    }
    exitProgram(ExitNormal);
}

void commandLineDialOut(BatchStart start) {
    std::string target = valueOf(Option::DialSource);
    std::string action = upcaseText(valueOf(Option::DialUser));
    std::string text = valueOf(Option::Message);
    ProcessState& ps = process();
    std::string source;
    BatchMode mode = BatchMode::CommandLineLoaded;
    if (start == BatchStart::AfterLoad) {
        source = currentCardPath();
    } else {
        // Before a load the run's cards come from the dial list it names;
        // its log lies beside that file, or in the current directory.
        mode = BatchMode::CommandLine;
        std::string named = target.size() > 1 && target[0] == '&' ? target.substr(1) : "";
        trimTrailingBlanks(named);
        char drive = platform().currentDrive();
        ps.browseDrive = std::string(1, drive) + ":";
        ps.browseDir = directoryOf(drive);
        PathParts list = cardFileParts(named);
        if (!named.empty()) {
            browseTo(list);
            source = ps.browseDrive + ps.browseDir + list.name + list.ext;
        }
        ps.currentFileDrive = ps.browseDrive;
        ps.currentFileDir = ps.browseDir;
        if (!optionGiven(Option::LogFile))
            setOptionValue(Option::LogFile,
                           std::string(named.empty() ? CommandLineLogName : list.name));
        bool cardName = !target.empty() && target[0] != '&' && !isDialString(upcaseText(target));
        bool needsCards = sendsFirst(action) || restoresFirst(action) || cardName || target == "&";
        if (source.empty() && needsCards) {
            writeLog(options().commandLineCopy);
            linkLog().exitText = messageOr(MsgBatchNoSource, MsgDialListOpenFirst);
            exitProgram(ExitError);
        }
    }
    if (const auto& when = optionValue(Option::StartTime)) {
        StartTime parsed;
        if (!parseStartTime(*when, parsed)) {
            writeLog(options().commandLineCopy);
            std::string why =
                formatText(messageOr(MsgBatchBadStartTime, MsgStartTimePrompt), {*when});
            openScreen(0);
            showTitle(why, 4);
            platform().render();
            writeLogError(why);
            exitProgram(ExitError);
        }
    }
    batchDialOut(mode, source, target, action, text);
}

bool takeBackRunCards() {
    std::string path = programFile(RunCardsName);
    Platform& p = platform();
    if (!p.fileExists(path) || readSnapshot(path) != 1)
        return false;
    p.deleteFile(path);
    std::string line =
        formatText(messageOr(MsgBatchCardsTakenBack, MsgDialListTitle), {currentCardPath()});
    openScreen(0);
    showTitle(line, 4);
    waitForKey(TakenBackPauseTicks);
    return true;
}

namespace {

// The menu's questions: the dial list, the message and the start time.
struct MenuRun {
    std::string dialList; // '&' and the list's name, or '&' alone
    std::string messageText;
    std::string startTime;
};

enum class Asked { Run, Again, Leave };

// Shows a notice under the title and waits for a key.
Asked leaveWith(int helpTopic, const std::string& text) {
    keyboard().helpTopic = helpTopic;
    showTitle(text, NoticeRow);
    waitForKey(WaitNoLimit);
    return Asked::Leave;
}

Asked askDialList(MenuRun& run) {
    ProcessState& ps = process();
    const std::string title = message(MsgDialListTitle);
    openScreen(HelpTopicDialList);
    showFileLine();
    showRecordCounts();
    setWindow(WindowContent);
    if (!ensureCardsLoaded())
        return Asked::Leave;
    showScreenTitle(title, 2);
    transferState().linkFlags &= ~(LinkDeclinedUnsent | LinkDeclinedFull);
    int p = prepareOrganiser();
    if (p == 0)
        return Asked::Leave;
    if (p == 2) {
        sendCardsUnattended();
    } else if (int r = offerUnsentCards(MsgUnsentNotPassedOn); r < 1) {
        if (r == 0)
            waitForKey(WaitNoLimit);
        return Asked::Leave;
    }

    openScreen(HelpTopicDialList);
    showFileLine();
    showRecordCounts();
    setWindow(WindowContent);
    showScreenTitle(title, 2);
    std::string pattern = ps.browseDrive + ps.browseDir + "*.VOK";
    if (platform().findFiles(pattern, false).empty())
        return leaveWith(HelpTopicNoCardFiles, message(MsgDialListNoFiles));
    listFiles(pattern, DialListPickerRow);
    std::string current = currentBaseName();
    std::string name = current;
    gotoXY(PromptColumn, DialListPromptRow);
    writeMarkup(message(MsgDialListPrompt));
    int edited = editLine(name, EditFileName, DialListNameChars,
                          EditListMode | EditShowExtension | EditOfferStart | EditAlwaysAccept,
                          nameFieldContext());
    closeSecondaryList();
    if (edited == EditCancelled || criticalErrorCount() != 0)
        return Asked::Leave;
    clearRowsFrom(DialListPromptRow + 1, ScreenRows);
    trimTrailingBlanks(name);
    if (name == current)
        name.clear();
    if (!name.empty()) {
        std::string path = ps.browseDrive + ps.browseDir + name + ".VOK";
        if (!isPlainFileName(name) || !platform().fileExists(path))
            return leaveWith(HelpTopicNoSuchDialList,
                             formatText(message(MsgDialListMissing), {path}));
    } else if (nextDialCard(0, 0, 0) < 0) {
        return leaveWith(HelpTopicNobodyToDial, message(MsgDialListNobody));
    }
    run.dialList = "&" + name;

    gotoXY(PromptColumn, BatchMessageRow);
    writeMarkup(message(MsgDialListMessagePrompt));
    run.messageText.clear();
    if (editLine(run.messageText, EditFreeText, BatchMessageChars, EditAlwaysAccept) ==
            EditCancelled ||
        keyboard().keyShift == ShiftEscape)
        return Asked::Leave;
    trimTrailingBlanks(run.messageText);

    for (;;) {
        gotoXY(PromptColumn, StartTimeRow);
        writeMarkup(message(MsgStartTimePrompt));
        run.startTime = timeStamp('/');
        if (editLine(run.startTime, EditTimeDate, StartTimeChars,
                     EditKeepStart | EditAlwaysAccept) == EditCancelled)
            return keyboard().keyShift == ShiftEscape ? Asked::Leave : Asked::Again;
        trimTrailingBlanks(run.startTime);
        if (run.startTime.empty())
            return Asked::Leave;
        StartTime parsed;
        if (parseStartTime(run.startTime, parsed))
            return Asked::Run;
        showTitle(formatText(messageOr(MsgBatchBadStartTime, MsgStartTimePrompt), {run.startTime}),
                  StartTimeRow + 2);
    }
}

// Appends the run's own log to the log the user had, byte for byte.
void appendRunLog(const std::string& runLog, const std::string& userLog) {
    Platform& p = platform();
    if (userLog.empty() || !p.fileExists(runLog))
        return;
    auto in = p.openFile(runLog, OpenMode::Read);
    auto out = in ? p.openFile(userLog, OpenMode::Append) : nullptr;
    if (!out)
        return;
    char buffer[4096];
    while (std::size_t n = in->read(buffer, sizeof buffer))
        out->write(buffer, n);
    out->close();
    in->close();
}

// Puts the user's cards back from $MRU$.BUF; a file that does not read is
// kept for the next start.
void takeBackCards(const std::string& path) {
    if (platform().fileExists(path) && readSnapshot(path) == 1)
        platform().deleteFile(path);
}

} // namespace

void cardFileDialOut() {
    MenuRun run;
    for (;;) {
        Asked asked = askDialList(run);
        if (asked == Asked::Leave)
            return;
        if (asked == Asked::Run)
            break;
    }
    ProcessState& ps = process();
    TimerState& t = timer();
    if (t.answerWatch)
        sendByte(CharEsc);
    const std::string userLog = currentLogPath();
    const std::optional<std::string> userLogName = optionValue(Option::LogFile);
    const std::string runLog = ps.currentFileDrive + ps.currentFileDir + RunLogName + ".LOG";
    const std::string cardsPath = programFile(RunCardsName);
    const std::string sourceFile = currentCardPath();

    // The run replaces the store with its dial list and source: without a
    // copy of the user's cards it does not start.
    platform().deleteFile(runLog);
    if (!writeSnapshot(cardsPath)) {
        reportWriteFailure(cardsPath);
        waitForKey(WaitNoLimit);
        return;
    }
    setOptionValue(Option::StartTime, run.startTime);
    setOptionValue(Option::LogFile, std::string(RunLogName));
    t.answerWatch = false;
    keyboard().helpTopic = 0;

    countMarks();
    std::string action = recordStore().markedCount > 0 && anyEdited() ? "P" : "P0";
    bool interrupted = false;
    try {
        batchDialOut(BatchMode::Menu, sourceFile, run.dialList, action, run.messageText);
    } catch (const RecoveryPoint&) {
        interrupted = true;
    } catch (const StoreFullError&) {
        interrupted = true;
    }
    if (interrupted) {
        sendByte(CharEsc);
        t.remoteState = 0;
        writeLogError(message(MsgDialRunStopped));
    }
    ps.unattended = false;
    linkLog().logSuppressed = false;

    ps.errorText =
        formatText(message(MsgDialRunFinished), {errorCountText(MsgDialOneError, MsgDialErrors)});
    writeLog(ps.errorText);
    appendRunLog(runLog, userLog);
    // The user's cards are back before anything waits for a key, so a quit
    // from that wait offers to save them and not the dial list.
    takeBackCards(cardsPath);
    if (!interrupted) {
        waitForKey(WaitNoLimit);
        showText(TopicLinkLog);
    }
    setOptionValue(Option::LogFile, userLogName);
    setOptionValue(Option::StartTime, std::nullopt);
    linkLog().linkLogPath = userLog;
    platform().deleteFile(runLog);
}

} // namespace vok
