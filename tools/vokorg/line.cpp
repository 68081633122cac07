// The organiser emulator's line and its I/O loop.
#include "tools/vokorg/line.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace vok::org {

namespace {

struct RateRow {
    speed_t speed;
    int bitRate;
};

// clang-format off
// termios speed   bit/s
constexpr RateRow RateTable[] = {
    {B110,         110},
    {B300,         300},
    {B600,         600},
    {B1200,       1200},
    {B2400,       2400},
    {B4800,       4800},
    {B9600,       9600},
    {B19200,     19200},
    {B38400,     38400},
    {B57600,     57600},
    {B115200,   115200},
    {B230400,   230400},
};
// clang-format on

speed_t speedOf(int bitRate) {
    for (const RateRow& row : RateTable)
        if (row.bitRate == bitRate)
            return row.speed;
    return B0;
}

int bitRateOf(speed_t speed) {
    for (const RateRow& row : RateTable)
        if (row.speed == speed)
            return row.bitRate;
    return 0;
}

std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// After an EOT has been answered the loop goes on this long before it
// returns, so the PC can still read the answer from the pty.
constexpr std::int64_t LingerAfterEotMs = 250;
constexpr int IdlePollMs = 50;

} // namespace

bool isKnownBitRate(int bitRate) {
    return speedOf(bitRate) != B0;
}

