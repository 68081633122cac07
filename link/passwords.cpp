// The password state, its scrambled file and the password dialog.
#include "link/passwords.h"

#include "core/message_catalog.h"
#include "core/options.h"
#include "core/process.h"
#include "core/timer.h"
#include "files/card_files.h"
#include "platform/platform.h"
#include "store/record_store.h"
#include "ui/keyboard.h"
#include "ui/line_editor.h"
#include "ui/message_box.h"
#include "ui/screen.h"
#include "ui/text_format.h"

#include <cstdlib>
#include <cstring>

namespace vok {

namespace {

// Where the strings lie in the file and how much room each has.
struct FileField {
    std::size_t offset;
    std::size_t size;
};
constexpr FileField CardPasswordField{0, 16};
constexpr FileField AcceptedPasswordField{16, 14};
constexpr FileField BackupPasswordField{40, 20};
constexpr std::size_t SeedLowOffset = 30;
constexpr std::size_t SeedHighOffset = 60;

// The scrambling constants: one for each stored seed byte and one for the
// seed the bytes are XORed with.
constexpr std::uint8_t SeedLowKey = 0x5A;
constexpr std::uint8_t SeedHighKey = 0xC3;
constexpr std::uint16_t SeedKey = 0x9E37;

constexpr char kFactoryBackupPassword[] = "KNOT";
constexpr char kFactoryServiceCode[] = "\x7FQ\x7FJ\x7F";

constexpr int TitleRow = 3;
constexpr int TextColumn = 3;
constexpr int ChooseColumn = 5;
constexpr int AskRow = 5;
constexpr int ErrorRow = 10;
constexpr int PromptRowVerified = 8;
constexpr int PromptRowUnset = 7;

// A small linear congruential generator; its low bytes fill and scramble
// the file. Only this program reads the file, so only this program needs it.
class Scrambler {
  public:
    explicit Scrambler(std::uint16_t seed) : state_(seed) {}
    std::uint8_t next() {
        state_ = state_ * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(state_ >> 16);
    }

  private:
    std::uint32_t state_;
};

std::string setting(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string(fallback);
}

void putString(std::array<std::uint8_t, PasswordFileBytes>& bytes, FileField field,
               const std::string& text) {
    std::size_t n = std::min(text.size(), field.size - 1);
    std::memcpy(bytes.data() + field.offset, text.data(), n);
    bytes[field.offset + n] = 0;
}

// A field's string; false when it is not a password the dialog could have
// typed (no terminator in its room, too long, control characters).
bool getString(const std::array<std::uint8_t, PasswordFileBytes>& bytes, FileField field,
               std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < field.size; ++i) {
        std::uint8_t c = bytes[field.offset + i];
        if (c == 0)
            return out.size() <= PasswordMaxLength;
        if (c < 0x20 || c == 0x7F)
            return false;
        out += static_cast<char>(c);
    }
    return false;
}

std::string passwordFile() {
    return programFile(PasswordFileName);
}

std::string& passwordOf(PasswordKind kind) {
    PasswordState& pw = passwords();
    return kind == PasswordKind::Card ? pw.cardPassword : pw.backupPassword;
}

// Reads up to 8 masked characters at column 3 of row after the prompt.
bool readPassword(int prompt, int row, std::string& typed) {
    gotoXY(TextColumn, row);
    clearToEndOfLine();
    writeMarkup(message(prompt));
    writeText(" ");
    typed.clear();
    int r = editLine(typed, EditText, PasswordMaxLength, EditMasked);
    trimTrailingBlanks(typed);
    return r != EditCancelled;
}

} // namespace

PasswordState& passwords() {
    static PasswordState instance;
    return instance;
}

std::string defaultBackupPassword() {
    return setting(BackupDefaultVariable, kFactoryBackupPassword);
}

std::string serviceCode() {
    return setting(ServiceCodeVariable, kFactoryServiceCode);
}

std::array<std::uint8_t, PasswordFileBytes> scramblePasswords(const PasswordState& state,
                                                              std::uint16_t seed) {
    std::array<std::uint8_t, PasswordFileBytes> bytes{};
    Scrambler filler(seed);
    for (auto& b : bytes)
        b = filler.next();
    putString(bytes, CardPasswordField, state.cardPassword);
    putString(bytes, AcceptedPasswordField, state.acceptedPassword);
    putString(bytes, BackupPasswordField, state.backupPassword);
    Scrambler key(static_cast<std::uint16_t>(seed ^ SeedKey));
    for (auto& b : bytes)
        b ^= key.next();
    bytes[SeedLowOffset] = static_cast<std::uint8_t>((seed & 0xFF) ^ SeedLowKey);
    bytes[SeedHighOffset] = static_cast<std::uint8_t>((seed >> 8) ^ SeedHighKey);
    return bytes;
}

bool unscramblePasswords(const std::uint8_t* data, std::size_t length, PasswordState& state) {
    if (length != PasswordFileBytes)
        return false;
    std::array<std::uint8_t, PasswordFileBytes> bytes{};
    std::memcpy(bytes.data(), data, PasswordFileBytes);
    auto seed = static_cast<std::uint16_t>(((bytes[SeedHighOffset] ^ SeedHighKey) << 8) |
                                           (bytes[SeedLowOffset] ^ SeedLowKey));
    Scrambler key(static_cast<std::uint16_t>(seed ^ SeedKey));
    for (auto& b : bytes)
        b ^= key.next();
    PasswordState read;
    if (!getString(bytes, CardPasswordField, read.cardPassword) ||
        !getString(bytes, AcceptedPasswordField, read.acceptedPassword) ||
        !getString(bytes, BackupPasswordField, read.backupPassword))
        return false;
    state = read;
    return true;
}

