// The link menu, the send menu and the port test.
#include "link/link_menu.h"

#include "core/hot_keys.h"
#include "core/message_catalog.h"
#include "core/process.h"
#include "core/recovery.h"
#include "link/backup.h"
#include "link/batch_dial.h"
#include "link/connection.h"
#include "link/dial_out.h"
#include "link/erase.h"
#include "link/passwords.h"
#include "link/restore.h"
#include "link/send_cards.h"
#include "link/serial_port.h"
#include "platform/platform.h"
#include "store/record_store.h"
#include "ui/keyboard.h"
#include "ui/line_editor.h"
#include "ui/menu.h"
#include "ui/message_box.h"
#include "ui/screen.h"
#include "ui/text_format.h"

#include <algorithm>

namespace vok {

namespace {

constexpr int MenuTitleRow = 3;
constexpr int LinkMenuFirstRow = 6;
constexpr int SendMenuFirstRow = 7;
constexpr int MenuItemCount = 5;

constexpr int PortTestTitleRow = 3;
constexpr int PortTestClearFrom = 4;
constexpr int PortTestCurrentRow = 5;
constexpr int PortTestFailureClearFrom = 5;
constexpr int PortTestFailureRow = 6;
constexpr int PortTestPromptRow = 7;
constexpr int PortTestProblemRow = 8;
constexpr int PortTestTextColumn = 3;
constexpr int PortTestConnectedWaitTicks = 60;

// An item of a menu: its text and the operation it starts.
struct MenuRow {
    int message;
    void (*run)();
    bool needsCards; // offers to load cards instead when the store is empty
};

// clang-format off
// message                   operation                                               needs cards
const MenuRow kLinkMenu[MenuItemCount] = {
    {MsgLinkMenuItemFirst,     sendMenu,                                                false},
    {MsgLinkMenuItemFirst + 1, backupOrganiser,                                         false},
    {MsgLinkMenuItemFirst + 2, [] { sendRemoteMessage(); },                             false},
    {MsgLinkMenuItemFirst + 3, choosePassword,                                          false},
    {MsgLinkMenuItemFirst + 4, portTest,                                                false},
};
const MenuRow kSendMenu[MenuItemCount] = {
    {MsgSendMenuItemFirst,     [] { sendCards(SendMode::Interactive, false); },         true },
    {MsgSendMenuItemFirst + 1, [] { remoteTransfer(); },                                false},
    {MsgSendMenuItemFirst + 2, cardFileDialOut,                                         false},
    {MsgSendMenuItemFirst + 3, [] { restoreMenu(); },                                   true },
    {MsgEraseItem,      [] { eraseOrganiser(); },                                false},
};
// clang-format on

void openLinkScreen(int helpTopic, int title, int firstRow, const MenuRow (&rows)[MenuItemCount]) {
    openScreen(helpTopic);
    setWindow(WindowContent);
    showFileLine();
    showRecordCounts();
    openMenu(message(title), MenuTitleRow, firstRow, true);
    for (const MenuRow& row : rows)
        addMenuItem(message(row.message));
}

// Runs a menu item with the abort point landing back in its menu.
void runItem(void (*action)()) {
    try {
        action();
    } catch (const AbortPoint&) {
    }
}

// Empties rows from..to of the current window (clamped to its height).
void clearRows(int from, int to) {
    const Window& w = screen().window;
    to = std::min(to, w.bottom - w.top + 1);
    for (int row = from; row <= to; ++row) {
        gotoXY(1, row);
        clearToEndOfLine();
    }
}

// One probe on the port the user typed; true when it connected.
bool tryPort(std::uint8_t typed) {
    SerialPort& sp = serialPort();
    if (typed >= '4' || !sp.device)
        return false;
    clearRows(PortTestClearFrom, ScreenRows);
    gotoXY(1, PortTestClearFrom);
    resetModemLines();
    try {
        return connect(sp.linkSpeedCode, 0) == ConnectOk;
    } catch (const AbortPoint&) {
        return false;
    }
}

} // namespace

void linkMenu(int preselect) {
    int item = preselect > 0 && preselect <= MenuItemCount ? preselect - 1 : -1;
    for (;;) {
        if (item < 0) {
            openLinkScreen(HelpTopicLinkMenu, MsgLinkMenuTitle, LinkMenuFirstRow, kLinkMenu);
            item = readMenuItem(message(MsgLinkMenuLetters), MenuItemCount);
            if (item < 0)
                return;
        }
        runItem(kLinkMenu[item].run);
        item = -1;
        if (keyboard().keyShift == ShiftEscape)
            return;
    }
}

void sendMenu() {
    for (;;) {
        openLinkScreen(HelpTopicSendMenu, MsgSendMenuTitle, SendMenuFirstRow, kSendMenu);
        int item = readMenuItem(message(MsgSendMenuLetters), MenuItemCount);
        if (item < 0)
            return;
        const MenuRow& row = kSendMenu[item];
        if (row.needsCards && recordStore().count == 0) {
            runItem([] { ensureCardsLoaded(); });
        } else {
            resetTransferProgress();
            markIndexStale();
            runItem(row.run);
        }
        if (keyboard().keyShift == ShiftEscape)
            return;
    }
}

void portTest() {
    SerialPort& sp = serialPort();
    openScreen(HelpTopicPortTest);
    showFileLine();
    showRecordCounts();
    setWindow(WindowContent);
    normalisePasswords(false);
    showTitle(message(MsgPortTestTitle), PortTestTitleRow);
    for (;;) {
        gotoXY(PortTestTextColumn, PortTestCurrentRow);
        clearToEndOfLine();
        writeMarkup(formatText(message(MsgPortTestCurrent), {sp.portIndex}));
        gotoXY(PortTestTextColumn, PortTestPromptRow);
        clearToEndOfLine();
        writeMarkup(message(MsgPortTestPrompt));
        std::string typed;
        if (editLine(typed, EditDigits, 1, 0) == EditCancelled)
            return;
        auto ch = static_cast<std::uint8_t>(typed.empty() ? 0 : typed[0]);

        int previous = sp.portIndex;
        bool savedAuto = sp.tryOtherPort;
        sp.tryOtherPort = false;
        // Opened afresh, so an adapter plugged in again is found.
        closePorts();
        selectPort(ch);
        setCursorShape(0);
        if (tryPort(ch))
            break;
        // Why the port cannot be used, when it is the port and not the
        // organiser: held by another program, no right to it, gone.
        const std::string problem = ch < '4' ? portProblemText() : std::string();

        closePorts();
        selectPort(previous);
        sp.tryOtherPort = savedAuto;
        clearRows(PortTestFailureClearFrom, ScreenRows);
        showTitle(message(MsgPortTestFailed), PortTestFailureRow);
        if (!problem.empty())
            writeMarkupAt(1, PortTestProblemRow, problem);
        keyboard().helpTopic = HelpTopicPortTestFailed;
        refreshScreen(0);
        if (waitForKey(WaitNoLimit) == CharEsc)
            return;
        // The prompt comes back on a clean page.
        clearRows(PortTestFailureClearFrom, ScreenRows);
        keyboard().helpTopic = HelpTopicPortTest;
        refreshScreen(0);
    }
    ProcessState& ps = process();
    ps.errorText = formatText(message(MsgPortTestConnected), {sp.portIndex});
    showTitle(ps.errorText, whereY() + 2);
    waitForKey(PortTestConnectedWaitTicks);
}

} // namespace vok
