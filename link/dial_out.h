// Dial-out through the organiser's modem: a short text message to a remote
// organiser, the pass-on of the whole card index, and the unattended run of
// "/rs:". The dial-out's own state lives here.
#pragma once

#include <string>

namespace vok {

struct DialOutState {
    std::string dialNumber;     // the number dialled last, kept by snapshots
    bool dialConnected = false; // the organiser reported the remote connection
    bool dialWaiting = false;   // the elapsed dial time is on the screen
};

DialOutState& dialOutState();

// Menu action: asks for a text and a target and sends the text.
int sendRemoteMessage();
// Menu action: dials a target and lets the organiser pass its cards on.
int remoteTransfer();
// The run of "/rs:" at the first main-menu cycle; ends the program.
void unattendedRemoteRun();
// Run from every key wait: answers a remote log-in; always 1.
int remoteLoginPoll();
// Run from a key wait while no remote answer is awaited: a dial connection
// still open is abandoned (ESC to the organiser, both flags cleared).
void endAbandonedDial();

} // namespace vok
