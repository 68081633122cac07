// Dial-out. Not built yet: the actions return at once.
#include "link/dial_out.h"

namespace vok {

DialOutState& dialOutState() {
    static DialOutState state;
    return state;
}

int sendRemoteMessage() {
    return 0;
}

int remoteTransfer() {
    return 0;
}

void unattendedRemoteRun() {}

} // namespace vok
