// Sending the cards of the record store to the organiser, in full or only
// the changed ones, and the questions that lead up to a transfer.
#pragma once

namespace vok {

// Who asks for a transfer.
enum class SendMode {
    Interactive = 0,   // the menu or a hot key
    BeforeDialOut = 1, // unattended, before a dial-out
    Batch = 3,         // the batch dial-out: no prompts after failures
};

// 0 done or declined; 1 ended with an error reported to an unattended
// caller or to the batch dial-out. force asks for a full transfer.
int sendCards(SendMode mode, bool force);
// True when the store holds cards; otherwise offers to open a card file.
bool ensureCardsLoaded();
// 1 nothing unsent, or sent without new errors; 0 sent with errors (then
// failureMessage, when not 0, is shown); -1 declined.
int offerUnsentCards(int failureMessage);
// Before each send-menu item: the resume point and the sent count start
// again from 0.
void resetTransferProgress();

} // namespace vok
