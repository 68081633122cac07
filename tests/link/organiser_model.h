// A small organiser for the transfer tests, on the in-memory line: the
// opening commands with version and log-in, card frames into its card index
// or backup area, 'D' commands, the free-memory reply, the password change
// and the backup transmission. Faults are switched per test. It checks
// shapes and checksums itself, so a frame the PC gets wrong is refused
// here too.
#pragma once

#include "fake_line.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vok::test {

struct OrganiserModel {
    explicit OrganiserModel(std::shared_ptr<PeerLine> line);

    std::map<int, std::string> cards;  // card index by record number
    std::map<int, std::string> backup; // backup area
    std::string cardPassword = "MOSSTREE";
    std::string backupPassword = "KNOT";
    long memory = 100000;

    // What arrived, passwords included, one entry per line ("frame 12",
    // "D 7", "RUD", "P<password>").
    std::vector<std::string> received;
    std::vector<int> deleted;
    int framesStored = 0;

    // Faults: every frame NAKed once this many frames have been stored
    // (-1 never); the card index refuses frames as full; the opening
    // commands NAKed this many times; version texts NAKed this many times.
    int nakFramesAfter = -1;
    int nakBurst = 1 << 30;          // NAKs given once triggered, then none
    std::vector<int> deleteRequests; // every 'D' command's number
    bool memoryFull = false;
    int nakOpenings = 0;
    int nakVersions = 0;
    bool refuseNewPassword = false;
    // Backup transmission: frames to corrupt once (by index of sending).
    std::set<int> corruptSendings;
    std::vector<std::string> backupSent; // frames as sent

    long freeMemory() const;
    int count(const std::string& entry) const;

  private:
    enum class Phase {
        Idle,
        Version,
        Login,
        Batch,
        Deletes,
        CacPassword,
        BackupLogin,
        RestoreLogin,
        Backup
    };
    void line(const std::string& text);
    void control(std::uint8_t byte);
    void answer(bool ok);
    void sendBackupFrame();
    bool frame(const std::string& text);

    std::shared_ptr<PeerLine> line_;
    Phase phase_ = Phase::Idle;
    std::string opening_;
    bool loggedIn_ = false;
    bool toBackup_ = false;
    std::vector<std::pair<int, std::string>> pending_; // backup frames still to send
    std::size_t nextBackup_ = 0;
    int sendings_ = 0;
};

// A frame as the organiser sends it.
std::string organiserFrame(int number, const std::string& text, std::uint8_t status);

} // namespace vok::test
