// Restoring the organiser: "RED" and the backup password, then the cards
// in the P state (every card when nothing is marked) as frames into the
// organiser's backup area. The erase uses it to place the starter card.
#pragma once

#include "core/message_numbers.h"

namespace vok {

constexpr int HelpTopicRestore = 42;

// restoreCards flags: the starter card alone; connect quietly (bits 0..2).
constexpr int RestoreStarterCard = 0x1000;
constexpr int RestoreQuiet = 1;

// The menu action with its retries; the last result.
int restoreMenu();
// One attempt: 0 done, -1 failed (errorText), -2 not opened, -3 the
// organiser's memory is full.
int restoreCards(int flags);

} // namespace vok
