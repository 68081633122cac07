// Dial-out. Not built yet: the actions return at once.
#include "link/dial_out.h"

#include "link/serial_port.h"

namespace vok {

DialOutState& dialOutState() {
    static DialOutState state;
    return state;
}

int isDialString(const std::string&) {
    return 0;
}

int enterDialTarget(int, std::string&) {
    return 0;
}

std::string nextDialNumber(int) {
    return {};
}

int dialOut(const std::string&, const std::string&, const std::string&, DialMode) {
    return 0;
}

int remoteUpdate(int) {
    return 0;
}

int deleteRemote(int) {
    return 0;
}

int sendRemote(int) {
    return 0;
}

int waitRemote(int) {
    return 0;
}

int sendRemoteMessage() {
    return 0;
}

int remoteTransfer() {
    return 0;
}

void unattendedRemoteRun() {}

int remoteLoginPoll() {
    return 1;
}

void endAbandonedDial() {
    DialOutState& d = dialOutState();
    if (!d.dialConnected && !d.dialWaiting)
        return;
    sendEscape();
    d.dialConnected = false;
    d.dialWaiting = false;
}

} // namespace vok
