// Frames and bytes per second from the link to the organiser emulator over
// a pty, at 115200 and 9600 bit/s, with and without the emulator's line
// throttle (one byte per 10 bit times) and with the per-frame pacing of
// sendDelayTicks (0 or 1 tick). The counters show the line's limit (bit
// rate / 10 characters per second) beside what was reached.
#include "core/timer.h"
#include "link/frames.h"
#include "link/serial_port.h"
#include "platform/linux_platform.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vok {
namespace {

// A card of a usual size: five text lines and three numbers with labels.
const std::string kCard = "MUELLER HANS\nHAUPTSTRASSE 12\n10115 BERLIN\n\n\n"
                          "030 1234567\nOFFICE\n0171 2345678\nMOBILE\n\n";

std::string vokorgPath() {
    if (const char* p = std::getenv("VOKORG"))
        return p;
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "vokorg")
        .string();
}

// The emulator on its own pty for one benchmark.
class Organiser {
  public:
    Organiser(int bitRate, bool throttle) {
        char pattern[] = "/tmp/vokpc-bench-XXXXXX";
        dir_ = mkdtemp(pattern);
        std::string pathFile = dir_ + "/pty";
        std::vector<std::string> args = {vokorgPath(),           "--state", dir_ + "/state",
                                         "--path-file",          pathFile,  "--baud",
                                         std::to_string(bitRate)};
        if (throttle)
            args.push_back("--throttle");
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        for (int i = 0; i < 200 && path_.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::ifstream in(pathFile);
            std::getline(in, path_);
        }
    }
    ~Organiser() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        std::filesystem::remove_all(dir_);
    }
    const std::string& path() const { return path_; }

  private:
    std::string dir_;
    std::string path_;
    pid_t pid_ = -1;
};

LinuxPlatform& host() {
    static LinuxPlatform instance;
    return instance;
}

int speedCodeOf(int bitRate) {
    return bitRate == 9600 ? SpeedCode9600 : SpeedCode115200;
}

// Args: bit rate, throttle (0/1), sendDelayTicks.
void BM_FramesToOrganiser(benchmark::State& state) {
    int bitRate = static_cast<int>(state.range(0));
    bool throttle = state.range(1) != 0;
    setPlatform(&host());
    installTimerHandler();
    Organiser organiser(bitRate, throttle);
    if (organiser.path().empty()) {
        state.SkipWithError("vokorg did not start (set VOKORG)");
        return;
    }
    setenv("VOKPC_COM1", organiser.path().c_str(), 1);
    closePorts();
    SerialPort& sp = serialPort();
    sp = SerialPort{};
    selectPort(0);
    int code = speedCodeOf(bitRate);
    sp.linkSpeedCode = code;
    setLine(LineSevenEvenOne, code);
    sp.sendDelayTicks = 0;
    // A batch of frames is taken after an opening and the log-in with the
    // organiser's placeholder password.
    if (sendCommand("RUD", code, "", 0, 12) != 0 || sendCommand("V0000", code, "", 0, 36) != 0 ||
        sendCommand("PMOSSTREE", code, "", 0, 328) != 0) {
        state.SkipWithError("the organiser refused the opening");
        return;
    }
    sp.sendDelayTicks = static_cast<int>(state.range(2));

    std::size_t frames = 0, failed = 0;
    std::uint32_t bytesBefore = sp.bytesSent;
    for (auto _ : state) {
        int number = static_cast<int>(frames % 50) + 1;
        if (sendRecordFrame(kCard, number, StatusMoreFrames) != 0)
            ++failed;
        ++frames;
    }
    std::uint32_t bytesInLoop = sp.bytesSent - bytesBefore;
    sendRecordFrame(kCard, 51, StatusLastFrame);
    closeLink();
    closePorts();

    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["bytes_per_s"] =
        benchmark::Counter(static_cast<double>(bytesInLoop), benchmark::Counter::kIsRate);
    state.counters["line_limit_chars_per_s"] = bitRate / 10.0;
    state.counters["frame_bytes"] = static_cast<double>(frameText(kCard, 1).size() + 6);
    state.counters["not_acknowledged"] = static_cast<double>(failed);
}

BENCHMARK(BM_FramesToOrganiser)
    ->ArgNames({"bit_rate", "throttle", "delay_ticks"})
    ->ArgsProduct({{115200, 9600}, {0, 1}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

} // namespace
} // namespace vok
