// DOS paths on a host file system: a drive table maps letters to host
// directories, components are matched case-insensitively, directory searches
// report only names that are valid 8.3 names, upper-cased. Both the Linux
// platform and the test platform keep their files through this one body.
#pragma once

#include "platform/dos_names.h"
#include "platform/file_faults.h"
#include "platform/platform.h"

#include <map>
#include <string>

namespace vok {

class HostFiles {
  public:
    // Drive table: letter -> host root. Defaults to C: = "/".
    HostFiles();
    void mapDrive(char drive, const std::string& hostRoot);
    void unmapDrive(char drive);
    // Applies "D=/mnt/usb;E=/srv/x" (VOKPC_DRIVES).
    void mapDrives(const std::string& table);
    bool driveExists(char drive) const;

    // Current drive and per-drive current directory ("\" or "\A\B").
    char currentDrive() const { return current_; }
    std::string currentDirectory(char drive) const;
    // Makes an existing directory current on its drive and that drive the
    // current drive; false (path not found) otherwise.
    bool setCurrentDirectory(const std::string& dosPath);
    // Takes the host's working directory as the current drive and directory.
    void adoptHostWorkingDirectory(const std::string& hostCwd);

    // Completes a DOS path: drive, then absolute directory; "." and ".."
    // resolved; upper-cased.
    std::string absolute(const std::string& dosPath) const;
    // The host path for a DOS path; empty when its drive is not mapped.
    std::string hostPath(const std::string& dosPath) const;
    // The DOS path for a host path (longest mapped root); empty when none.
    std::string dosPath(const std::string& hostPath) const;

    std::vector<DirEntry> find(const std::string& pattern, bool directories) const;
    bool exists(const std::string& dosPath) const;
    long length(const std::string& dosPath) const;
    // Modification time in nanoseconds; -1 when there is no such file.
    std::int64_t timeNs(const std::string& dosPath) const;
    std::unique_ptr<DosFile> open(const std::string& dosPath, OpenMode mode);
    bool remove(const std::string& dosPath);
    // Moves a file to a name that must not exist (DOS rename).
    bool rename(const std::string& from, const std::string& to);
    // Moves a file onto a name, replacing the file there in one step.
    bool replace(const std::string& from, const std::string& to);
    // A second name for an existing file (a hard link); false also where
    // the file system has none.
    bool link(const std::string& existing, const std::string& newPath);
    // Makes the names in a directory durable (fsync of the directory).
    bool syncDirectory(const std::string& dosPath);
    bool makeDirectory(const std::string& dosPath);
    int lastError() const { return lastError_; }

    void setCriticalErrorHook(CriticalErrorHook hook) { hook_ = hook; }
    // Counts every file call against a fault plan (tests only); null: none.
    void setFaults(FileFaults* faults) { faults_ = faults; }
    CriticalErrorHook criticalErrorHook() const { return hook_; }

  private:
    bool move(const std::string& from, const std::string& to, bool replacing);

    std::map<char, std::string> drives_;
    std::map<char, std::string> currentDirs_;
    char current_ = 'C';
    mutable int lastError_ = 0;
    CriticalErrorHook hook_ = nullptr;
    FileFaults* faults_ = nullptr;
};

// DOS wildcard match of an 8.3 name ("*.VOK", "VK$FILE?.TXT"), case-blind.
bool matchesDosPattern(const std::string& pattern, const std::string& name);

} // namespace vok