void loadPasswords() {
    PasswordState& pw = passwords();
    pw.cardPassword.clear();
    pw.backupPassword.clear();
    Platform& p = platform();
    const std::string path = passwordFile();
    if (p.fileExists(path)) {
        if (auto file = p.openFile(path, OpenMode::Read)) {
            // One byte more than the file has, so a longer file is noticed.
            std::array<std::uint8_t, PasswordFileBytes + 1> bytes{};
            std::size_t n = file->read(bytes.data(), bytes.size());
            file->close();
            unscramblePasswords(bytes.data(), n, pw);
        }
    }
    normalisePasswords(false);
}

bool savePasswords() {
    auto seed = static_cast<std::uint16_t>(timer().tickCount ^
                                           platform().localDateTime().hundredths * 0x0101u);
    const auto bytes = scramblePasswords(passwords(), seed);
    ReplaceNames names{passwordFile(), {}, {}, true};
    auto write = [&](DosFile& file) {
        return file.write(bytes.data(), bytes.size()) == bytes.size();
    };
    return replaceFile(names, write) == ReplaceResult::Replaced;
}

int normalisePasswords(bool clearPlaceholders) {
    PasswordState& pw = passwords();
    if (clearPlaceholders) {
        if (pw.acceptedPassword == PlaceholderPassword)
            pw.acceptedPassword.clear();
        if (pw.cardPassword == PlaceholderPassword)
            pw.cardPassword.clear();
    }
    int differs = pw.cardPassword == pw.acceptedPassword ? 0 : 1;
    if (differs == 0)
        pw.acceptedPassword.clear();
    return differs;
}

bool passwordsEmpty() {
    loadPasswords();
    const PasswordState& pw = passwords();
    return pw.cardPassword.empty() && pw.acceptedPassword.empty() && pw.backupPassword.empty();
}

bool cardOrBackupPasswordSet() {
    loadPasswords();
    const PasswordState& pw = passwords();
    return !pw.cardPassword.empty() || !pw.backupPassword.empty();
}

int verifyPassword(const std::string& stored, PasswordKind kind, int row, int errorRow) {
    // The service access lets a technician past a forgotten password so it
    // can be set anew; the stored one is never shown.
    const auto& access = optionValue(Option::AccessCode);
    const std::string code = serviceCode();
    if (access && !code.empty() && *access == code)
        return 1;
    std::string typed;
    if (!readPassword(kind == PasswordKind::Card ? MsgCardPasswordPrompt : MsgBackupPasswordPrompt,
                      row, typed))
        return -1;
    std::string expected = stored;
    trimTrailingBlanks(expected);
    if (typed == expected)
        return 1;
    showTitle(message(MsgWrongPassword), errorRow);
    waitForKey(WaitNoLimit);
    return 0;
}

void changePassword(PasswordKind kind) {
    const bool card = kind == PasswordKind::Card;
    int promptRow = 0;
    while (promptRow == 0) {
        loadPasswords();
        openScreen(HelpTopicPasswordFirst + static_cast<int>(kind));
        normalisePasswords(false);
        showTitle(message(card ? MsgCardPasswordTitle : MsgBackupPasswordTitle), TitleRow);
        const std::string& current = passwordOf(kind);
        if (!current.empty()) {
            int r = verifyPassword(current, kind, AskRow, ErrorRow);
            if (r < 0)
                return;
            if (r == 1)
                promptRow = PromptRowVerified;
        } else {
            gotoXY(TextColumn, AskRow);
            writeMarkup(
                formatText(message(MsgNoPasswordSet),
                           {card ? std::string(PlaceholderPassword) : defaultBackupPassword()}));
            promptRow = PromptRowUnset;
        }
    }
    std::string typed;
    if (!readPassword(card ? MsgNewCardPassword : MsgNewBackupPassword, promptRow, typed))
        return;
    PasswordState& pw = passwords();
    std::string& current = passwordOf(kind);
    if (typed == current)
        return;
    // The organiser still knows the old card password until a transfer
    // hands it the new one.
    if (card && !current.empty() && pw.acceptedPassword.empty())
        pw.acceptedPassword = current;
    current = typed;
    ++recordStore().changeCount;
    normalisePasswords(true);
    if (pw.backupPassword == defaultBackupPassword())
        pw.backupPassword.clear();
    savePasswords();
}

void choosePassword() {
    openScreen(HelpTopicPasswords);
    showTitle(message(MsgPasswordsTitle), TitleRow);
    gotoXY(ChooseColumn, AskRow);
    writeMarkup(message(MsgPasswordsQuestion));
    int answer = askYesNo(message(MsgPasswordsLetters));
    if (answer == AnswerYes)
        changePassword(PasswordKind::Backup);
    else if (answer == AnswerNo)
        changePassword(PasswordKind::Card);
}

} // namespace vok
