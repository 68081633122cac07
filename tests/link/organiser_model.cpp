// The test organiser of the transfer tests.
#include "organiser_model.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace vok::test {

namespace {

constexpr std::uint8_t Ack = 6;
constexpr std::uint8_t Nak = 21;
constexpr std::uint8_t Eot = 4;
constexpr std::uint8_t Etb = 0x17;
constexpr long FullFreeBytes = 100;

std::string trimRight(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool digits(const std::string& s, std::size_t from, std::size_t n) {
    if (s.size() < from + n)
        return false;
    for (std::size_t i = from; i < from + n; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i])))
            return false;
    return true;
}

// Bytes from 128 count negative, as on the sending side: 0x81 adds -127. The unsigned sum wraps,
// and the callers mask it to 16 or 8 bits.
unsigned signedSum(const std::string& s, std::size_t n) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += static_cast<unsigned>(static_cast<int>(static_cast<signed char>(s[i])));
    return sum;
}

bool upperHex(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F');
    });
}

} // namespace

// Builds a frame as the program expects it, with the status and 13 added to the sum. Number 12,
// text A and status 17 hex give 328 + 23 + 13 = 364, sent as 016C.
std::string organiserFrame(int number, const std::string& text, std::uint8_t status) {
    char head[8];
    std::snprintf(head, sizeof head, "%05d\n", number);
    std::string body = head + text + "\n";
    unsigned sum = (signedSum(body, body.size()) + status + 13) & 0xFFFF;
    char check[8];
    std::snprintf(check, sizeof check, "%04X", sum);
    return body + check + static_cast<char>(status) + "\r";
}

OrganiserModel::OrganiserModel(std::shared_ptr<PeerLine> line) : line_(std::move(line)) {
    line_->answerRate = -1;
    // The hooks keep a pointer to this model, so it must outlive the use of the line and must not
    // be moved. The this-> is needed because the constructor's parameter is also called line.
    line_->onLine = [this](const std::string& text) { this->line(text); };
    line_->onControl = [this](std::uint8_t byte) { control(byte); };
}

// Each stored text costs its length plus 8, in the cards and in the backup alike, so a text of 12
// characters takes 20.
long OrganiserModel::freeMemory() const {
    if (memoryFull)
        return FullFreeBytes;
    long used = 0;
    for (const auto& [n, t] : cards)
        used += static_cast<long>(t.size()) + 8;
    for (const auto& [n, t] : backup)
        used += static_cast<long>(t.size()) + 8;
    return memory - used;
}

int OrganiserModel::count(const std::string& entry) const {
    return static_cast<int>(std::count(received.begin(), received.end(), entry));
}

void OrganiserModel::answer(bool ok) {
    line_->queue(ok ? Ack : Nak);
}

// Checks the form before anything is converted or recorded: behind the last newline must stand
// four upper-case hex digits and the status byte, the CR being gone already. For number 12, text A
// and checksum 016C that newline is at 7 and the size is 13.
bool OrganiserModel::frame(const std::string& text) {
    auto p = text.rfind('\n');
    if (p == std::string::npos || text.size() != p + 6 || !upperHex(text.substr(p + 1, 4)))
        return false;
    auto status = static_cast<std::uint8_t>(text[p + 5]);
    unsigned sum = (signedSum(text, p + 1) + status + 13) & 0xFFFF;
    if (std::stoul(text.substr(p + 1, 4), nullptr, 16) != sum || (status != 0 && status != Etb))
        return false;
    int number = std::stoi(text.substr(0, 5));
    std::string data = p > 6 ? text.substr(6, p - 6) : std::string();
    received.push_back("frame " + std::to_string(number));
    // A text of 99999 followed by nothing but newlines ends an open batch and is never stored as a
    // card.
    if (data.rfind("99999", 0) == 0 && data.find_first_not_of('\n', 5) == std::string::npos) {
        received.back() = "recovery";
        if (phase_ == Phase::Batch)
            phase_ = Phase::Idle;
        return true;
    }
    // Outside a batch only frame 9999 is accepted, and nothing is stored.
    if (phase_ != Phase::Batch)
        return number == 9999;
    if (memoryFull)
        return false;
    // Refuses nakBurst frames in a row once nakFramesAfter are stored, then switches itself off.
    // With 3 and 2, two frames pass, the next three sendings get a NAK and the fourth is stored.
    if (nakFramesAfter >= 0 && framesStored >= nakFramesAfter) {
        if (--nakBurst <= 0)
            nakFramesAfter = -1;
        return false;
    }
    (toBackup_ ? backup : cards)[number] = data;
    ++framesStored;
    if (status == Etb)
        phase_ = Phase::Idle;
    return true;
}

