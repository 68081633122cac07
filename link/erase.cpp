// Erasing the organiser.
#include "link/erase.h"

#include "core/exit.h"
#include "core/last_file.h"
#include "core/message_catalog.h"
#include "core/options.h"
#include "core/process.h"
#include "link/commands.h"
#include "link/connection.h"
#include "link/exchange.h"
#include "link/link_log.h"
#include "link/passwords.h"
#include "link/restore.h"
#include "link/send_cards.h"
#include "link/serial_port.h"
#include "link/transfer_screen.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace vok {

namespace {

std::string eraseTitle() {
    std::string title = message(MsgEraseItem);
    std::erase(title, '|');
    return title;
}

void showEraseScreen(const std::string& title) {
    keyboard().helpTopic = 0;
    setWindow(WindowContent);
    clearRowsFrom(1, ScreenRows);
    showTitle(title, TransferTitleRow);
}

// The organiser's card index, card password and backup area made new.
void eraseOpened() {
    sendRecordFrame(identificationText(), IdentificationNumber, StatusLastFrame);
    deleteOnOrganiser(IdentificationNumber);
    sendEndOfBatch();
    sendLinkCommand(LinkCommand::ChangePassword);
    sendLinkCommand(LinkCommand::PasswordText, PlaceholderPassword);
    restoreCards(RestoreStarterCard | RestoreQuiet);
    queryFreeMemory(0);
    endLinkOperation();

    ProcessState& ps = process();
    ps.rememberedFile.clear();
    PasswordState& pw = passwords();
    pw = PasswordState{};
    savePasswords();
    lastFileNote(NoteWriteRemembered);
}

} // namespace

int eraseOrganiser() {
    const bool unattendedRun = optionGiven(Option::Erase);
    ProcessState& ps = process();
    SerialPort& sp = serialPort();
    if (unattendedRun) {
        openScreen(0);
        linkLog().errorCount = 0;
    }
    loadPasswords();
    const std::string title = eraseTitle();
    showEraseScreen(title);
    if (!unattendedRun && !confirm(HelpTopicErase, MsgEraseWarning, MsgAreYouSure))
        return 0;
    const std::string cardPassword = passwords().cardPassword;
    if (!unattendedRun && !cardPassword.empty()) {
        int r = verifyPassword(cardPassword, PasswordKind::Card, 5, 10);
        if (r != 1)
            return r;
    }
    for (;;) {
        showEraseScreen(title);
        if (!ps.errorText.empty()) {
            writeLog(ps.errorText);
            ps.errorText.clear();
        }
        resetModemLines();
        connect(sp.linkSpeedCode, unattendedRun ? ConnectOnePass : 0);
        ps.errorText.clear();
        if (openExchange(LinkCommand::FullTransfer, message(MsgCardTransfer)) == 0)
            break;
        if (unattendedRun) {
            writeLogError(ps.errorText);
            exitProgram(ExitError);
        }
        if (ps.errorText.empty())
            return 0;
        if (!askRetry(ps.errorText))
            return AnswerNo;
    }
    eraseOpened();
    if (unattendedRun)
        exitProgram(linkLog().errorCount);
    return 0;
}

} // namespace vok
