// Sending the card file to the organiser: a full transfer ("RUD") replaces
// the organiser's card index with the store's cards, an incremental one
// ("RIR") deletes the old copies of the selected and deletion-marked cards
// and sends the selected ones again. A failed attempt is retried, resuming
// at the card it failed on; an acknowledged card loses its MarkEdited, so
// what the organiser has not received stays visible. The transfer ends by
// handing a changed card password to the organiser and by noting the card
// file and the organiser's free memory, which tells the next transfer
// whether the organiser still holds this card file.
#pragma once

#include "core/message_numbers.h"
#include <cstdint>
#include <string>

namespace vok {

// Transfer results.
constexpr int TransferDone = 0;
constexpr int TransferFailed = -1;
constexpr int TransferNotOpened = -2;
constexpr int TransferMemoryFull = -3;

// transferCards variants: incremental, and connect quietly.
constexpr int VariantIncremental = 8;
constexpr int VariantQuiet = 1;

// Who asks for a transfer.
enum class SendMode {
    Interactive = 0,   // the menu or a hot key
    BeforeDialOut = 1, // unattended, before a dial-out
    Batch = 3,         // the batch dial-out: no prompts after failures
};

// Values of the process state's fullMode, which every key read and every
// menu that opens sets back to FullAuto.
constexpr int FullAuto = 0;
constexpr int FullForced = 1;
constexpr int FullChosen = 2;

// linkFlags bits.
constexpr int LinkDeclinedFull = 4;
constexpr int LinkDeclinedUnsent = 2;

// A card that is not acknowledged with less free memory than this means the
// organiser is full.
constexpr long OrganiserFullBytes = 308;
// Beyond this many bytes sent, failures are no longer retried unasked.
constexpr std::uint32_t RetryByteLimit = 16348;
// The pause before each frame grows by one tick every this many cards.
constexpr int CardsPerDelayTick = 175;

constexpr int HelpTopicTransfer = 41;
constexpr int HelpTopicAllP = 34;
constexpr int HelpTopicUnmark = 35;
constexpr int HelpTopicUnsent = 33;
constexpr int HelpTopicPrepare = 45;

struct TransferState {
    int rangeStart = 0; // 1-based list positions; 0: the whole list
    int rangeEnd = 0;
    int resumeIndex = 0;  // loop index an interrupted transfer resumes at
    int resumeNumber = 0; // record number of the card it failed on
    int sentCount = 0;
    long transferStart = 0; // seconds of the day
    int linkFlags = 0;
};

TransferState& transferState();

// Before each send-menu item: a new transfer starts from its beginning.
void resetTransferProgress();

// 0 done or declined; 1 ended with an error reported to an unattended
// caller or to the batch dial-out. force asks for a full transfer. A
// blank-lines mode set for it ends with it.
int sendCards(SendMode mode, bool force);
// One attempt; TransferDone or a failure result (errorText set).
int transferCards(int variant);
// After a card frame the organiser did not take (the transfer's and the
// restore's): with its memory full the link operation ends with fullMessage
// shown and logged (TransferMemoryFull); otherwise errorText says the line
// failed after `processed` cards (stoppedMessage, TransferFailed).
int frameRefused(int processed, int row, int stoppedMessage, int fullMessage);
// True when the store holds cards; otherwise offers to open a card file.
bool ensureCardsLoaded();
// Asks yes or no with the texts (message numbers, 0 for none) on the rows
// 3 and 5 below the title row.
bool confirm(int helpTopic, int firstText, int secondText);
// 1 the organiser holds the current card file, 2 a full transfer was
// chosen, 0 no connection or declined.
int prepareOrganiser();
// sendCards without questions.
void sendCardsUnattended();
// Offers to send the cards the organiser has not received: 1 none or sent
// without errors, 0 sent with errors, -1 declined.
int offerUnsentCards(int failureMessage);

} // namespace vok
