// The card transfer and the questions and retries around it.
#include "link/send_cards.h"

#include "core/last_file.h"
#include "core/message_catalog.h"
#include "core/options.h"
#include "core/process.h"
#include "core/recovery.h"
#include "files/card_files.h"
#include "link/connection.h"
#include "link/exchange.h"
#include "link/link_log.h"
#include "link/passwords.h"
#include "link/serial_port.h"
#include "link/transfer_screen.h"
#include "platform/platform.h"
#include "store/record_access.h"
#include "store/record_store.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/screen.h"
#include "ui/text_format.h"

#include <optional>

namespace vok {

namespace {

constexpr std::size_t LogLineLimit = 55;
constexpr int AttemptsBeforeResume = 8; // cards processed before a failure resumes there

// The counts of the marks an attempt works with.
struct MarkCounts {
    int marked = 0;
    int selected = 0;
    int deletion = 0;
    int p = 0;
};

MarkCounts readCounts() {
    countMarks();
    const RecordStore& rs = recordStore();
    return {rs.markedCount, rs.markedClass1, rs.markedHigh, rs.markedClass2};
}

long secondsNow() {
    DosDateTime t = platform().localDateTime();
    return t.hour * 3600L + t.minute * 60L + t.second;
}

// A log line of card positions, written whenever it grows past its limit.
class PositionLog {
  public:
    explicit PositionLog(std::string head) : head_(std::move(head)), line_(head_) {}
    void add(int shownPosition) {
        line_ += formatText(" %d", {shownPosition});
        if (line_.size() > LogLineLimit) {
            writeLog(line_);
            line_.clear();
        }
    }
    void flush() {
        if (!line_.empty() && line_ != head_)
            writeLog(line_);
    }

  private:
    std::string head_;
    std::string line_;
};

// Esc waiting in the keyboard.
bool escPressed() {
    return pollKey(1) == 1;
}

// Whether the organiser still holds the card file the note names: its free
// memory is asked now, so an organiser changed since the last transfer is
// told from the same one.
bool organiserHoldsFile() {
    resetModemLines();
    if (connect(serialPort().linkSpeedCode, ConnectQuiet) != ConnectOk)
        return false;
    if (queryFreeMemory(0) < 0)
        return false;
    return lastFileNote(NoteRead) == 1;
}

// Step before the opening: the old copies of the selected cards, or of the
// card a previous attempt failed on. -1 when the user pressed Esc or the
// deletion exchange could not be opened.
int deleteOldCopies(bool incremental, const MarkCounts& counts, int row, int& deletes) {
    TransferState& ts = transferState();
    if (ts.resumeIndex != 0) {
        deleteOnOrganiser(ts.resumeNumber);
        ++deletes;
        sendEndOfBatch();
        return 0;
    }
    if (!incremental || process().fullMode != FullAuto || counts.selected == 0)
        return 0;
    showTitle(message(MsgDeletingOldCopies), row + 2);
    LinkLogState& log = linkLog();
    log.logSuppressed = true;
    const RecordStore& rs = recordStore();
    for (int p = 0; p < rs.count; ++p) {
        if (cardState(recordAt(p)) != StateSelected)
            continue;
        int n = numberAt(p) + RecordNumberMark;
        int d = deleteOnOrganiser(deletes == 0 ? n : -n);
        ++deletes;
        if (d < 0 || escPressed()) {
            log.logSuppressed = false;
            transferScreen().escaped = d >= 0;
            return -1;
        }
    }
    sendEndOfBatch();
    log.logSuppressed = false;
    return 0;
}

// Step after the cards: the deletion-marked cards are deleted on the
// organiser. -1 when the deletion exchange could not be opened.
int deleteMarkedCards(int& row, int& deletes) {
    PositionLog positions(message(MsgDeletedCardsLog));
    SerialPort& sp = serialPort();
    const RecordStore& rs = recordStore();
    int deleted = 0;
    bool esc = escPressed();
    for (int p = 0; p < rs.count && !esc; ++p) {
        if (cardState(recordAt(p)) != StateDeletion)
            continue;
        positions.add(p + 1);
        sp.statusText = formatText(message(MsgDeletingCard), {p + 1});
        showTitle(sp.statusText, row + 4);
        int n = numberAt(p);
        int d = deleteOnOrganiser(deletes == 0 ? n : -n);
        ++deletes;
        if (d < 0)
            return -1;
        if (d > 0)
            ++deleted;
        esc = escPressed();
        if (traceOn() && !esc)
            checkTransferKey();
    }
    positions.flush();
    sp.statusText = formatText(message(deleted == 1 ? MsgCardDeleted : MsgCardsDeleted), {deleted});
    writeLog(sp.statusText);
    showTitle(sp.statusText, row + 3);
    clearRowsFrom(row + 4, row + 4);
    ++row;
    return 0;
}

// The new card password goes to the organiser; refused, the old one stays
// on both sides.
void handOverCardPassword() {
    PasswordState& pw = passwords();
    std::string candidate = pw.cardPassword;
    if (candidate.empty() && pw.acceptedPassword != PlaceholderPassword)
        candidate = PlaceholderPassword;
    if (candidate.empty() || candidate == pw.acceptedPassword)
        return;
    if (traceOn())
        checkTransferKey();
    resetModemLines();
    connect(serialPort().linkSpeedCode, ConnectQuiet);
    sendLinkCommand(LinkCommand::ChangePassword);
    if (sendLinkCommand(LinkCommand::PasswordText, candidate) == 0)
        pw.acceptedPassword = candidate;
    else
        pw.cardPassword = pw.acceptedPassword;
    savePasswords();
}

// One attempt of the transfer, in the order it talks to the organiser.
class TransferRun {
  public:
    explicit TransferRun(int variant)
        : variant_(variant), full_((variant & VariantIncremental) == 0),
          command_(full_ ? LinkCommand::FullTransfer : LinkCommand::ChangedTransfer),
          delayGiven_(optionGiven(Option::SendDelay)),
          forward_(optionGiven(Option::WalkUp) || transferState().rangeStart != 0),
          positions_(transferState().rangeStart != 0 ? std::string()
                                                     : std::string(message(MsgSentCardsLog))) {}

