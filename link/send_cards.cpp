// Sending cards. Until the transfers are built nothing is sent and nothing
// is offered.
#include "link/send_cards.h"

#include "store/record_store.h"

namespace vok {

int sendCards(SendMode, bool) {
    return 0;
}

bool ensureCardsLoaded() {
    return recordStore().count > 0;
}

int offerUnsentCards(int) {
    return 1;
}

void resetTransferProgress() {}

} // namespace vok