bool openLine(const std::string& device, int ownBitRate, LineFormat format, Line& line,
              std::string& error) {
    line = Line();
    line.ownBitRate = ownBitRate;
    speed_t speed = speedOf(ownBitRate);
    if (speed == B0) {
        error = "unsupported bit rate " + std::to_string(ownBitRate);
        return false;
    }
    termios settings{};
    if (device.empty()) {
        line.isPty = true;
        line.fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (line.fd < 0 || ::grantpt(line.fd) != 0 || ::unlockpt(line.fd) != 0) {
            error = systemError("posix_openpt");
            closeLine(line);
            return false;
        }
        char name[128];
        if (::ptsname_r(line.fd, name, sizeof name) != 0) {
            error = systemError("ptsname");
            closeLine(line);
            return false;
        }
        line.path = name;
        // The slave starts cooked with echo on, which would send the
        // organiser's own answers back to it before the PC sets it raw.
        line.slaveFd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (line.slaveFd < 0 || ::tcgetattr(line.slaveFd, &settings) != 0) {
            error = systemError(line.path);
            closeLine(line);
            return false;
        }
        ::cfmakeraw(&settings);
        ::cfsetispeed(&settings, speed);
        ::cfsetospeed(&settings, speed);
        if (::tcsetattr(line.slaveFd, TCSANOW, &settings) != 0) {
            error = systemError(line.path);
            closeLine(line);
            return false;
        }
    } else {
        line.path = device;
        line.fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (line.fd < 0 || ::tcgetattr(line.fd, &settings) != 0) {
            error = systemError(device);
            closeLine(line);
            return false;
        }
        ::cfmakeraw(&settings);
        settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
        settings.c_cflag |= CLOCAL | CREAD;
        settings.c_cflag |= format == LineFormat::SevenEven ? (CS7 | PARENB) : CS8;
        // A byte in the wrong format (parity or framing error) is lost, as
        // on the organiser's own UART.
        settings.c_iflag |= INPCK | IGNPAR;
        settings.c_cc[VMIN] = 0;
        settings.c_cc[VTIME] = 0;
        ::cfsetispeed(&settings, speed);
        ::cfsetospeed(&settings, speed);
        if (::tcsetattr(line.fd, TCSANOW, &settings) != 0) {
            error = systemError(device);
            closeLine(line);
            return false;
        }
        ::tcflush(line.fd, TCIOFLUSH);
    }
    int flags = ::fcntl(line.fd, F_GETFL);
    if (flags < 0 || ::fcntl(line.fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        error = systemError(line.path);
        closeLine(line);
        return false;
    }
    return true;
}

void closeLine(Line& line) {
    if (line.slaveFd >= 0)
        ::close(line.slaveFd);
    if (line.fd >= 0)
        ::close(line.fd);
    line.slaveFd = -1;
    line.fd = -1;
}

int lineBitRate(const Line& line) {
    if (!line.isPty)
        return line.ownBitRate;
    termios settings{};
    if (::tcgetattr(line.fd, &settings) != 0)
        return 0;
    return bitRateOf(::cfgetospeed(&settings));
}

int serve(Line& line, Organiser& organiser, const ServeOptions& options,
          const std::atomic<bool>& stop) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    auto nowUs = [start] {
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    };
    auto byteTimeUs = [&line] {
        int rate = lineBitRate(line);
        if (rate <= 0)
            rate = line.ownBitRate;
        return std::int64_t{10'000'000} / rate;
    };
    // With the throttle, bytes read wait in the inbox and bytes to send in
    // pending until their turn at the line rate comes; every byte whose time
    // has passed goes at once, so poll's millisecond steps do not slow the line.
    std::string inbox;
    std::string pending;
    std::int64_t nextReadUs = 0;
    std::int64_t nextWriteUs = 0;
    std::int64_t eotDoneMs = -1;
    std::int64_t lastInputUs = 0;

    StateWriter writer;
    std::vector<StateWriter> remoteWriters(organiser.remotes.size());
    auto persist = [&organiser, &options, &writer, &remoteWriters] {
        std::string error;
        bool ok = appendLog(options.stateDir, organiser.log, error);
        organiser.log.clear();
        if (ok && organiser.dirty) {
            ok = saveState(options.stateDir, organiser.state, writer, error);
            for (std::size_t i = 0; ok && i < organiser.remotes.size(); ++i) {
                const RemoteOrganiser& remote = organiser.remotes[i];
                if (!remote.dir.empty())
                    ok = saveState(remote.dir, remote.state, remoteWriters[i], error);
            }
            organiser.dirty = false;
        }
        if (!ok)
            std::fprintf(stderr, "vokorg: %s\n", error.c_str());
        return ok;
    };
    // How many queued bytes may move now, advancing their schedule.
    auto due = [&](std::size_t queued, std::int64_t& nextUs, std::int64_t now) -> std::size_t {
        if (!options.throttle)
            return queued;
        if (queued == 0 || now < nextUs)
            return 0;
        std::int64_t byteTime = byteTimeUs();
        auto count = static_cast<std::size_t>(1 + (now - nextUs) / byteTime);
        count = std::min(count, queued);
        nextUs += static_cast<std::int64_t>(count) * byteTime;
        return count;
    };

    while (!stop.load()) {
        std::int64_t now = nowUs();
        std::size_t release = due(inbox.size(), nextReadUs, now);
        if (release > 0) {
            receiveBytes(organiser, std::string_view(inbox).substr(0, release), lineBitRate(line),
                         now / 1000);
            inbox.erase(0, release);
        }
        runTimers(organiser, now / 1000);

        // What the engine produced is saved before its answer leaves, so a
        // peer that has read an answer finds the state files up to date;
        // only inside a card batch may the ACK go first, since rewriting the
        // card index for every card would cost more than the line time.
        if (organiser.saveDue || options.syncState || now - lastInputUs >= QuietSaveMs * 1000) {
            if (!persist())
                return 1;
            organiser.saveDue = false;
        }
        if (pending.empty() && !organiser.output.empty())
            nextWriteUs = std::max(nextWriteUs, now);
        pending += organiser.output;
        organiser.output.clear();

        std::size_t send = due(pending.size(), nextWriteUs, now);
        if (send > 0) {
            ssize_t written = ::write(line.fd, pending.data(), send);
            if (written > 0) {
                pending.erase(0, static_cast<std::size_t>(written));
            } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
                std::fprintf(stderr, "vokorg: %s\n", systemError(line.path).c_str());
                return 1;
            }
        }

        if (organiser.lineClosed) {
            // As a device pulled from the port: both ends of the pty go, so
            // the PC's next read or write fails.
            closeLine(line);
            return 0;
        }
        if (options.exitAfterEot && organiser.endOfTransmission && pending.empty()) {
            if (eotDoneMs < 0)
                eotDoneMs = now / 1000;
            if (now / 1000 - eotDoneMs >= LingerAfterEotMs)
                return 0;
        }

        std::int64_t timeoutUs = std::int64_t{IdlePollMs} * 1000;
        auto until = [&timeoutUs, now](std::int64_t dueUs) {
            timeoutUs = std::min(timeoutUs, std::max<std::int64_t>(0, dueUs - now));
        };
        std::int64_t timerMs = nextTimerMs(organiser);
        if (timerMs >= 0)
            until(timerMs * 1000);
        if (organiser.dirty || !organiser.log.empty())
            until(lastInputUs + QuietSaveMs * 1000);
        if (!inbox.empty())
            until(nextReadUs);
        pollfd watch{line.fd, 0, 0};
        // A full inbox stops reading, so the PC's writes block as on a slow line.
        if (inbox.size() < 4096)
            watch.events |= POLLIN;
        if (!pending.empty()) {
            if (!options.throttle || now >= nextWriteUs)
                watch.events |= POLLOUT;
            else
                until(nextWriteUs);
        }
        int timeoutMs = static_cast<int>((timeoutUs + 999) / 1000);
        int ready = ::poll(&watch, 1, timeoutMs);
        if (ready < 0 && errno != EINTR) {
            std::fprintf(stderr, "vokorg: %s\n", systemError("poll").c_str());
            return 1;
        }
        if (ready > 0 && (watch.revents & POLLIN)) {
            char buffer[4096];
            ssize_t got = ::read(line.fd, buffer, std::min(sizeof buffer, 4096 - inbox.size()));
            if (got > 0) {
                lastInputUs = nowUs();
                if (inbox.empty())
                    nextReadUs = std::max(nextReadUs, lastInputUs);
                inbox.append(buffer, static_cast<std::size_t>(got));
            } else if (got < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) {
                std::fprintf(stderr, "vokorg: %s\n", systemError(line.path).c_str());
                return 1;
            }
        }
        if (ready > 0 && (watch.revents & (POLLHUP | POLLERR)) && !line.isPty) {
            std::fprintf(stderr, "vokorg: %s: line hung up\n", line.path.c_str());
            return 1;
        }
    }
    return persist() ? 0 : 1;
}

} // namespace vok::org