    // The title, the connection and the old copies deleted; TransferDone
    // when the cards can be sent.
    int start() {
        TransferState& ts = transferState();
        transferScreen().escaped = false;
        if (!delayGiven_)
            serialPort().sendDelayTicks = 1;
        if (ts.rangeStart == 0)
            announce();
        if (!connectLink())
            return TransferFailed;
        if (full_)
            ts.resumeIndex = 0;
        // An attempt that starts from the first card counts its cards
        // afresh; otherwise a retry would stop early, short of cards whose
        // old copies it has just deleted.
        if (ts.resumeIndex == 0)
            ts.sentCount = 0;
        row_ = whereY();
        counts_ = readCounts();
        if (deleteOldCopies(!full_, counts_, row_, deletes_) < 0)
            return TransferFailed;
        counts_ = readCounts();
        if (ts.rangeStart != 0)
            counts_ = {1, 0, counts_.deletion, 1};
        if (openExchange(command_, message(MsgCardTransfer)) != 0)
            return TransferNotOpened;
        return TransferDone;
    }

    // The cards in the walk's order, from where a failed attempt stopped.
    int sendWalk() {
        const TransferState& ts = transferState();
        const RecordStore& rs = recordStore();
        esc_ = escPressed();
        for (int k = ts.resumeIndex;; ++k) {
            const int position = forward_ ? k : rs.count - (k + 1);
            if (position < 0 || position >= rs.count)
                break;
            int remaining = rs.count - (k + 1);
            if (eligible(position))
                if (int r = sendCard(k, position, remaining); r != TransferDone)
                    return r;
            if (remaining <= 0 || esc_)
                break;
        }
        positions_.flush();
        frameState().blankLines2To5 = false;
        return TransferDone;
    }

    // The batch ends with a last frame whatever the walk sent, and the count
    // is reported.
    void closeBatch() {
        const TransferState& ts = transferState();
        if (ts.sentCount == 0 && !full_) {
            sendRecordFrame(identificationText(), IdentificationNumber, StatusLastFrame);
            placeholderSent_ = true;
            batchClosed_ = true;
        }
        // A walk whose last card was not eligible sent no last frame; the
        // organiser would wait in the batch, so it is closed without a card.
        if (!batchClosed_)
            sendRecordFrame(recoveryFrameData(), RecoveryFrameNumberOpening, StatusLastFrame);
        const bool changedOnly = !full_ && counts_.selected > 0 && process().fullMode == FullAuto;
        int sentMessage = changedOnly
                              ? (ts.sentCount == 1 ? MsgChangedCardSent : MsgChangedCardsSent)
                              : (ts.sentCount == 1 ? MsgCardSent : MsgCardsSent);
        SerialPort& sp = serialPort();
        sp.statusText = formatText(message(sentMessage), {ts.sentCount});
        if (ts.rangeStart == 0) {
            writeLog(sp.statusText);
            showTitle(sp.statusText, row_ + 2);
        }
    }

