// The link's menus and the port test. The menus reach the transfer
// operations through a table that each operation's owner fills in when the
// program is wired together; an item whose operation is not there returns
// at once.
#pragma once

namespace vok {

// Help topics and messages of the menus and the port test.
constexpr int HelpTopicSendMenu = 3;
constexpr int HelpTopicLinkMenu = 5;
constexpr int HelpTopicPortTest = 27;
constexpr int HelpTopicPortTestFailed = 28;
constexpr int MsgPortTestTitle = 254;
constexpr int MsgPortTestCurrent = 255;
constexpr int MsgPortTestPrompt = 256;
constexpr int MsgPortTestFailed = 257;
constexpr int MsgPortTestConnected = 258;
constexpr int MsgSendMenuTitle = 287;
constexpr int MsgSendMenuItemFirst = 288; // 288..291, then 369
constexpr int MsgSendMenuLastItem = 369;
constexpr int MsgSendMenuLetters = 292;
constexpr int MsgLinkMenuTitle = 316;
constexpr int MsgLinkMenuItemFirst = 317; // 317..321
constexpr int MsgLinkMenuLetters = 322;

struct LinkMenuActions {
    // Link menu items 1 to 3 (item 0 is the send menu, 4 the port test).
    void (*backupOrganiser)() = nullptr;
    void (*sendRemoteMessage)() = nullptr;
    void (*choosePassword)() = nullptr;
    // Send menu items 0 to 4.
    void (*sendCards)() = nullptr;
    void (*remoteTransfer)() = nullptr;
    void (*cardFileDialOut)() = nullptr;
    void (*restoreMenu)() = nullptr;
    void (*eraseOrganiser)() = nullptr;
    // Offered instead of items that need cards when none are loaded.
    void (*ensureCardsLoaded)() = nullptr;
    // Before each send-menu item: the transfer's resume point and count.
    void (*resetTransferProgress)() = nullptr;
    // The port test's first step on the passwords.
    void (*normalisePasswords)(bool write) = nullptr;
};

LinkMenuActions& linkMenuActions();

// The link menu; preselect n > 0 runs item n - 1 at once first.
void linkMenu(int preselect);
// The send menu of the link menu (also the transfer menu of the hot keys).
void sendMenu();
// Lets the user pick a port and connects on it; the port that answers
// stays selected for the run.
void portTest();

} // namespace vok
