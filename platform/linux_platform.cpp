// The Linux machine: environment, clock, signals, input pump, outside
// programs, printer and serial ports.
#include "platform/linux_platform.h"

#include "platform/linux_codepage.h"
#include "platform/linux_serial.h"
#include "platform/program_home.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vok {

namespace {

constexpr std::uint64_t TimerHz = 1193182;
constexpr std::uint64_t TimerDivisor = 65536;
constexpr std::int64_t NsPerSecond = 1000000000;
constexpr std::uint32_t FreeMemoryBytes = 16u << 20;
constexpr std::uint16_t BlankCell = makeCell(' ', 0x07);
constexpr int MaxEscapeDelayMs = 2000;
constexpr char ProgramFileName[] = "VOKPC.EXE";
constexpr char DefaultPrinterCommand[] = "|lp";
constexpr int SerialPorts = 4;

volatile std::sig_atomic_t breakSignalled = 0;
volatile std::sig_atomic_t hangUpSignalled = 0;
volatile std::sig_atomic_t resizeSignalled = 0;
volatile std::sig_atomic_t stopSignalled = 0;

extern "C" void onCrashSignal(int signal);

extern "C" void onBreakSignal(int) {
    breakSignalled = 1;
}
extern "C" void onHangUpSignal(int) {
    hangUpSignalled = 1;
}
extern "C" void onResizeSignal(int) {
    resizeSignalled = 1;
}
// The stop waits for the next poll point, which hands the terminal back
// first; a stop that could not be caught leaves a screen to redraw.
extern "C" void onStopSignal(int) {
    stopSignalled = 1;
}
extern "C" void onContinueSignal(int) {
    resizeSignalled = 1;
}

struct SignalRow {
    int signal;
    void (*handler)(int);
};
// clang-format off
constexpr SignalRow kSignals[] = {
    {SIGINT,   onBreakSignal},
    {SIGHUP,   onHangUpSignal},
    {SIGTERM,  onHangUpSignal},
    {SIGWINCH, onResizeSignal},
    {SIGTSTP,  onStopSignal},
    {SIGCONT,  onContinueSignal},
    {SIGPIPE,  nullptr},          // a printer command that died: the write fails
    // A crash gives the terminal back before the process ends as it would.
    {SIGSEGV,  onCrashSignal},
    {SIGBUS,   onCrashSignal},
    {SIGFPE,   onCrashSignal},
    {SIGILL,   onCrashSignal},
    {SIGABRT,  onCrashSignal},
    {SIGQUIT,  onCrashSignal},
};

// Country codes by locale language (any territory), or language and
// territory where the territory decides. en_US is the US code, which still
// chooses the UK messages: the US ones only come by option or file.
struct CountryRow { const char* prefix; int code; };
constexpr CountryRow kCountries[] = {
    {"en_AU", 61}, {"en_US", 1}, {"de", 49}, {"fr", 33}, {"es", 34}, {"it", 39},
    {"nl", 31},
};
// clang-format on
constexpr int DefaultCountry = 44;

struct sigaction previousActions[std::size(kSignals)];
int platformsAlive = 0;

extern "C" void onCrashSignal(int signal) {
    LinuxTerminal::restoreFromSignal();
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (kSignals[i].signal == signal)
            ::sigaction(signal, &previousActions[i], nullptr);
    }
    // Blocked until the handler returns; then the old disposition acts.
    ::raise(signal);
}

std::int64_t monotonicNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * NsPerSecond + ts.tv_nsec;
}

std::int64_t monotonicMs() {
    return monotonicNs() / 1000000;
}

std::uint64_t ticksAt(std::int64_t elapsedNs) {
    return static_cast<std::uint64_t>(static_cast<unsigned __int128>(elapsedNs) * TimerHz /
                                      (TimerDivisor * static_cast<std::uint64_t>(NsPerSecond)));
}

// Nanoseconds from the start to the moment tick number `tick` is due.
std::int64_t tickDueNs(std::uint64_t tick) {
    unsigned __int128 scaled = static_cast<unsigned __int128>(tick) * TimerDivisor * NsPerSecond;
    return static_cast<std::int64_t>((scaled + TimerHz - 1) / TimerHz);
}

int escapeDelayMs() {
    const char* text = std::getenv("ESCDELAY");
    if (text == nullptr || *text == '\0')
        return KeyboardBuffer::DefaultEscapeDelayMs;
    char* end = nullptr;
    long ms = std::strtol(text, &end, 10);
    if (*end != '\0' || ms < 0 || ms > MaxEscapeDelayMs)
        return KeyboardBuffer::DefaultEscapeDelayMs;
    return static_cast<int>(ms);
}

bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return false;
    std::string dirs = path;
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string file = (dir.empty() ? "." : dir) + "/" + program;
        if (::access(file.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Writes everything or stops at the first failure; data and length then
// describe what is left.
bool writeAll(int fd, const char*& data, std::size_t& length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n > 0) {
            data += n;
            length -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
    return true;
}

} // namespace

int countryCodeFromEnvironment(const char* country, const char* lcAll, const char* lcMessages,
                               const char* lang) {
    if (country != nullptr && *country != '\0') {
        char* end = nullptr;
        long code = std::strtol(country, &end, 10);
        if (*end == '\0' && code > 0 && code < 1000)
            return static_cast<int>(code);
    }
    // The first one set wins, as for any program's messages.
    const char* locale = nullptr;
    for (const char* candidate : {lcAll, lcMessages, lang}) {
        if (candidate != nullptr && *candidate != '\0') {
            locale = candidate;
            break;
        }
    }
    if (locale == nullptr)
        return DefaultCountry;
    std::string name = locale;
    for (const CountryRow& row : kCountries) {
        std::size_t n = std::strlen(row.prefix);
        if (name.compare(0, n, row.prefix) != 0)
            continue;
        if (name.size() == n || name[n] == '_' || name[n] == '.' || name[n] == '@')
            return row.code;
    }
    return DefaultCountry;
}

std::string consoleText(const std::string& cp437) {
    std::string out;
    out.reserve(cp437.size());
    for (char c : cp437) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out += c;
        else
            appendUtf8(out, cp437ToUnicode(b));
    }
    return out;
}

LinuxPlatform::LinuxPlatform() : keyboard_(escapeDelayMs()) {
    screen_.fill(BlankCell);
    clockStartNs_ = monotonicNs();
    if (const char* drives = std::getenv("VOKPC_DRIVES"))
        files_.mapDrives(drives);
    if (planFileFaultsFromEnvironment(faults_))
        files_.setFaults(&faults_);
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) != nullptr)
        files_.adoptHostWorkingDirectory(cwd);
    country_ = countryCodeFromEnvironment(std::getenv("VOKPC_COUNTRY"), std::getenv("LC_ALL"),
                                          std::getenv("LC_MESSAGES"), std::getenv("LANG"));
    stdinTerminal_ = ::isatty(STDIN_FILENO) != 0;
    const char* term = std::getenv("TERM");
    std::string termName = term != nullptr ? term : "";
    mousePresent_ = stdinTerminal_ && ::isatty(STDOUT_FILENO) && !termName.empty() &&
                    termName != "dumb" && termName != "linux";
    terminal_.setMouseReporting(mousePresent_);
    if (platformsAlive++ == 0) {
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            struct sigaction action {};
            action.sa_handler = kSignals[i].handler != nullptr ? kSignals[i].handler : SIG_IGN;
            sigemptyset(&action.sa_mask);
            ::sigaction(kSignals[i].signal, &action, &previousActions[i]);
        }
    }
    breakSignalled = 0;
    hangUpSignalled = 0;
}

LinuxPlatform::~LinuxPlatform() {
    printerClose();
    terminal_.shutdown();
    if (--platformsAlive == 0) {
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i].signal, &previousActions[i], nullptr);
    }
}

std::string LinuxPlatform::programPath() {
    ProgramHome home = findProgramHome(programHomeInputsFromHost(VOKPC_SHARE_FROM_PROGRAM));
    if (!home.error.empty())
        std::fprintf(stderr, "vokpc: the program directory: %s\n", home.error.c_str());
    const std::string& dir = home.dir;
    std::string dos = files_.dosPath(dir);
    if (dos.empty())
        dos = "C:\\";
    if (dos.back() != '\\')
        dos += '\\';
    return dos + ProgramFileName;
}

std::uint8_t LinuxPlatform::upcaseHigh(std::uint8_t ch) {
    return cp437UpcaseHigh(ch);
}

DosDateTime LinuxPlatform::localDateTime() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    ::localtime_r(&ts.tv_sec, &local);
    DosDateTime out;
    out.year = local.tm_year + 1900;
    out.month = local.tm_mon + 1;
    out.day = local.tm_mday;
    out.hour = local.tm_hour;
    out.minute = local.tm_min;
    out.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    out.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
    out.weekday = local.tm_wday;
    return out;
}

std::uint32_t LinuxPlatform::freeMemoryBytes() {
    return FreeMemoryBytes;
}

void LinuxPlatform::setVideoMode(int mode) {
    videoMode_ = mode;
    screen_.fill(BlankCell);
    cursorColumn_ = 0;
    cursorRow_ = 0;
}

void LinuxPlatform::setCursorPosition(int column, int row) {
    cursorColumn_ = column;
    cursorRow_ = row;
}

