// Dial-out through the organiser's modem: a short text message to a remote
// organiser, the pass-on of the whole card index, the card-by-card remote
// update, and the unattended run of "/rs:". The dial-out's own state lives
// here.
#pragma once

#include <cstdint>
#include <string>

namespace vok {

// What dialOut does with the line.
enum class DialMode {
    Dial = 0,      // dial, then act
    BatchDial = 1, // as Dial, inside a batch run
    ActOnly = 2,   // the line is already connected: only act
};

struct DialOutState {
    std::string dialNumber;     // the number dialled last, kept by snapshots
    bool dialConnected = false; // the organiser reported the remote connection
    bool dialWaiting = false;   // the elapsed dial time is on the screen
    // Where the choice of a card's dial number goes on: low three bits the
    // next pair (0, 2, 4), DialRotationPlain once a number without '&' was
    // taken.
    std::uint16_t dialRotation = 0;
    // The index of the '&' in the label of the pair chosen last, or npos.
    std::size_t dialMarkText = std::string::npos;
    std::string lastTarget; // the target typed last, offered again
};

constexpr std::uint16_t DialRotationPlain = 0x10;

DialOutState& dialOutState();

// The text's length when it holds only the characters a dial string may
// carry, else 0.
int isDialString(const std::string& text);
// Asks for a target on the row: 0 cancelled, -1 try again, 1 a dial string
// was typed, else a card was chosen (its position + 1) and its number is in
// errorText.
int enterDialTarget(int row, std::string& buffer);
// The card's next number to dial (also left in errorText); empty when the
// card has none.
std::string nextDialNumber(int position);
// 1 the remote side took the request, 0 the dial or the request failed, -1
// the dial could not be started, -2 an earlier remote operation still waits.
int dialOut(const std::string& dialString, const std::string& messageText, const std::string& title,
            DialMode mode);
// The marked cards deleted and sent on the remote organiser: 1 done, 0 some
// cards not sent, -1 failed (errorText set).
int remoteUpdate(int row);
// One remote card deleted or sent: 1 acknowledged, 0 refused, -1 the
// opening failed. A positive number opens the exchange first.
int deleteRemote(int number);
int sendRemote(int number);
// Waits for the verdict of a pass-on; non-zero when it never came.
int waitRemote(int cardCount);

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
