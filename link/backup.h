// Backing the organiser up into the record store: "SED" and the backup
// password, then the organiser's frames until one marked last; each frame
// that checks is acknowledged and its card added in the P state (a card
// already in the store is not added twice), every other one is answered
// NAK so the organiser sends it again.
#pragma once

#include "core/message_numbers.h"

namespace vok {

constexpr int HelpTopicBackup = 43;

// Ticks the reception waits for frames in all, counted while it waits.
constexpr int BackupBudgetTicks = 2092;
// Ticks the summary stays up without a key.
constexpr int BackupPauseTicks = 125;
// The mark of a received card: MarkP and MarkStoredP.
constexpr int ReceivedCardMark = 20;

// The menu action: one reception, repeated while it fails and the user
// asks to try again.
void backupOrganiser();
// One reception; 0 done, -1 failed with errorText set.
int receiveBackup(int connectFlags);

} // namespace vok