    // The deletion-marked cards, the free memory, the note, the password
    // and the version: the end of a transfer that went through.
    int finish() {
        const TransferState& ts = transferState();
        if (!full_ && process().fullMode == FullAuto && counts_.deletion > 0 &&
            deleteMarkedCards(row_, deletes_) < 0)
            return TransferFailed;
        if (deletes_ > 0 || placeholderSent_) {
            if (placeholderSent_)
                deleteOnOrganiser(deletes_ > 0 ? -IdentificationNumber : IdentificationNumber);
            sendEndOfBatch();
        }
        long free = queryFreeMemory(row_ + 3);
        if (ts.sentCount != 0 || deletes_ > 0)
            lastFileNote(NoteRememberCurrent);
        handOverCardPassword();
        normalisePasswords(false);
        sendLinkCommand(LinkCommand::SendVersion);
        sendLinkCommand(LinkCommand::VersionFollowUp);
        finalPause(free == 0 ? WaitNoLimit : TransferPauseTicks);
        endLinkOperation();
        return TransferDone;
    }

  private:
    void announce() {
        keyboard().helpTopic = HelpTopicTransfer;
        const char* title = message(full_ ? MsgFullTitle : MsgIncrementalTitle);
        showTitle(title, TransferTitleRow);
        writeLog(title);
    }

    bool connectLink() {
        ProcessState& ps = process();
        ps.errorText.clear();
        resetModemLines();
        int connectFlags =
            ((variant_ & 7) != 0 || transferState().rangeStart != 0) ? ConnectQuiet : 0;
        if (optionGiven(Option::RemoteRun))
            connectFlags |= ConnectOnePass;
        if (connect(serialPort().linkSpeedCode, connectFlags) == ConnectOk)
            return true;
        ps.errorText =
            linkFailureText(formatText(message(MsgNoAnswer), {commandRow(command_).text}));
        return false;
    }

    // Marked cards only when some are selected, every unmarked one when not
    // sending automatically, and in a range only from its start.
    bool eligible(int position) const {
        const std::uint32_t place = recordAt(position);
        const int s = cardState(place);
        bool send = (counts_.marked - counts_.p <= 0 || s == StateSelected) && !isPOrStoredP(place);
        if (process().fullMode != FullAuto)
            send = s == StateNone || s == StateSelected;
        if (transferState().rangeStart != 0)
            send = send && position + 1 >= transferState().rangeStart;
        return send;
    }

    // One card's frame; remaining drops to 0 when it is the last to go.
    int sendCard(int k, int position, int& remaining) {
        TransferState& ts = transferState();
        SerialPort& sp = serialPort();
        const RecordStore& rs = recordStore();
        const std::uint32_t place = recordAt(position);
        const int state = cardState(place);
        const int shown = position + 1;
        sp.statusText = formatText(message(MsgSendingCard), {shown});
        showTitle(sp.statusText, row_ + 2);
        esc_ = esc_ || escPressed();
        if ((counts_.selected > 0 && ts.sentCount + 1 == counts_.selected) ||
            (ts.rangeStart != 0 && shown >= ts.rangeEnd))
            remaining = 0;
        // A range ends at its last card, also in a full transfer.
        if (process().fullMode != FullAuto && ts.rangeStart == 0)
            remaining = rs.count - counts_.deletion - counts_.p - (ts.sentCount + 1);
        if (!delayGiven_ && forward_)
            sp.sendDelayTicks = (k + 1) / CardsPerDelayTick + 1;
        if (state == StateSelected && ts.rangeStart == 0 && process().fullMode == FullAuto)
            positions_.add(shown);
        const int status = remaining <= 0 || esc_ ? StatusLastFrame : StatusMoreFrames;
        if (sendRecordFrame(textOf(place), numberOf(place), status) != 0) {
            int r = frameRefused(k + 1, row_, MsgTransferStopped, MsgOrganiserFull);
            if (r == TransferFailed && (k + 1 > AttemptsBeforeResume || counts_.marked == 0)) {
                ts.resumeIndex = k;
                ts.resumeNumber = numberAt(position);
            }
            return r;
        }
        batchClosed_ = status == StatusLastFrame;
        clearMarkBits(place, MarkEdited);
        ++ts.sentCount;
        if (remaining > 0 && !esc_ && traceOn())
            checkTransferKey();
        return TransferDone;
    }

