// The backup of the organiser into the record store.
#include "link/backup.h"

#include "core/message_catalog.h"
#include "core/process.h"
#include "core/timer.h"
#include "link/commands.h"
#include "link/connection.h"
#include "link/exchange.h"
#include "link/link_log.h"
#include "link/passwords.h"
#include "link/serial_port.h"
#include "link/transfer_screen.h"
#include "store/record_access.h"
#include "store/record_store.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/screen.h"
#include "ui/text_format.h"

#include <algorithm>

namespace vok {

namespace {

constexpr int SimulatedReceptions = 100;
constexpr std::uint16_t SimulatedReceptionTicks = 2;
constexpr char kReturnedFormat[] = "\rReturned Record:     \r\n%s\r\n";
constexpr char kReceivedTraceFormat[] = "Status Byte=$%02X, Checksum=$%04X/%04X, Size=%d";
constexpr char kAnswerTraceFormat[] = "\rSending (%s)\n";

struct Reception {
    int acknowledged = 0;
    int added = 0;
    int rejected = 0;
};

// A frame's card text may not hold a zero byte: the store would keep only
// the part before it.
bool textIsWhole(const std::string& frame) {
    return frame.find('\0') == std::string::npos;
}

// Answers one received line; true when it was the acknowledged last frame.
bool answerFrame(std::string& buffer, int count, Reception& rx) {
    // Nothing at all arrived: there is nothing to answer.
    if ((count & 0x7FFF) <= 1 && buffer == "\r")
        return false;
    FrameCheck fc = checkReceivedFrame(buffer);
    bool ok = fc.ok && textIsWhole(buffer);
    if (traceOn()) {
        writeText(formatText(kReturnedFormat, {shownText(buffer)}));
        writeText(
            formatText(kReceivedTraceFormat, {static_cast<int>(fc.status), static_cast<int>(fc.sum),
                                              static_cast<int>(fc.expected), fc.size}));
        // The user may refuse a frame that checks, never accept one that
        // does not: a bad frame must come again.
        ok = checkTransferKey() == ' ' && ok;
        writeText(formatText(kAnswerTraceFormat, {ok ? "ACK" : "NAK"}));
    }
    if (!ok) {
        ++rx.rejected;
        sendByte(ByteNak);
        return false;
    }
    // An empty card text is the organiser ending an empty batch: it is
    // acknowledged and never added (an empty text ends the store's list).
    auto lf = buffer.find('\n');
    if (lf != std::string::npos && lf + 1 < buffer.size())
        rx.added += addCardUnique(CardSource::LinkBuffer, ReceivedCardMark, buffer.c_str());
    sendByte(ByteAck);
    ++rx.acknowledged;
    return fc.status == StatusLastFrame;
}

} // namespace

int receiveBackup(int connectFlags) {
    ProcessState& ps = process();
    SerialPort& sp = serialPort();
    TimerState& t = timer();
    keyboard().helpTopic = HelpTopicBackup;
    setWindow(WindowContent);
    clearRowsFrom(2, ScreenRows);
    showTitle(message(MsgBackupTitle), TransferTitleRow);

    loadPasswords();
    const PasswordState& pw = passwords();
    const std::string login =
        pw.backupPassword.empty() ? defaultBackupPassword() : pw.backupPassword;
    resetModemLines();
    connect(sp.linkSpeedCode, connectFlags);
    if (sendLinkCommand(LinkCommand::BackupOpen) != 0) {
        ps.errorText = linkFailureText(message(MsgBackupRefused));
        return -1;
    }
    if (sendLinkCommand(LinkCommand::BackupLogin, login) != 0) {
        ps.errorText = message(MsgBackupPasswordRefused);
        return -1;
    }

    const int row = whereY();
    Reception rx;
    int budget = BackupBudgetTicks;
    sp.sendDelayTicks = 1;
    std::string buffer;
    bool last = false;
    while (!last && budget > 0 && !portLost()) {
        t.operationTicks = static_cast<std::uint16_t>(budget);
        int count = 0;
        if (!sp.simulatedLink) {
            count = receiveLine(buffer);
            budget = t.operationTicks;
            showRecordCounts();
        }
        sp.statusText = formatText(message(MsgReceivingCard), {rx.acknowledged + 1});
        showTitle(sp.statusText, row + 2);
        if (pollKey(1) == 1)
            break;
        if (sp.simulatedLink) {
            ++rx.acknowledged;
            last = rx.acknowledged >= SimulatedReceptions;
            waitOnCounter(&TimerState::receiveTicks, SimulatedReceptionTicks);
            continue;
        }
        last = answerFrame(buffer, count, rx);
    }
    if (rx.added != 0)
        showRecordCounts();
    if (portLost()) {
        ps.errorText = portProblemText();
        return -1;
    }
    sp.statusText = formatText(message(MsgBackupCardsReceived), {rx.acknowledged});
    writeLog(sp.statusText);
    showTitle(sp.statusText, row + 2);
    sp.statusText = formatText(message(MsgBackupCardsAdded), {rx.added, rx.rejected});
    writeLog(sp.statusText);
    showTitle(sp.statusText, row + 3);

    countMarks();
    const RecordStore& rs = recordStore();
    if (rs.count > 0 && rs.markedClass2 == rs.count)
        clearMarks(ClearAllMarksAndP);
    finalPause(BackupPauseTicks);
    return 0;
}

void backupOrganiser() {
    setWalkingMode();
    while (receiveBackup(0) != 0) {
        if (!askRetry(process().errorText))
            break;
    }
}

} // namespace vok
