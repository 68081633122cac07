// vokorg: the organiser emulator, a test peer for the PC program's link.
#include "core/standard_options.h"
#include "tools/vokorg/line.h"
#include "tools/vokorg/options.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Starts the emulator: it reads the options, loads the saved state, opens the line, announces its
// path and hands over to serve until that returns. Signals reach the loop only through this flag,
// which the handler sets and serve tests on each pass, so a stop still goes through serve's last
// save.
std::atomic<bool> stopRequested{false};

extern "C" void onStopSignal(int) {
    stopRequested.store(true);
}

// Writes under a temporary name and renames it into place, so a reader polling for the file finds
// a whole path and never a half-written one.
bool writePathFile(const std::string& file, const std::string& path, std::string& error) {
    std::string temporary = file + ".tmp";
    std::FILE* out = std::fopen(temporary.c_str(), "w");
    if (!out) {
        error = temporary + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fprintf(out, "%s\n", path.c_str()) > 0;
    // fclose comes first in the condition so that it runs even after a failed write; it also
    // reports errors from flushing the buffer.
    ok = std::fclose(out) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), file.c_str()) != 0) {
        error = file + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

// Returns 2 when the options, the state directory or the stored state cannot be used, and 1 when
// the line, the path file or serve fails.
int main(int argc, char** argv) {
    using namespace vok::org;
    if (auto option = vok::standardOption(argc, argv))
        return vok::answerStandardOption(*option, "vokorg", helpText());
    Options options;
    std::string error;
    if (!parseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "vokorg: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(helpText(), stdout);
        return 0;
    }

    std::error_code fileError;
    std::filesystem::create_directories(options.stateDir, fileError);
    if (fileError) {
        std::fprintf(stderr, "vokorg: %s: %s\n", options.stateDir.c_str(),
                     fileError.message().c_str());
        return 2;
    }
    Organiser organiser;
    if (!loadState(options.stateDir, organiser.state, error)) {
        std::fprintf(stderr, "vokorg: %s: %s\n", options.stateDir.c_str(), error.c_str());
        return 2;
    }
    if (!loadRemotes(options.remotes, error)) {
        std::fprintf(stderr, "vokorg: %s\n", error.c_str());
        return 2;
    }
    organiser.remotes = std::move(options.remotes);
    organiser.switches = options.switches;
    // Applied after loadState so that the option overrides the stored size; a negative value
    // leaves the stored one.
    if (options.memoryBytes >= 0)
        organiser.state.memoryBytes = options.memoryBytes;
    // Both flags make serve's first pass write the state files before any input arrives.
    organiser.dirty = true;
    organiser.saveDue = true;

    Line line;
    if (!openLine(options.device, options.switches.ownBitRate, options.format, line, error)) {
        std::fprintf(stderr, "vokorg: %s\n", error.c_str());
        return 1;
    }
    // The path file is complete before the first line appears, so a peer may
    // wait for either.
    if (!options.pathFile.empty() && !writePathFile(options.pathFile, line.path, error)) {
        std::fprintf(stderr, "vokorg: %s\n", error.c_str());
        closeLine(line);
        return 1;
    }
    std::printf("%s %s\n", line.isPty ? "PTY" : "DEVICE", line.path.c_str());
    // Output to a pipe is buffered, so without the flush a waiting peer would not see the line.
    std::fflush(stdout);

    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    // A write to a closed pipe then fails with an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    // Only queued here; serve writes it to the log with its first save.
    organiser.log.push_back("START " + std::string(line.isPty ? "pty " : "device ") + line.path +
                            " own=" + std::to_string(options.switches.ownBitRate) +
                            " free=" + std::to_string(freeMemoryBytes(organiser.state)));
    ServeOptions serveOptions;
    serveOptions.stateDir = options.stateDir;
    serveOptions.throttle = options.throttle;
    serveOptions.exitAfterEot = options.exitAfterEot;
    serveOptions.syncState = options.syncState;
    int result = serve(line, organiser, serveOptions, stopRequested);
    // serve may already have closed the line; closeLine sets both descriptors to -1, so a second
    // call does nothing.
    closeLine(line);
    return result;
}
