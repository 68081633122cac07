// The organiser's side of the link as a state machine without I/O: bytes
// from the PC go in with the line's bit rate and the time, answer bytes and
// frames come out in `output`, log lines in `log`, and `dirty` says the state
// must be saved. The I/O loop (line.h) owns the device, the clock and the
// files; tests drive this directly.
#pragma once

#include "tools/vokorg/state_files.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vok::org {

// How long the organiser waits for the PC's answer to a backup frame before
// it sends the frame again, and how often it sends one frame at most.
constexpr std::int64_t BackupAnswerTimeoutMs = 3000;
constexpr int BackupFrameAttempts = 8;

// A line that stops this long before its CR is dropped: the longest gap the
// PC allows between the bytes of a line from the organiser is 35 ticks.
constexpr std::int64_t PartialLineTimeoutMs = 2000;

// Fault switches of the command line.
struct Switches {
    int ownBitRate = 115200;        // bytes at any other line rate are lost
    int nakCount = 0;               // answer NAK to the next N lines, which then have no effect
    int remarkCount = 0;            // answer '`' in place of the next N ACKs to lines
    bool silent = false;            // log what arrives, answer and do nothing
    int corruptFrame = 0;           // 1-based: the frame sent with its first byte changed; 0 = none
    bool emptyBackupSilent = false; // an empty backup area sends nothing (else one empty frame)
};

enum class Phase {
    Idle,                // waiting for a command
    AwaitVersion,        // "RUD", "RIR" or "DIR" accepted: the version text is due
    AwaitCardLogin,      // version accepted: 'P' and the card password are due
    ReceiveCards,        // card frames into the card index, until status 0x17
    DeleteBatch,         // 'D' commands on the card index, until the 0x17 byte
    AwaitBackupLogin,    // "SED" or "RED" accepted: 'P' and the backup password are due
    SendBackup,          // sending the backup area, one frame per PC answer
    ReceiveBackup,       // restore frames into the backup area, until status 0x17
    AwaitNewPassword,    // "CAC" accepted: the new card password is due
    AwaitVersionNumber,  // "SVN" or "SVR" accepted: "0000" is due
    AwaitDialString,     // "DRI" accepted: the number to dial is due
    AwaitMessage,        // "SRM" accepted: the message text is due
    AwaitRemotePassword, // "CAR" accepted: the password for the remote is due
    RemoteDeleteBatch,   // 'D' commands on the remote's card index
    RemoteSendBatch,     // 'S' commands copying local cards to the remote
};

enum class Modem { OnHook, Dialling, Connected };

struct Organiser {
    OrganiserState state;
    Switches switches;

    Phase phase = Phase::Idle;
    std::string opening;       // the command whose handshake is running
    bool cardLoggedIn = false; // card password accepted since the last EOT or ESC
    bool remoteVersion = false;

    std::string line; // bytes of the line being received, CR not yet seen
    bool lineOverflow = false;
    std::int64_t lastByteMs = 0; // when the last byte of that line arrived

    Modem modem = Modem::OnHook;
    int remote = -1; // index into state.remotes while dialling or connected
    std::int64_t dialDueMs = -1;
    bool dialAnswers = false;
    bool verdictPending = false;
    std::int64_t verdictDueMs = 0;

    std::vector<std::pair<int, std::string>> backupFrames; // number and text, in order
    std::size_t backupNext = 0;
    int backupAttempts = 0;
    std::int64_t backupDueMs = 0;

    int framesSent = 0;

    std::string output;           // bytes to send, in order
    std::vector<std::string> log; // lines for log.txt, oldest first
    bool dirty = false;           // state changed since the last save
    bool endOfTransmission = false;
};

// Takes bytes that arrived while the line ran at lineBitRate (0 = unknown,
// taken as the organiser's own rate) at time nowMs.
void receiveBytes(Organiser& organiser, std::string_view bytes, int lineBitRate,
                  std::int64_t nowMs);

// Runs what is due by nowMs: a dialled remote answering or refusing, the late
// verdict of a pass-on, the resend of an unanswered backup frame.
void runTimers(Organiser& organiser, std::int64_t nowMs);

// The earliest time at which runTimers has something to do; -1 for none.
std::int64_t nextTimerMs(const Organiser& organiser);

// The free-memory reply line, CR included: "FREE" and six digits.
std::string freeMemoryReply(const OrganiserState& state);

} // namespace vok::org
