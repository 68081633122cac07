// The organiser's two passwords as the PC keeps them: the card password,
// the one the organiser last accepted, and the backup password, in the
// scrambled 80-byte file VOK_$AP.DAT of the program directory (owner-only,
// replaced whole so a crash leaves the old file or the new one), and the
// dialog that changes them. Passwords are never shown, traced or logged in
// clear: the line editor masks them and the link shows them as "*****".
#pragma once

#include "core/message_numbers.h"
#include <array>
#include <cstdint>
#include <string>

namespace vok {

// "No password is set": the card password the organiser has when none is.
constexpr char PlaceholderPassword[] = "MOSSTREE";
constexpr int PasswordMaxLength = 8;
constexpr int PasswordFileBytes = 80;
constexpr char PasswordFileName[] = "VOK_$AP.DAT";

// Settings that hold what would otherwise be built into the program: the
// organiser's factory backup password and the service code that "/ac:" is
// compared with (empty switches the service access off).
constexpr char BackupDefaultVariable[] = "VOKPC_BACKUP_DEFAULT";
constexpr char ServiceCodeVariable[] = "VOKPC_SERVICE_CODE";

enum class PasswordKind { Card = 0, Backup = 1 };

constexpr int HelpTopicPasswordFirst = 19; // + kind
constexpr int HelpTopicPasswords = 38;

struct PasswordState {
    std::string cardPassword;     // empty: the placeholder applies
    std::string acceptedPassword; // what the organiser last accepted
    std::string backupPassword;   // empty: the factory default applies
};

PasswordState& passwords();

// The factory backup password ("KNOT" unless the setting says otherwise).
std::string defaultBackupPassword();
// The service code of "/ac:" (DEL Q DEL J DEL unless the setting says
// otherwise).
std::string serviceCode();

// Card and backup password from the file (a missing, short, long or
// garbled file gives empty ones); the accepted password stays as it is when
// the file gives nothing. Then normalisePasswords(false).
void loadPasswords();
// Writes the file from the state; false when it could not be written (the
// old file is kept).
bool savePasswords();
// With clearPlaceholders an accepted or card password equal to the
// placeholder is emptied first; then an accepted password equal to the card
// password is emptied. 0 when card and accepted password were equal.
int normalisePasswords(bool clearPlaceholders);
// True when all three passwords are empty (after loading them).
bool passwordsEmpty();
// True when the card password or the backup password is set (after
// loading them).
bool cardOrBackupPasswordSet();

// The file's bytes for a state and seed, and the state read back from
// bytes; false (state untouched) for bytes that are not such a file.
std::array<std::uint8_t, PasswordFileBytes> scramblePasswords(const PasswordState& state,
                                                              std::uint16_t seed);
bool unscramblePasswords(const std::uint8_t* bytes, std::size_t length, PasswordState& state);

// Asks for the password of a kind on row (masked); 1 correct, 0 wrong
// (message 14 shown on errorRow), -1 cancelled. A "/ac:" value equal to the
// service code lets the check pass without asking.
int verifyPassword(const std::string& stored, PasswordKind kind, int row, int errorRow);
// The dialog that changes the password of a kind.
void changePassword(PasswordKind kind);
// Asks which password to change.
void choosePassword();

} // namespace vok
