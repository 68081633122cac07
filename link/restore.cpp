// The restore of the organiser's backup area.
#include "link/restore.h"

#include "core/last_file.h"
#include "core/message_catalog.h"
#include "core/options.h"
#include "core/process.h"
#include "link/backup.h"
#include "link/commands.h"
#include "link/connection.h"
#include "link/exchange.h"
#include "link/link_log.h"
#include "link/passwords.h"
#include "link/send_cards.h"
#include "link/serial_port.h"
#include "link/transfer_screen.h"
#include "platform/platform.h"
#include "store/record_access.h"
#include "store/record_store.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/screen.h"
#include "ui/text_format.h"

namespace vok {

namespace {

constexpr int RestoreRetriesUnasked = 3;

// 'P' and the backup password the restore logs in with, upper-cased.
std::string restoreLogin() {
    const auto& given = optionValue(Option::BackupPassword);
    const PasswordState& pw = passwords();
    std::string password = given                        ? *given
                           : !pw.backupPassword.empty() ? pw.backupPassword
                                                        : defaultBackupPassword();
    return upcaseText(password);
}

// "RED" and the backup password, the default one after a refusal. 0, or a
// restore failure with errorText set.
int openRestore() {
    ProcessState& ps = process();
    std::string login = restoreLogin();
    const std::string fallback = upcaseText(defaultBackupPassword());
    bool fresh = true;
    for (;;) {
        std::uint16_t r = sendLinkCommand(LinkCommand::RestoreOpen);
        if (r != 0) {
            if (fresh)
                r = sendRecordFrame(recoveryFrameData(), RecoveryFrameNumberOther, StatusLastFrame);
            if (r != 0 || !fresh) {
                ps.errorText = message(MsgRestoreRefused);
                return TransferNotOpened;
            }
            fresh = false;
            continue;
        }
        fresh = false;
        const bool isDefault = login == fallback;
        std::uint16_t m = sendLinkCommand(LinkCommand::RestoreLogin, login);
        if (m != 0) {
            ps.errorText = message(MsgRestorePasswordRefused);
            if (isDefault)
                return TransferFailed;
        }
        login = fallback;
        if (traceOn())
            checkTransferKey();
        if (m == 0)
            return 0;
    }
}

bool shiftHeld() {
    return (platform().shiftFlags() & (ShiftLeft | ShiftRight)) != 0;
}

// The cards to restore in the walk's order, the batch closed after them;
// 0, or the failure result of a refused frame.
int restoreWalk(int row, bool delayGiven) {
    SerialPort& sp = serialPort();
    TransferState& ts = transferState();
    const RecordStore& rs = recordStore();
    const int marked = rs.markedCount;
    const int deletion = rs.markedHigh;
    const int pCards = rs.markedClass2;
    const bool forward = optionGiven(Option::WalkUp);
    bool esc = pollKey(1) == 1;
    bool batchClosed = false;
    for (int k = 0; k < rs.count; ++k) {
        const int h = k + 1;
        int last = rs.count - h;
        const int position = forward ? k : last;
        const std::uint32_t place = recordAt(position);
        const int s = cardState(place);
        const bool send = marked == 0 || s == StateP || (marked == deletion && s == StateNone);
        if (send) {
            sp.statusText = formatText(message(MsgRestoringCard), {position + 1});
            showTitle(sp.statusText, row + 2);
            esc = esc || pollKey(1) == 1;
            if (pCards > 0 && ts.sentCount + 1 == pCards)
                last = 0;
            if (!delayGiven && forward)
                sp.sendDelayTicks = ts.sentCount / CardsPerDelayTick + 1;
            const int status = last == 0 || esc ? StatusLastFrame : StatusMoreFrames;
            if (sendRecordFrame(textOf(place), numberOf(place), status) != 0)
                return frameRefused(h, row, MsgRestoreStopped, MsgRestoreFull);
            batchClosed = status == StatusLastFrame;
            if (s == StateP || (markOf(place) & MarkStoredP)) {
                clearMarkBits(place, 0xFF);
                setMarkBits(place, ReceivedCardMark);
            }
            clearMarkBits(place, MarkEdited);
            ++ts.sentCount;
            if (last != 0 && !esc && traceOn())
                checkTransferKey();
        }
        if (last == 0 || esc)
            break;
    }
    // The organiser waits in the batch until a last frame comes.
    if (!batchClosed)
        sendRecordFrame(recoveryFrameData(), RecoveryFrameNumberOther, StatusLastFrame);
    frameState().blankLines2To5 = false;
    return 0;
}

// The count reported, the note kept, the marks cleared after a whole restore.
void finishRestore(int row) {
    SerialPort& sp = serialPort();
    const TransferState& ts = transferState();
    sp.statusText =
        formatText(message(ts.sentCount == 1 ? MsgCardRestored : MsgCardsRestored), {ts.sentCount});
    writeLog(sp.statusText);
    showTitle(sp.statusText, row + 2);
    long free = queryFreeMemory(row + 3);
    lastFileNote(NoteRead);
    lastFileNote(NoteWriteIfRemembered);
    if (ts.sentCount == recordStore().count)
        clearMarks(ClearKeepingDeletionAndP);
    finalPause(free == 0 ? WaitNoLimit : TransferPauseTicks);
    endLinkOperation();
}

} // namespace

int restoreCards(int flags) {
    SerialPort& sp = serialPort();
    const bool starter = (flags & RestoreStarterCard) != 0;
    if (!starter) {
        keyboard().helpTopic = HelpTopicRestore;
        setWindow(WindowContent);
        showTitle(message(MsgRestoreTitle), TransferTitleRow);
    }
    loadPasswords();
    resetModemLines();
    connect(sp.linkSpeedCode, flags & 7);
    const bool delayGiven = optionGiven(Option::SendDelay);
    if (!delayGiven)
        sp.sendDelayTicks = 1;
    frameState().blankLines2To5 = shiftHeld();

    if (int r = openRestore(); r != 0)
        return r;
    if (starter) {
        sendRecordFrame(starterCardData(), StarterCardNumber, StatusLastFrame);
        return 0;
    }

    int row = whereY();
    countMarks();
    if (recordStore().markedClass2 > 0) {
        row += 2;
        showTitle(message(MsgRestoringP), row);
    }
    transferState().sentCount = 0;
    if (int r = restoreWalk(row, delayGiven); r != 0)
        return r;
    finishRestore(row);
    return 0;
}

int restoreMenu() {
    if (!ensureCardsLoaded())
        return 0;
    countMarks();
    const RecordStore& rs = recordStore();
    if (rs.markedCount > 0) {
        bool yes = confirm(HelpTopicRestore, MsgRestoreAll, 0);
        if (yes)
            clearMarks(ClearKeepingDeletionAndP);
        else if (rs.markedClass2 == 0)
            return 0;
        clearRowsFrom(TransferTitleRow + 1, ScreenRows);
    }
    SerialPort& sp = serialPort();
    TransferState& ts = transferState();
    sp.bytesSent = 0;
    ts.resumeIndex = 0;
    ts.sentCount = 0;
    int tries = 0;
    int r = 0;
    while ((r = restoreCards(0)) != 0) {
        if (r == TransferMemoryFull) {
            waitForKey(WaitNoLimit);
            return r;
        }
        if (tries > RestoreRetriesUnasked || r == TransferNotOpened ||
            sp.bytesSent > RetryByteLimit) {
            if (!askRetry(process().errorText))
                return r;
        } else {
            platform().beep();
        }
        ++tries;
    }
    return r;
}

} // namespace vok
