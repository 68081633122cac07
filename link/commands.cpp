// The command table and the operations that send its rows.
#include "link/commands.h"

#include "core/message_catalog.h"
#include "link/serial_port.h"
#include "ui/text_format.h"

#include <cstdlib>

namespace vok {

namespace {

// Turns a LinkCommand into the bytes and send options for the frame layer. commandRow looks the
// command up in a constant table, and both send functions take text, description, flags and ticks
// from that row. sendLinkCommand hands the finished text to sendCommand, while sendRecordCommand
// goes through sendWithCheck with a number instead of free text. Apart from the speed code, read
// from serialPort() at every send, no state is shared, so a link must have been set up by connect
// first.
constexpr int RecoveryNewlines = 12;

// clang-format off
// command                           text     description            flags                       ticks pad
constexpr CommandRow kCommands[] = {
    {LinkCommand::FullTransfer,        "RUD",   MsgDescCommand,        SendReconnect,              12,   0},
    {LinkCommand::ChangedTransfer,     "RIR",   MsgDescCommand,        SendReconnect,              12,   0},
    {LinkCommand::DeleteCards,         "DIR",   MsgDescCommand,        SendReconnect,              12,   0},
    {LinkCommand::BackupOpen,          "SED",   MsgDescCommand,        0,                          12,   0},
    {LinkCommand::RestoreOpen,         "RED",   MsgDescCommand,        SendReconnect,              12,   0},
    {LinkCommand::FreeMemory,          "DFV",   MsgDescFreeMemory,     SendReturnOnAck,            12,   0},
    {LinkCommand::DialOut,             "DRI",   MsgDescCommand,        SendReconnect,              12,   0},
    {LinkCommand::RemoteDelete,        "DRR",   MsgDescCommand,        SendReconnect,              12,   0},
    {LinkCommand::RemoteSend,          "SRR",   MsgDescCommand,        SendReconnect,              12,   0},
    {LinkCommand::RemoteFullTransfer,  "SUD",   MsgDescCommand,        0,                          12,   0},
    {LinkCommand::RemoteMessage,       "SRM",   MsgDescCommand,        0,                          18,   0},
    {LinkCommand::ChangePassword,      "CAC",   MsgDescCommand,        0,                          12,   0},
    {LinkCommand::SendVersion,         "SVN",   MsgDescCommand,        0,                          12,   0},
    {LinkCommand::RemoteVersion,       "SVR",   MsgDescCommand,        0,                          12,   0},
    {LinkCommand::RemoteLogin,         "CAR",   MsgDescCommand,        0,                          12,   0},
    {LinkCommand::VersionText,         "V0000", MsgDescVersion,        0,                          36,   0},
    {LinkCommand::VersionFollowUp,     "0000",  MsgDescVersion,        0,                          12,   0},
    {LinkCommand::CardLogin,           "P",     MsgDescPassword,       SendSecret,                 328,  9},
    {LinkCommand::BackupLogin,         "P",     MsgDescBackupPassword, SendSecret | SendReturnOnAck, 12, 0},
    {LinkCommand::RestoreLogin,        "P",     MsgDescBackupPassword, SendSecret,                 91,   0},
    {LinkCommand::DefaultRestoreLogin, "P",     MsgDescBackupPassword, SendSecret,                 91,   0},
    {LinkCommand::PasswordText,        "",      MsgDescPassword,       SendSecret,                 12,   8},
    {LinkCommand::DialString,          "",      MsgDescDialString,     SendNoAnswer,               12,   0},
    {LinkCommand::MessageText,         "",      MsgDescMessageText,    SendNoRetry,                91,   0},
    {LinkCommand::DeleteRecord,        "D",     MsgDescDelete,         0,                          12,   0},
    {LinkCommand::DeleteRemoteRecord,  "D",     MsgDescDelete,         0,                          191,  0},
    {LinkCommand::SendRemoteRecord,    "S",     MsgDescSendRemote,     0,                          72,   0},
};
// clang-format on
static_assert(sizeof kCommands / sizeof kCommands[0] == LinkCommandCount, "one row per command");

// Evaluated at compile time. The size check above catches a missing or surplus row, but not two
// swapped ones: with DialOut and RemoteDelete exchanged, i = 6 finds the value 7 and the build
// stops. A new enumerator therefore needs its row at the same position.
constexpr bool rowsInOrder() {
    for (int i = 0; i < LinkCommandCount; ++i)
        if (static_cast<int>(kCommands[i].command) != i)
            return false;
    return true;
}
static_assert(rowsInOrder(), "rows in the order of LinkCommand");

} // namespace

// Plain indexing without a range check, so LinkCommand::Count must not be passed: it is 27, one
// past the last row. The reference points into the static table and stays valid.
const CommandRow& commandRow(LinkCommand command) {
    return kCommands[static_cast<int>(command)];
}

std::uint16_t sendLinkCommand(LinkCommand command, const std::string& argument, int extraFlags) {
    const CommandRow& row = commandRow(command);
    std::string text = std::string(row.text) + argument;
    // Padding only lengthens. CardLogin with "1234" makes "P1234", 5 characters, and gets 4 blanks
    // to reach 9; a longer text goes out uncut, and padTo 0 leaves the text as it is.
    if (static_cast<int>(text.size()) < row.padTo)
        text.append(static_cast<std::size_t>(row.padTo) - text.size(), ' ');
    // The flags are joined by OR, so a caller can add to the row's flags but cannot switch one
    // off.
    return sendCommand(text, serialPort().linkSpeedCode, message(row.description),
                       row.flags | extraFlags, row.timeoutTicks);
}

// Only the first character of the row's text is sent, so this suits the one-letter rows alone. For
// -16396 the absolute value is 0x4000 + 12: the mark selects SendTwoAttempts and the digits become
// "00012". The mask keeps the low 14 bits, so record numbers must stay within 0 to 16383.
std::uint16_t sendRecordCommand(LinkCommand command, int number) {
    const CommandRow& row = commandRow(command);
    int n = std::abs(number);
    int flags = row.flags | ((n & RecordNumberMark) ? SendTwoAttempts : 0);
    return sendWithCheck(row.text[0], formatText("%05d", {n & (RecordNumberMark - 1)}),
                         message(row.description), flags, row.timeoutTicks);
}

std::string recoveryFrameData() {
    return "99999" + std::string(RecoveryNewlines, '\n');
}

std::string starterCardData() {
    std::string text;
    for (int n = MsgStarterCardFirst; n <= MsgStarterCardLast; ++n) {
        // The newline goes before each line except the first, so the text has 10 newlines for 11
        // messages and none at its end.
        if (n != MsgStarterCardFirst)
            text += '\n';
        text += message(n);
    }
    return text;
}

} // namespace vok
