// The file-call counter behind the fault tests.
#include "platform/file_faults.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vok {

namespace {

// Counts file calls and makes a chosen one fail or stop the process. A plan, set in code or read
// from text, is stored as an absolute call number; strike, asked before a host call is made,
// advances the counter, writes the trace line and compares. A planned failure strikes once, while
// a kill stays in force for later calls.
constexpr const char* FaultVariable = "VOKPC_TEST_FILE_FAULT";
constexpr const char* TraceVariable = "VOKPC_TEST_FILE_TRACE";

// clang-format off
constexpr const char* CallNames[] = {
    "open", "read", "write", "sync", "close", "delete", "rename", "link", "syncdir", "mkdir",
};
// clang-format on
static_assert(sizeof(CallNames) / sizeof(CallNames[0]) ==
              static_cast<std::size_t>(FileCall::MakeDirectory) + 1);

struct FaultKindRow {
    const char* name;
    int error;
};
// clang-format off
constexpr FaultKindRow FaultKinds[] = {
    {"eio",    EIO},    // the disk failed
    {"enospc", ENOSPC}, // the disk is full
    {"eacces", EACCES}, // access refused
};
// clang-format on

// The error a "fail:N:KIND" plan names; 0 for an unknown kind.
int faultKindError(const char* kind) {
    for (const FaultKindRow& row : FaultKinds)
        if (std::strcmp(kind, row.name) == 0)
            return row.error;
    return 0;
}

} // namespace

const char* fileCallName(FileCall call) {
    // The names must stand in the order of FileCall; the static_assert compares only their number.
    return CallNames[static_cast<std::size_t>(call)];
}

void FileFaults::plan(FaultAction action, long n) {
    // With 5 calls counted and n = 2, call 7 is struck.
    action_ = n > 0 ? action : FaultAction::None;
    at_ = calls_ + n;
}

bool FileFaults::planFromText(const char* text) {
    if (text == nullptr)
        return false;
    FaultAction action = std::strncmp(text, "fail:", 5) == 0   ? FaultAction::Fail
                         : std::strncmp(text, "kill:", 5) == 0 ? FaultAction::Kill
                                                               : FaultAction::None;
    char* end = nullptr;
    // "fail:3:enospc" gives 3 and leaves end at the second colon; text without digits gives 0 and
    // is refused.
    long n = action == FaultAction::None ? 0 : std::strtol(text + 5, &end, 10);
    if (n <= 0 || end == nullptr)
        return false;
    int error = EIO;
    if (*end == ':' && action == FaultAction::Fail)
        error = faultKindError(end + 1);
    else if (*end != '\0')
        return false;
    if (error == 0)
        return false;
    // Reached only when the whole text was accepted, so a refused text leaves an earlier plan as
    // it was.
    plan(action, n);
    error_ = error;
    return true;
}

bool FileFaults::strike(FileCall call, const std::string& path) {
    // Calls after the kill are not counted, so calls() stays at the kill point.
    if (killed_)
        return true;
    ++calls_;
    // Written and closed before the fault acts, so the struck call is in the trace even when the
    // process dies.
    if (!tracePath_.empty()) {
        if (std::FILE* trace = std::fopen(tracePath_.c_str(), "a")) {
            std::fprintf(trace, "%ld %s %s\n", calls_, fileCallName(call), path.c_str());
            std::fclose(trace);
        }
    }
    if (action_ == FaultAction::None || calls_ != at_)
        return false;
    if (action_ == FaultAction::Fail) {
        failed_ = true;
        failedCall_ = call;
        return true;
    }
    // Set before onKill, which may throw and not come back here.
    killed_ = true;
    if (onKill)
        onKill();
    else
        std::raise(SIGKILL);
    return true;
}

bool planFileFaultsFromEnvironment(FileFaults& faults) {
    const char* trace = std::getenv(TraceVariable);
    if (trace != nullptr && trace[0] != '\0')
        faults.traceTo(trace);
    bool planned = faults.planFromText(std::getenv(FaultVariable));
    return planned || (trace != nullptr && trace[0] != '\0');
}

} // namespace vok
