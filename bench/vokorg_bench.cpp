// The organiser emulator's own cost per frame on a pty, without the line
// throttle: a full send of 2000 cards (each frame written, its ACK awaited)
// and a backup of 2000 cards (each frame read, then ACKed). The send runs
// with the state saved before every answer (--sync-state) and with the
// default, which saves a card batch at its end. The counters give the
// emulator's time per frame beside the line time of the same frame at
// 115200 bit/s and the one-tick pause the PC waits before each frame.
#include "tools/vokorg/line.h"
#include "tools/vokorg/protocol.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace vok::org;

constexpr int Cards = 2000;
constexpr double LineBitRate = 115200;
constexpr double TickUs = 1e6 / 18.2;

std::string card(int n) {
    return "MUELLER HANS " + std::to_string(n) +
           "\nHAUPTSTRASSE 12\n10115 BERLIN\n\n\n030 1234567\nOFFICE\n0171 2345678\nMOBILE\n\n";
}

// The emulator's I/O loop in a thread on its own pty and state directory.
class Emulator {
  public:
    Emulator(bool syncState, const CardMap& backup) {
        char pattern[] = "/tmp/vokorg-bench-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        std::string error;
        if (!openLine("", 115200, LineFormat::SevenEven, line_, error))
            return;
        organiser_.state.memoryBytes = MaxMemoryBytes;
        organiser_.state.backup = backup;
        ServeOptions options;
        options.stateDir = dir_;
        options.syncState = syncState;
        thread_ = std::thread([this, options] { serve(line_, organiser_, options, stop_); });
        fd_ = ::open(line_.path.c_str(), O_RDWR | O_NOCTTY);
        termios settings{};
        ::tcgetattr(fd_, &settings);
        ::cfmakeraw(&settings);
        ::cfsetispeed(&settings, B115200);
        ::cfsetospeed(&settings, B115200);
        ::tcsetattr(fd_, TCSANOW, &settings);
    }
    ~Emulator() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
        closeLine(line_);
        std::filesystem::remove_all(dir_);
    }
    bool ready() const { return fd_ >= 0; }
    void write(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0)
                done += static_cast<std::size_t>(n);
        }
    }
    // Reads until `count` bytes or a CR came; empty after 2 s of nothing.
    std::string read(std::size_t count, bool untilCr = false) {
        for (;;) {
            std::size_t end = untilCr ? unread_.find('\r') : std::string::npos;
            if (end != std::string::npos || unread_.size() >= count) {
                std::size_t take = end != std::string::npos ? end + 1 : count;
                std::string got = unread_.substr(0, take);
                unread_.erase(0, take);
                return got;
            }
            pollfd watch{fd_, POLLIN, 0};
            if (::poll(&watch, 1, 2000) <= 0)
                return {};
            char buffer[512];
            ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0)
                unread_.append(buffer, static_cast<std::size_t>(n));
        }
    }
    bool command(const std::string& text) {
        write(text + "\r");
        return read(1) == "\x06";
    }

  private:
    std::string dir_;
    Line line_;
    Organiser organiser_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    int fd_ = -1;
    std::string unread_;
};

void setCounters(benchmark::State& state, double seconds, double frameBytes) {
    double usPerFrame = seconds * 1e6 / Cards;
    double lineUs = (frameBytes + 1) * 10 / LineBitRate * 1e6; // the frame and its answer
    state.counters["emulator_us_per_frame"] = usPerFrame;
    state.counters["line_us_per_frame"] = lineUs;
    state.counters["emulator_share_pct"] = 100 * usPerFrame / (lineUs + TickUs);
}

// Arg: 1 = state saved before every answer.
void BM_FullSendOf2000Cards(benchmark::State& state) {
    for (auto _ : state) {
        Emulator emulator(state.range(0) != 0, {});
        if (!emulator.ready() || !emulator.command("RUD") || !emulator.command("V0000") ||
            !emulator.command("PMOSSTREE")) {
            state.SkipWithError("the emulator did not open the batch");
            return;
        }
        double frameBytes = 0;
        auto start = std::chrono::steady_clock::now();
        for (int n = 1; n <= Cards; ++n) {
            std::string frame = buildFrame(n, card(n), n == Cards ? StatusLast : StatusMore);
            frameBytes += static_cast<double>(frame.size());
            emulator.write(frame);
            if (emulator.read(1) != "\x06") {
                state.SkipWithError("a frame was not acknowledged");
                return;
            }
        }
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        setCounters(state, took.count(), frameBytes / Cards);
    }
}
BENCHMARK(BM_FullSendOf2000Cards)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_BackupOf2000Cards(benchmark::State& state) {
    CardMap backup;
    for (int n = 1; n <= Cards; ++n)
        backup[n] = card(n);
    for (auto _ : state) {
        Emulator emulator(false, backup);
        if (!emulator.ready() || !emulator.command("SED")) {
            state.SkipWithError("the emulator refused the backup");
            return;
        }
        double frameBytes = 0;
        auto start = std::chrono::steady_clock::now();
        emulator.write("PKNOT\r");
        if (emulator.read(1) != "\x06") {
            state.SkipWithError("the backup log-in was refused");
            return;
        }
        for (int n = 1; n <= Cards; ++n) {
            std::string frame = emulator.read(400, true);
            if (frame.empty()) {
                state.SkipWithError("a backup frame did not come");
                return;
            }
            frameBytes += static_cast<double>(frame.size());
            emulator.write("\x06");
        }
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        setCounters(state, took.count(), frameBytes / Cards);
    }
}
BENCHMARK(BM_BackupOf2000Cards)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
