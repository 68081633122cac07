// Dial-out through the organiser's modem: a short text message to a remote
// organiser, the pass-on of the whole card index, and the unattended run of
// "/rs:". The dial-out's own state lives here.
#pragma once

#include <string>

namespace vok {

struct DialOutState {
    std::string dialNumber; // the number dialled last, kept by snapshots
};

DialOutState& dialOutState();

// Menu action: asks for a text and a target and sends the text.
int sendRemoteMessage();
// Menu action: dials a target and lets the organiser pass its cards on.
int remoteTransfer();
// The run of "/rs:" at the first main-menu cycle; ends the program.
void unattendedRemoteRun();

} // namespace vok
