// The link's menus and the port test. Each menu is one table of rows, the
// item's message and the operation it starts.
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

// The link menu; preselect n > 0 runs item n - 1 at once first.
void linkMenu(int preselect);
// The send menu of the link menu (also the transfer menu of the hot keys).
void sendMenu();
// Lets the user pick a port and connects on it; the port that answers
// stays selected for the run.
void portTest();

} // namespace vok
