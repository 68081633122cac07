// Faults injected into file calls, for tests of what a failure or a kill in
// the middle of a file operation leaves on the disk. Every call that opens,
// reads, writes, syncs, closes, deletes, renames or links a file is counted;
// the chosen call fails as the host's I/O error would, or the process stops
// there. The Linux platform and the converter take a plan from the
// environment (VOKPC_TEST_FILE_FAULT "fail:N", "fail:N:KIND" or "kill:N",
// KIND one of eio, enospc, eacces; and
// VOKPC_TEST_FILE_TRACE, a file that receives one line per call), so that a
// test can stop the real binary at each call in turn. Standard library only:
// the converter compiles it from source.
#pragma once

#include <cerrno>
#include <functional>
#include <string>

namespace vok {

enum class FileCall {
    Open,
    Read,
    Write,
    Sync,
    Close,
    Delete,
    Rename,
    Link,
    SyncDirectory,
    MakeDirectory,
};

const char* fileCallName(FileCall call);

enum class FaultAction { None, Fail, Kill };

class FileFaults {
  public:
    // The n-th call from now (1-based) fails with the host error given (an
    // I/O error, a full disk, a refused access) or stops the process; 0
    // clears.
    void failAt(long n, int error = EIO) {
        plan(FaultAction::Fail, n);
        error_ = error;
    }
    void killAt(long n) { plan(FaultAction::Kill, n); }
    // Reads "fail:N", "fail:N:KIND" or "kill:N"; false (nothing planned) for
    // anything else.
    bool planFromText(const char* text);
    // Appends "N CALL PATH" for every call to a host file.
    void traceTo(const std::string& hostPath) { tracePath_ = hostPath; }

    // Counts one call. True when it must fail: the caller then reports
    // failError() as the host's error. At the kill point onKill runs (by default the
    // process is killed); when onKill returns, that call and every later one
    // fail, as nothing more reaches the disk after a kill.
    bool strike(FileCall call, const std::string& path);

    long calls() const { return calls_; }
    int failError() const { return error_; }
    // The call a planned failure struck, once it has.
    bool failedOn(FileCall call) const { return failed_ && failedCall_ == call; }
    bool killed() const { return killed_; }
    std::function<void()> onKill;

  private:
    void plan(FaultAction action, long n);

    FaultAction action_ = FaultAction::None;
    long at_ = 0;
    int error_ = EIO;
    bool failed_ = false;
    FileCall failedCall_ = FileCall::Open;
    long calls_ = 0;
    bool killed_ = false;
    std::string tracePath_;
};

// Configures a plan from VOKPC_TEST_FILE_FAULT and VOKPC_TEST_FILE_TRACE;
// false when neither is set.
bool planFileFaultsFromEnvironment(FileFaults& faults);

} // namespace vok