void LinuxPlatform::cursorPosition(int& column, int& row) {
    column = cursorColumn_;
    row = cursorRow_;
}

void LinuxPlatform::render() {
    if (resizeSignalled) {
        resizeSignalled = 0;
        terminal_.noteResize();
    }
    terminal_.render(screen_, cursorColumn_, cursorRow_, cursorShape_, videoMode_ == 7);
}

void LinuxPlatform::consoleWrite(const std::string& text) {
    terminal_.suspend();
    std::string out = consoleText(text);
    const char* data = out.data();
    std::size_t length = out.size();
    writeAll(STDOUT_FILENO, data, length);
}

bool LinuxPlatform::readsTerminal() const {
    return !lost_ && !stdinClosed_;
}

void LinuxPlatform::loseTerminal() {
    if (!stdinTerminal_) {
        stdinClosed_ = true;
        return;
    }
    lost_ = true;
    terminal_.markLost();
}

void LinuxPlatform::pumpInput(bool mayStartTerminal) {
    if (hangUpSignalled) {
        hangUpSignalled = 0;
        lost_ = true;
        terminal_.markLost();
    }
    if (stopSignalled)
        stopHere();
    if (!readsTerminal())
        return;
    // Keys need the terminal in raw mode, which comes with the screen; while
    // it is handed over (or not yet used) its input is left alone.
    if (stdinTerminal_ && !terminal_.drawing()) {
        if (!mayStartTerminal || terminal_.started() || !terminal_.start()) {
            keyboard_.settle(monotonicMs());
            return;
        }
    }
    keyboard_.setScreenOrigin(terminal_.originColumn(), terminal_.originRow());
    std::string early = terminal_.takeEarlyInput();
    if (!early.empty())
        keyboard_.feed(early, monotonicMs());
    char buffer[4096];
    for (;;) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            break;
        if (p.revents & POLLNVAL) {
            loseTerminal();
            break;
        }
        ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0) {
            keyboard_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), monotonicMs());
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            break;
        loseTerminal();
        break;
    }
    keyboard_.settle(monotonicMs());
}

bool LinuxPlatform::keyWaiting() {
    pumpInput(true);
    // Keys typed at the too-small notice wait until the screen shows again:
    // on a screen nobody sees they would act blind.
    if (resizeSignalled) {
        resizeSignalled = 0;
        terminal_.noteResize();
    }
    return terminal_.fits() && keyboard_.keyWaiting();
}

void LinuxPlatform::stopHere() {
    stopSignalled = 0;
    bool wasDrawing = terminal_.drawing();
    terminal_.suspend();
    struct sigaction ours {};
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    ::sigaction(SIGTSTP, &stop, &ours);
    ::raise(SIGTSTP);
    ::sigaction(SIGTSTP, &ours, nullptr);
    if (wasDrawing)
        terminal_.resume();
}

std::uint16_t LinuxPlatform::takeKey() {
    pumpInput(true);
    return keyboard_.takeKey();
}

MouseReport LinuxPlatform::mouse() {
    pumpInput();
    return keyboard_.mouse();
}

bool LinuxPlatform::terminalLost() {
    pumpInput();
    if (!lost_ || lostReported_)
        return false;
    lostReported_ = true;
    return true;
}

unsigned LinuxPlatform::ticksElapsed() {
    std::uint64_t now = ticksAt(monotonicNs() - clockStartNs_);
    std::uint64_t passed = now - ticksReported_;
    ticksReported_ = now;
    return passed > UINT_MAX ? UINT_MAX : static_cast<unsigned>(passed);
}

void LinuxPlatform::idle() {
    pumpInput();
    SerialWaitSet serial = serialWaitSet();
    if (keyboard_.keyWaiting() || breakSignalled || serial.dataBuffered)
        return;
    // Sleep until the next tick, a byte from the terminal or a port, room
    // to write, a pending key sequence's time-out or the transmitter's
    // expected end, whichever comes first.
    std::int64_t elapsed = monotonicNs() - clockStartNs_;
    std::int64_t timeoutNs = tickDueNs(ticksAt(elapsed) + 1) - elapsed;
    int settleMs = keyboard_.msUntilSettle(monotonicMs());
    if (settleMs >= 0)
        timeoutNs = std::min<std::int64_t>(timeoutNs, std::int64_t{settleMs} * 1000000);
    if (serial.drainNs >= 0)
        timeoutNs = std::min(timeoutNs, serial.drainNs);
    timeoutNs = std::max<std::int64_t>(timeoutNs, 0);
    std::vector<pollfd> fds;
    if (readsTerminal() && (!stdinTerminal_ || terminal_.drawing()))
        fds.push_back({STDIN_FILENO, POLLIN, 0});
    for (int fd : serial.readFds)
        fds.push_back({fd, POLLIN, 0});
    for (int fd : serial.writeFds)
        fds.push_back({fd, POLLOUT, 0});
    timespec timeout{static_cast<time_t>(timeoutNs / NsPerSecond),
                     static_cast<long>(timeoutNs % NsPerSecond)};
    if (::ppoll(fds.data(), fds.size(), &timeout, nullptr) > 0)
        noteSerialEvents(fds);
    pumpInput();
}