    const int variant_;
    const bool full_;
    const LinkCommand command_;
    const bool delayGiven_;
    const bool forward_;
    PositionLog positions_;
    MarkCounts counts_;
    int row_ = 0;
    int deletes_ = 0;
    bool esc_ = false;
    bool placeholderSent_ = false;
    bool batchClosed_ = false;
};

} // namespace

TransferState& transferState() {
    static TransferState instance;
    return instance;
}

void resetTransferProgress() {
    TransferState& ts = transferState();
    ts.resumeIndex = 0;
    ts.resumeNumber = 0;
    ts.sentCount = 0;
}

int frameRefused(int processed, int row, int stoppedMessage, int fullMessage) {
    ProcessState& ps = process();
    long free = queryFreeMemory(0);
    if (free < 0 || free >= OrganiserFullBytes) {
        ps.errorText = formatText(message(stoppedMessage), {processed});
        return TransferFailed;
    }
    clearPendingLogLine();
    ps.errorText = message(fullMessage);
    writeLogError(ps.errorText);
    showTitle(ps.errorText, row + 4);
    endLinkOperation();
    return TransferMemoryFull;
}

int transferCards(int variant) {
    TransferRun run(variant);
    if (int r = run.start(); r != TransferDone)
        return r;
    if (int r = run.sendWalk(); r != TransferDone)
        return r;
    run.closeBatch();
    return run.finish();
}

namespace {

// Before an automatic send: cards loaded, every-card selections cleared,
// a full transfer when the organiser lacks the file, and all-backup cards
// sent as plain ones only when the user agrees. False when declined.
bool prepareMarks(int mode) {
    TransferState& ts = transferState();
    const RecordStore& rs = recordStore();
    if (mode < 2)
        ts.rangeStart = 0;
    if (!ensureCardsLoaded())
        return false;
    MarkCounts counts = readCounts();
    if (counts.selected == rs.count) {
        clearMarks(ClearAllMarks);
        counts = readCounts();
    }
    if ((counts.selected > 0 || counts.deletion > 0) && !organiserHoldsFile())
        process().fullMode = FullForced;
    if (counts.p == rs.count) {
        if (!confirm(HelpTopicAllP, MsgAllFromBackup, MsgSendAllPlain))
            return false;
        clearMarks(ClearAllMarksAndP);
    }
    return true;
}

// Attempts until one goes through (nothing), or the result sendCards
// ends with: retried quietly a few times, then as the user decides.
std::optional<int> retryTransfers(int mode, const MarkCounts& counts) {
    const TransferState& ts = transferState();
    ProcessState& ps = process();
    const int retryLimit = mode + 3;
    for (int tries = 0;;) {
        bool incremental = ts.resumeIndex != 0 || ((counts.selected > 0 || counts.deletion > 0) &&
                                                   ps.fullMode == FullAuto);
        int r = transferCards(incremental ? VariantIncremental : 0);
        if (r == TransferDone)
            return std::nullopt;
        if (optionGiven(Option::RemoteRun)) {
            if (!ps.errorText.empty())
                writeLogError(ps.errorText);
            return 1;
        }
        if (r == TransferMemoryFull) {
            waitForKey(WaitNoLimit);
            return 0;
        }
        ++tries;
        if (tries <= retryLimit && !exchangeState().versionFailed && r != TransferNotOpened &&
            serialPort().bytesSent <= RetryByteLimit && !transferScreen().escaped)
            continue;
        transferState().rangeStart = 0;
        if (mode > 1)
            return 1;
        if (!askRetry(ps.errorText)) {
            ps.fullMode = FullAuto;
            return 0;
        }
    }
}

} // namespace

int sendCards(SendMode sendMode, bool force) {
    const int mode = static_cast<int>(sendMode);
    // A failed attempt keeps the blank-lines mode for its retries; the
    // transfer as a whole ends it.
    struct BlankLinesEnd {
        ~BlankLinesEnd() { frameState().blankLines2To5 = false; }
    } blankLinesEnd;
    TransferState& ts = transferState();
    const RecordStore& rs = recordStore();
    // A full transfer chosen here is for this send only: the next one
    // chooses again, so a changed card can then go alone.
    struct ChoiceEnd {
        bool chosenHere;
        ~ChoiceEnd() {
            if (chosenHere)
                process().fullMode = FullAuto;
        }
    } choiceEnd{process().fullMode == FullAuto};
    if (process().fullMode == FullAuto && !prepareMarks(mode))
        return 0;
    resetTransferProgress();
    serialPort().bytesSent = 0;
    ts.transferStart = secondsNow();
    MarkCounts counts = readCounts();
    if (counts.selected > 0 && counts.selected == rs.count - counts.deletion - counts.p)
        process().fullMode = FullForced;
    if (force)
        process().fullMode = FullForced;
    if (std::optional<int> ended = retryTransfers(mode, counts))
        return *ended;
    if (process().fullMode == FullAuto && counts.selected > 0 && counts.p == 0 &&
        sendMode == SendMode::Interactive && confirm(HelpTopicUnmark, 0, MsgUnmarkSent))
        clearMarks(ClearKeepingDeletionAndP);
    return 0;
}

bool ensureCardsLoaded() {
    if (recordStore().count > 0)
        return true;
    fileMenu(FileMenuLoadFirst, message(MsgOpenFileFirst));
    return false;
}

bool confirm(int helpTopic, int firstText, int secondText) {
    KeyboardState& kb = keyboard();
    int savedTopic = kb.helpTopic;
    kb.helpTopic = helpTopic;
    clearRowsFrom(TransferTitleRow + 1, ScreenRows);
    if (firstText != 0)
        writeMarkupAt(1, TransferTitleRow + 3, message(firstText));
    if (secondText != 0)
        writeMarkupAt(1, TransferTitleRow + 5, message(secondText));
    bool yes = askYesNo(message(MsgYesNoLetters)) == AnswerYes;
    kb.helpTopic = savedTopic;
    return yes;
}

int prepareOrganiser() {
    TransferState& ts = transferState();
    bool ok = false;
    try {
        ok = connect(serialPort().linkSpeedCode, 0) == ConnectOk;
    } catch (const AbortPoint&) {
        ok = false;
    }
    if (!ok)
        return 0;
    queryFreeMemory(0);
    if (lastFileNote(NoteRead) == 1)
        return 1;
    if (ts.linkFlags & LinkDeclinedFull)
        return 0;
    if (confirm(HelpTopicPrepare, MsgNotThisFile, MsgSendAllFirst)) {
        process().fullMode = FullChosen;
        return 2;
    }
    ts.linkFlags |= LinkDeclinedFull;
    return 0;
}

void sendCardsUnattended() {
    TransferState& ts = transferState();
    struct Unattended {
        ~Unattended() { process().unattended = false; }
    } guard;
    process().unattended = true;
    frameState().blankLines2To5 = false;
    ts.rangeStart = 0;
    sendCards(SendMode::BeforeDialOut, false);
}

int offerUnsentCards(int failureMessage) {
    TransferState& ts = transferState();
    if (!anyEdited())
        return 1;
    if (ts.linkFlags & LinkDeclinedUnsent)
        return -1;
    KeyboardState& kb = keyboard();
    int savedTopic = kb.helpTopic;
    kb.helpTopic = HelpTopicUnsent;
    clearRowsFrom(TransferTitleRow + 1, ScreenRows);
    writeMarkupAt(1, TransferTitleRow + 3, message(MsgUnsentCards));
    writeMarkupAt(1, TransferTitleRow + 5, message(MsgSendUnsent));
    const int errorsBefore = linkLog().errorCount;
    if (askYesNo(message(MsgYesNoLetters)) != AnswerYes) {
        ts.linkFlags |= LinkDeclinedUnsent;
        clearRowsFrom(TransferTitleRow + 1, ScreenRows);
        kb.helpTopic = savedTopic;
        return -1;
    }
    sendCardsUnattended();
    clearRowsFrom(TransferTitleRow + 1, ScreenRows);
    const bool clean = linkLog().errorCount == errorsBefore;
    if (!clean && failureMessage != 0)
        showTitle(message(failureMessage), TransferTitleRow + 4);
    kb.helpTopic = savedTopic;
    return clean ? 1 : 0;
}

} // namespace vok
