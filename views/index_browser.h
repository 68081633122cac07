// The index-tab browser: the card list, sixteen cards a page, with a
// selected line, an incremental search by name or (with Alt) by telephone
// number, Tab through a mark class, the select, deletion and P marks, the
// deleted-card stack behind Del and keypad +, and the card editor behind
// Ins and Enter. The index tabs A to Z, blank and '&' are clickable.
#pragma once

#include "core/message_numbers.h"

namespace vok {

constexpr int HelpTopicBrowser = 11;
constexpr int BrowserPageLines = 16;

// Runs the browser until Esc (0, also when a hot key must be run by the
// caller) or until the card list became empty (1: call it again, which
// offers to load a card file).
int runIndexBrowser();

// Clears the content window from content row first down to screen row
// last and puts the cursor at column 1 of the first; returns first.
int clearContentRows(int first, int last);

} // namespace vok
