// The link's menus and the port test. Each menu is one table of rows, the
// item's message and the operation it starts.
#pragma once

#include "core/message_numbers.h"

namespace vok {

// Help topics and messages of the menus and the port test.
constexpr int HelpTopicSendMenu = 3;
constexpr int HelpTopicLinkMenu = 5;
constexpr int HelpTopicPortTest = 27;
constexpr int HelpTopicPortTestFailed = 28;

// The link menu; preselect n > 0 runs item n - 1 at once first.
void linkMenu(int preselect);
// The send menu of the link menu (also the transfer menu of the hot keys).
void sendMenu();
// Lets the user pick a port and connects on it; the port that answers
// stays selected for the run.
void portTest();

} // namespace vok