bool LinuxPlatform::takeBreak() {
    // Before the screen is up the terminal is in its shell mode and Ctrl+C
    // comes as SIGINT; afterwards it comes as a byte.
    pumpInput();
    if (breakSignalled) {
        breakSignalled = 0;
        keyboard_.feed(std::string_view("\x03", 1), monotonicMs());
    }
    return keyboard_.takeBreak();
}

int LinuxPlatform::runProgram(const std::string& dosPath, const std::vector<std::string>& args) {
    std::string host = files_.hostPath(dosPath);
    struct stat st {};
    if (host.empty() || ::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        ::access(host.c_str(), X_OK) != 0)
        return -1;
    std::vector<char*> argv;
    argv.push_back(host.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    char drive = files_.currentDrive();
    std::string cwd = files_.hostPath(std::string{drive, ':'} + files_.currentDirectory(drive));
    if (!cwd.empty() && ::stat(cwd.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    // The child gets the signal dispositions of a fresh process.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    bool wasDrawing = terminal_.drawing();
    terminal_.suspend();
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, host.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    int status = -1;
    if (rc == 0) {
        int wstatus = 0;
        while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
        }
        status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }
    // Ctrl+C typed while the program ran was meant for it.
    breakSignalled = 0;
    if (wasDrawing)
        terminal_.resume();
    return status;
}

// VOKPC_PRINTER set, even to nothing, is the user's choice; unset falls back
// to lp when it is installed.
static std::string printerTarget() {
    if (const char* configured = std::getenv("VOKPC_PRINTER"))
        return configured;
    return onPath("lp") ? DefaultPrinterCommand : "";
}

bool LinuxPlatform::printerConfigured() {
    return !printerTarget().empty();
}

bool LinuxPlatform::openPrinter() {
    if (printerFd_ >= 0)
        return true;
    std::string target = printerTarget();
    if (target.empty())
        return false;
    if (target[0] == '|') {
        // The command is the user's own setting, run as a shell would.
        printerPipe_ = ::popen(target.c_str() + 1, "we");
        if (printerPipe_ == nullptr)
            return false;
        printerFd_ = ::fileno(printerPipe_);
        return true;
    }
    printerFd_ = ::open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC, 0666);
    return printerFd_ >= 0;
}

bool LinuxPlatform::askAboutPrinter(int errorCode) {
    CriticalErrorHook hook = files_.criticalErrorHook();
    return hook != nullptr && hook(errorCode, DevicePrinter) == CriticalAnswer::Retry;
}

bool LinuxPlatform::printerWrite(const void* data, std::size_t length) {
    const char* bytes = static_cast<const char*>(data);
    for (;;) {
        if (!openPrinter()) {
            if (askAboutPrinter(CritNotReady))
                continue;
            return false;
        }
        if (writeAll(printerFd_, bytes, length))
            return true;
        printerClose();
        if (!askAboutPrinter(CritWriteFault))
            return false;
    }
}

void LinuxPlatform::printerClose() {
    if (printerPipe_ != nullptr) {
        ::pclose(printerPipe_);
    } else if (printerFd_ >= 0) {
        ::close(printerFd_);
    }
    printerPipe_ = nullptr;
    printerFd_ = -1;
}

namespace {

std::string serialDevicePath(int portIndex) {
    std::string variable = "VOKPC_COM" + std::to_string(portIndex + 1);
    const char* configured = std::getenv(variable.c_str());
    if (configured != nullptr && *configured != '\0')
        return configured;
    return "/dev/ttyS" + std::to_string(portIndex);
}

} // namespace

std::unique_ptr<SerialDevice> LinuxPlatform::openSerial(int portIndex, SerialProblem& problem) {
    if (portIndex < 0 || portIndex >= SerialPorts) {
        problem = SerialProblem{};
        problem.fault = SerialFault::Missing;
        problem.error = ENODEV;
        return nullptr;
    }
    return LinuxSerialDevice::open(serialDevicePath(portIndex), &problem);
}

bool LinuxPlatform::serialPortExists(int portIndex) {
    return portIndex >= 0 && portIndex < SerialPorts &&
           serialDeviceOpens(serialDevicePath(portIndex));
}

} // namespace vok