void OrganiserModel::sendBackupFrame() {
    if (nextBackup_ >= pending_.size()) {
        phase_ = Phase::Idle;
        return;
    }
    const auto& [number, text] = pending_[nextBackup_];
    std::uint8_t status = nextBackup_ + 1 == pending_.size() ? Etb : 0;
    std::string f = organiserFrame(number, text, status);
    // sendings_ counts repeats too, so a listed sending is damaged while its repeat, unless listed
    // as well, goes out whole. The flipped bit is in the first character after the number line,
    // and the checksum stays as it was.
    if (corruptSendings.count(sendings_))
        f[6] = static_cast<char>(f[6] ^ 1);
    ++sendings_;
    backupSent.push_back(f);
    line_->queueText(f);
}

void OrganiserModel::control(std::uint8_t byte) {
    if (byte == Eot) {
        received.push_back("EOT");
        phase_ = Phase::Idle;
        loggedIn_ = false;
        toBackup_ = false;
        answer(true);
    } else if (byte == Etb) {
        received.push_back("ETB");
        if (phase_ == Phase::Deletes)
            phase_ = Phase::Idle;
        answer(true);
    } else if (phase_ == Phase::Backup) {
        // ACK moves on to the next frame; any other byte that gets this far has the same frame
        // sent again.
        if (byte == Ack)
            ++nextBackup_;
        sendBackupFrame();
    }
}

// Runs the organiser's side of a session. RUD, RIR and DIR lead through version and login to a
// batch of frames or, for DIR, to deletes. RED asks for the backup password and then takes a batch
// into the backup; SED asks for it and then sends the backup out.
void OrganiserModel::line(const std::string& text) {
    if (digits(text, 0, 5) && text.size() > 5 && text[5] == '\n') {
        answer(frame(text));
        return;
    }
    received.push_back(text);
    const bool opening = text == "RUD" || text == "RIR" || text == "DIR";
    if (opening || text == "RED") {
        if (phase_ == Phase::Batch || phase_ == Phase::Deletes || nakOpenings > 0) {
            nakOpenings = std::max(0, nakOpenings - 1);
            answer(false);
            return;
        }
        opening_ = text;
        loggedIn_ = false;
        toBackup_ = false;
        phase_ = opening ? Phase::Version : Phase::RestoreLogin;
        answer(true);
        return;
    }
    switch (phase_) {
    case Phase::Version:
        if (text == "V0000" && nakVersions == 0) {
            phase_ = Phase::Login;
            answer(true);
        } else {
            nakVersions = std::max(0, nakVersions - 1);
            answer(false);
        }
        return;
    case Phase::Login:
        if (text.size() == 9 && text[0] == 'P' && trimRight(text.substr(1)) == cardPassword) {
            loggedIn_ = true;
            // Only RUD starts from an empty store; RIR adds to the cards that are there.
            if (opening_ == "RUD")
                cards.clear();
            phase_ = opening_ == "DIR" ? Phase::Deletes : Phase::Batch;
            answer(true);
        } else {
            answer(false);
        }
        return;
    case Phase::CacPassword:
        // The phase ends before the check, so after a refused new password another CAC is needed.
        phase_ = Phase::Idle;
        if (text.size() == 8 && !refuseNewPassword) {
            cardPassword = trimRight(text);
            answer(true);
        } else {
            answer(false);
        }
        return;
    case Phase::BackupLogin:
        if (text.size() > 1 && text[0] == 'P' && upper(text.substr(1)) == upper(backupPassword)) {
            // The ACK must be queued before the first backup frame, since the program reads the
            // bytes in this order.
            answer(true);
            phase_ = Phase::Backup;
            pending_.assign(backup.begin(), backup.end());
            nextBackup_ = 0;
            sendBackupFrame();
        } else {
            phase_ = Phase::Idle;
            answer(false);
        }
        return;
    case Phase::RestoreLogin:
        if (text.size() > 1 && text[0] == 'P' && text.substr(1) == upper(backupPassword)) {
            backup.clear();
            toBackup_ = true;
            phase_ = Phase::Batch;
            answer(true);
        } else {
            answer(false);
        }
        return;
    default:
        break;
    }
    if (text.size() == 9 && text[0] == 'D' && digits(text, 1, 5) && text[6] == '\n') {
        unsigned sum = (signedSum(text, 7) + 13) & 0xFF;
        char check[4];
        std::snprintf(check, sizeof check, "%02X", sum);
        int number = std::stoi(text.substr(1, 5));
        deleteRequests.push_back(number);
        // erase stands last so that a card is removed only when the phase or login and the check
        // digits are right. A number with no card erases nothing and gets a NAK.
        bool ok = (phase_ == Phase::Deletes || loggedIn_) && text.substr(7) == check &&
                  cards.erase(number) == 1;
        if (ok)
            deleted.push_back(number);
        answer(ok);
    } else if (text == "DFV") {
        answer(true);
        char reply[16];
        std::snprintf(reply, sizeof reply, "FREE%06ld\r", freeMemory());
        line_->queueText(reply);
    } else if (text == "CAC") {
        answer(loggedIn_);
        if (loggedIn_)
            phase_ = Phase::CacPassword;
    } else if (text == "SED") {
        phase_ = Phase::BackupLogin;
        answer(true);
    } else {
        answer(text == "SVN" || text == "0000");
    }
}

} // namespace vok::test
