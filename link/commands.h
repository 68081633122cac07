// The organiser's command vocabulary: every command text the PC sends, the
// message that names it in the trace and the log, its send flags and the
// ticks it waits for the answer, plus the single control bytes and the
// special frames. One table drives every command sent above the frame
// layer.
#pragma once

#include "core/message_numbers.h"
#include "link/connection.h"
#include "link/frames.h"

#include <cstdint>
#include <string>

namespace vok {

enum class LinkCommand {
    FullTransfer,        // "RUD"
    ChangedTransfer,     // "RIR"
    DeleteCards,         // "DIR"
    BackupOpen,          // "SED"
    RestoreOpen,         // "RED"
    FreeMemory,          // "DFV"
    DialOut,             // "DRI"
    RemoteDelete,        // "DRR"
    RemoteSend,          // "SRR"
    RemoteFullTransfer,  // "SUD"
    RemoteMessage,       // "SRM"
    ChangePassword,      // "CAC"
    SendVersion,         // "SVN"
    RemoteVersion,       // "SVR"
    RemoteLogin,         // "CAR"
    VersionText,         // 'V' "0000": the handshake's version
    VersionFollowUp,     // "0000" after "SVN" and "SVR"
    CardLogin,           // 'P' and the organiser password, 9 characters
    BackupLogin,         // 'P' and the backup password, backup
    RestoreLogin,        // 'P' and the backup password, restore
    DefaultRestoreLogin, // 'P' and the default backup password (a setting)
    PasswordText,        // a password padded to 8 after "CAC" or "CAR"
    DialString,          // the number for the organiser to dial
    MessageText,         // the text after "SRM"
    DeleteRecord,        // 'D' with check digits after "DIR"
    DeleteRemoteRecord,  // 'D' with check digits after "DRR"
    SendRemoteRecord,    // 'S' with check digits after "SRR"
    Count
};

struct CommandRow {
    LinkCommand command;
    const char* text; // sent first; the argument follows
    int description;  // message naming it
    int flags;        // sendCommand flags
    std::uint16_t timeoutTicks;
    int padTo; // the whole text is space-padded to this length
};

constexpr int LinkCommandCount = static_cast<int>(LinkCommand::Count);

// The row of a command.
const CommandRow& commandRow(LinkCommand command);

// Sends a command of the table with its argument after the command text,
// padded as the table says; extraFlags are added to the table's flags.
std::uint16_t sendLinkCommand(LinkCommand command, const std::string& argument = {},
                              int extraFlags = 0);
// Sends a per-record command ('D' or 'S' rows): the number's five digits
// (made positive, the 0x4000 mark removed) with check digits; the mark
// selects two attempts.
std::uint16_t sendRecordCommand(LinkCommand command, int number);

// Single control bytes besides those of the probe.
constexpr std::uint8_t ByteEot = 4;
constexpr std::uint8_t ByteEndOfBatch = 0x17;
// Ticks of the ignored answer after an end-of-batch byte and after EOT.
constexpr std::uint16_t EndOfBatchAnswerTicks = 6;
constexpr std::uint16_t EndOfLinkAnswerTicks = 4;

// The mark a card transfer adds to a record number for two attempts.
constexpr int RecordNumberMark = 0x4000;

// The special frames.
constexpr int RecoveryFrameNumberOpening = 0;
constexpr int RecoveryFrameNumberOther = 1;
constexpr int StarterCardNumber = 1;
// "99999" followed by 12 newlines: ends a batch the organiser may still
// be waiting for.
std::string recoveryFrameData();
// Messages 371 to 381, one line each: the card an erased organiser receives.
std::string starterCardData();

} // namespace vok
