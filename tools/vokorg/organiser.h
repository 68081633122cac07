// The organiser's side of the link as a state machine without I/O: bytes
// from the PC go in with the line's bit rate and the time, answer bytes and
// frames come out in `output`, log lines in `log`, and `dirty` says the state
// must be saved. The I/O loop (line.h) owns the device, the clock and the
// files; tests drive this directly.
#pragma once

#include "tools/vokorg/faults.h"
#include "tools/vokorg/modem.h"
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

// How a spoilt free-memory reply is spoilt.
enum class ReplyFault {
    Letter, // its first digit becomes 'X'
    Short,  // its last digit is left out (10 bytes)
    Long,   // a digit more (12 bytes)
    Cut,    // no CR at its end
};

constexpr int SwitchOff = -1;

// Fault switches of the command line.
struct Switches {
    int ownBitRate = 115200;     // bytes at any other line rate are lost
    int nakCount = 0;            // answer NAK to the next N lines, which then have no effect
    int remarkCount = 0;         // answer '`' in place of the next N ACKs to lines
    bool silent = false;         // log what arrives, answer and do nothing
    int corruptFrame = 0;        // 1-based: the frame sent with one byte changed; 0 = none
    std::size_t corruptByte = 0; // which byte of that frame, 0-based (past its end: the last)
    int corruptReply = 0;        // 1-based: the free-memory reply to spoil; 0 = none
    ReplyFault replyFault = ReplyFault::Letter;
    bool emptyBackupSilent = false;  // an empty backup area sends nothing (else one empty frame)
    int silentAfter = SwitchOff;     // falls silent after this many lines, received or sent
    int closeAfter = SwitchOff;      // closes the line after this many lines, received or sent
    int memoryFullAfter = SwitchOff; // memory is full once this many cards have been stored
    bool refusePasswords = false;    // every password is refused
    std::vector<FaultRule> rules;    // answers put in place of the organiser's own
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

    std::vector<RemoteOrganiser> remotes; // the dial table and the remote organisers
    Modem modem = Modem::OnHook;
    int remote = -1;                // index into remotes while dialling or connected
    DialOutcome dialOutcome;        // what the call being dialled comes to
    std::int64_t dialDueMs = -1;    // when; -1: never (silent)
    bool remoteVersionSent = false; // "SVR" and "0000" accepted in this connection
    // After "SUD": the verdict and any further bytes still to come. While
    // the first is due the organiser is passing its card index on.
    std::vector<ModemByte> reportsDue;
    bool passingOn = false;
    std::int64_t reportDueMs = 0;
    std::int64_t strayDueMs = -1; // the connection's stray byte; -1: none due
    std::string relayed;          // an answer waiting for the remote (--relay)
    std::int64_t relayDueMs = 0;

    std::vector<std::pair<int, std::string>> backupFrames; // number and text, in order
    std::size_t backupNext = 0;
    int backupAttempts = 0;
    std::int64_t backupDueMs = 0;

    int framesSent = 0;
    int linesCounted = 0;    // lines received and frames sent, for silentAfter and closeAfter
    int cardsStored = 0;     // card frames stored, for memoryFullAfter
    int repliesSent = 0;     // free-memory replies, for corruptReply
    bool memoryFull = false; // memoryFullAfter reached: memory stays full
    bool lineClosed = false; // closeAfter or a close rule: the I/O loop closes the line and ends

    std::string output;           // bytes to send, in order
    std::vector<std::string> log; // lines for log.txt, oldest first
    bool dirty = false;           // state changed since the last save
    // The last event was a card stored in a batch that stays open: its ACK
    // may leave before the state is saved (the I/O loop saves at the end of
    // the batch, before any other answer, or when the line goes quiet).
    bool answerMayPrecedeSave = false;
    // An event since the last save wants the state on disk before its answer.
    bool saveDue = false;
    bool endOfTransmission = false;
};

// Takes bytes that arrived while the line ran at lineBitRate (0 = unknown,
// taken as the organiser's own rate) at time nowMs.
void receiveBytes(Organiser& organiser, std::string_view bytes, int lineBitRate,
                  std::int64_t nowMs);

// Runs what is due by nowMs: a dialled remote answering or refusing, the late
// verdict of a pass-on and the bytes after it, a stray byte, the resend of an
// unanswered backup frame.
void runTimers(Organiser& organiser, std::int64_t nowMs);

// The earliest time at which runTimers has something to do; -1 for none.
std::int64_t nextTimerMs(const Organiser& organiser);

// The free-memory reply line, CR included: "FREE" and six digits.
std::string freeMemoryReply(const OrganiserState& state);

// Parses a --corrupt-reply mode: letter, short, long or cut.
bool parseReplyFault(std::string_view text, ReplyFault& fault);

} // namespace vok::org
