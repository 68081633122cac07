// Serial ports through termios.
#include "platform/linux_serial.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <set>

namespace vok {

namespace {

constexpr std::size_t MaxReceivedBytes = 1 << 20;
constexpr std::size_t MaxTransmitBytes = 1 << 16;
constexpr std::size_t ReadChunk = 4096;
constexpr std::uint8_t McrDtr = 0x01;
constexpr std::uint8_t McrRts = 0x02;
// Start bit, seven data bits, parity and stop bit, or eight and no parity.
constexpr std::int64_t BitsPerCharacter = 10;
constexpr std::int64_t NsPerSecond = 1000000000;
// The longest a look is skipped: a wait woken by a byte spins no longer.
constexpr std::int64_t MaxQuietLookNs = 100000;
// Device numbers of pty slaves (Unix 98 ptys).
constexpr unsigned PtySlaveFirstMajor = 136;
constexpr unsigned PtySlaveLastMajor = 143;

// With PARMRK a byte that arrived with a parity or framing error comes as
// FFh 00h byte, a break as FFh 00h 00h, and a real FFh doubled.
constexpr unsigned char MarkByte = 0xFF;

// clang-format off
struct SpeedRow { int bitRate; speed_t speed; };
constexpr SpeedRow kSpeeds[] = {
    {110, B110},     {150, B150},     {300, B300},     {600, B600},
    {1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
    {230400, B230400},
};
// clang-format on

// The devices open now, so that a wait for input can include them. Never
// destroyed: a port closed by a static destructor still finds it.
std::set<LinuxSerialDevice*>& openDevices() {
    static auto* devices = new std::set<LinuxSerialDevice*>;
    return *devices;
}

// The group whose members may open the device: its own group where that
// grants reading and writing, else the one Debian gives serial ports.
std::string accessGroupOf(const std::string& path) {
    constexpr mode_t GroupReadWrite = S_IRGRP | S_IWGRP;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & GroupReadWrite) == GroupReadWrite &&
        st.st_gid != 0) {
        if (const group* g = ::getgrgid(st.st_gid))
            return g->gr_name;
    }
    return "dialout";
}

void setBusy(SerialProblem& problem, pid_t holder) {
    problem.fault = SerialFault::Busy;
    problem.error = EBUSY;
    problem.holderPid = holder;
    problem.holderName = holder > 0 ? processName(holder) : std::string();
}

void describeOpenFailure(const std::string& path, int error, SerialProblem& problem) {
    problem.error = error;
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        problem.fault = SerialFault::Missing;
        return;
    case EACCES:
    case EPERM:
        problem.fault = SerialFault::NoPermission;
        problem.accessGroup = accessGroupOf(path);
        return;
    case EBUSY: { // held in exclusive mode (TIOCEXCL)
        struct stat st {};
        bool known = ::stat(path.c_str(), &st) == 0;
        setBusy(problem, known ? deviceHolder(st.st_dev, st.st_ino, st.st_rdev) : 0);
        return;
    }
    default:
        problem.fault = SerialFault::Failed;
    }
}

std::int64_t monotonicNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * NsPerSecond + ts.tv_nsec;
}

bool isPtySlave(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    unsigned major = ::major(st.st_rdev);
    return major >= PtySlaveFirstMajor && major <= PtySlaveLastMajor;
}

int openDevice(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

// Raw bytes, no flow control, errors marked; a read with nothing waiting
// fails with EAGAIN and a read of 0 means the line has hung up.
void makeRaw(termios& t) {
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | HUPCL);
    t.c_iflag &= ~static_cast<tcflag_t>(IGNPAR | IXON | IXOFF | ISTRIP);
    t.c_iflag |= INPCK | PARMRK;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

} // namespace

std::unique_ptr<LinuxSerialDevice> LinuxSerialDevice::open(const std::string& devicePath,
                                                           SerialProblem* problem,
                                                           const std::string& lockDir) {
    SerialProblem unused;
    SerialProblem& why = problem != nullptr ? *problem : unused;
    why = SerialProblem{};
    why.devicePath = devicePath;
    int fd = openDevice(devicePath);
    if (fd < 0) {
        describeOpenFailure(devicePath, errno, why);
        return nullptr;
    }
    std::unique_ptr<LinuxSerialDevice> device(new LinuxSerialDevice(fd));
    if (!device->lock(devicePath, lockDir, why))
        return nullptr;
    device->outputQueue_ = !isPtySlave(fd);
    termios t{};
    if (::tcgetattr(fd, &t) == 0) {
        for (const SpeedRow& row : kSpeeds) {
            if (row.speed == cfgetospeed(&t))
                device->bitRate_ = row.bitRate;
        }
        makeRaw(t);
        ::tcsetattr(fd, TCSANOW, &t);
    }
    return device;
}

LinuxSerialDevice::LinuxSerialDevice(int fd) : fd_(fd), owner_(::getpid()) {
    openDevices().insert(this);
}

LinuxSerialDevice::~LinuxSerialDevice() {
    closeDevice();
    openDevices().erase(this);
}

bool LinuxSerialDevice::lock(const std::string& devicePath, const std::string& lockDir,
                             SerialProblem& problem) {
    struct stat st {};
    // Only a terminal line is a port others may want (not /dev/null).
    if (::fstat(fd_, &st) != 0 || !S_ISCHR(st.st_mode) || !::isatty(fd_))
        return true;
    deviceNumber_ = st.st_rdev;
    for (const LinuxSerialDevice* other : openDevices())
        if (other != this && other->locked_ && other->deviceNumber_ == deviceNumber_ &&
            other->owner_ == owner_)
            return true;
    // flock first: between programs that use it, only one at a time
    // looks at (and clears) the lock file.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        setBusy(problem, deviceHolder(st.st_dev, st.st_ino, st.st_rdev));
        return false;
    }
    std::string lockFile = uucpLockFile(lockDir, devicePath);
    pid_t holder = 0;
    UucpLock taken = takeUucpLock(lockFile, deviceNumber_, holder);
    if (taken == UucpLock::Held) {
        setBusy(problem, holder);
        return false;
    }
    if (taken == UucpLock::Taken)
        lockFile_ = lockFile;
    locked_ = true;
    return true;
}

void LinuxSerialDevice::closeDevice() {
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
    if (!locked_)
        return;
    locked_ = false;
    // Another port of this program on the same device keeps it locked.
    for (LinuxSerialDevice* other : openDevices()) {
        if (other != this && other->fd_ >= 0 && other->deviceNumber_ == deviceNumber_ &&
            other->owner_ == owner_ && ::flock(other->fd_, LOCK_EX | LOCK_NB) == 0) {
            other->locked_ = true;
            other->lockFile_ = std::move(lockFile_);
            lockFile_.clear();
            return;
        }
    }
    if (!lockFile_.empty())
        dropUucpLock(lockFile_);
    lockFile_.clear();
}

SerialWaitSet LinuxSerialDevice::waitSet() const {
    SerialWaitSet set;
    if (!received_.empty())
        set.dataBuffered = true;
    if (gone_ || hangUpSeen_)
        return set;
    set.readFds.push_back(fd_);
    if (!transmit_.empty())
        set.writeFds.push_back(fd_);
    int queued = 0;
    if (outputQueue_ && ::ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0)
        set.drainNs = queued * BitsPerCharacter * NsPerSecond / bitRate_;
    return set;
}

void noteSerialEvents(const std::vector<pollfd>& fds) {
    for (const pollfd& p : fds) {
        if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0)
            continue;
        for (LinuxSerialDevice* device : openDevices())
            if (device->descriptor() == p.fd)
                device->noteHangUp();
    }
}

SerialWaitSet serialWaitSet() {
    SerialWaitSet all;
    for (const LinuxSerialDevice* device : openDevices()) {
        SerialWaitSet one = device->waitSet();
        all.dataBuffered = all.dataBuffered || one.dataBuffered;
        if (one.drainNs >= 0 && (all.drainNs < 0 || one.drainNs < all.drainNs))
            all.drainNs = one.drainNs;
        all.readFds.insert(all.readFds.end(), one.readFds.begin(), one.readFds.end());
        all.writeFds.insert(all.writeFds.end(), one.writeFds.begin(), one.writeFds.end());
    }
    return all;
}

bool LinuxSerialDevice::configure(int bitRate, LineFormat format) {
    if (gone_)
        return false;
    const SpeedRow* speed = nullptr;
    for (const SpeedRow& row : kSpeeds) {
        if (row.bitRate == bitRate)
            speed = &row;
    }
    termios t{};
    if (speed == nullptr || ::tcgetattr(fd_, &t) != 0)
        return false;
    makeRaw(t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
    t.c_cflag |= format == LineFormat::SevenEven ? (CS7 | PARENB) : CS8;
    if (::cfsetispeed(&t, speed->speed) != 0 || ::cfsetospeed(&t, speed->speed) != 0)
        return false;
    if (::tcsetattr(fd_, TCSANOW, &t) != 0)
        return false;
    bitRate_ = bitRate;
    return true;
}

void LinuxSerialDevice::markGone(int error) {
    gone_ = true;
    goneError_ = error;
    transmit_.clear();
    raw_.clear();
    // Unlocked now, not at exit: the device may come back under the same
    // name (an adapter plugged in again, a new pty) for another program.
    closeDevice();
}

void LinuxSerialDevice::readAhead() {
    if (gone_)
        return;
    // The link reads the line status several times a byte; a look within
    // half a character time (at most 0.1 ms) of an empty one cannot find a
    // new byte whole.
    std::int64_t now = monotonicNs();
    if (now < quietUntilNs_)
        return;
    // One chunk per look: a line that never pauses (a stuck modem, a
    // device that streams) must not keep a status poll from returning, and
    // the kernel holds the rest until the next look.
    char chunk[ReadChunk];
    int hangUpError = 0;
    for (;;) {
        ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0) {
            raw_.append(chunk, static_cast<std::size_t>(n));
            break;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            quietUntilNs_ =
                now + std::min(BitsPerCharacter / 2 * NsPerSecond / bitRate_, MaxQuietLookNs);
            hangUpSeen_ = false;
            break;
        }
        // A hung-up line reads as the end of the file.
        hangUpError = n == 0 ? EIO : errno;
        break;
    }
    std::size_t i = 0;
    while (i < raw_.size()) {
        auto c = static_cast<unsigned char>(raw_[i]);
        std::uint8_t byte = c;
        std::uint8_t errors = 0;
        if (c != MarkByte) {
            ++i;
        } else if (i + 1 >= raw_.size()) {
            break;
        } else if (static_cast<unsigned char>(raw_[i + 1]) == MarkByte) {
            i += 2;
        } else if (raw_[i + 1] == '\0') {
            if (i + 2 >= raw_.size())
                break;
            byte = static_cast<std::uint8_t>(raw_[i + 2]);
            errors = byte == 0 ? LsrFraming : LsrParity;
            i += 3;
        } else {
            ++i;
        }
        if (received_.size() < MaxReceivedBytes)
            received_.push_back({byte, errors});
        else
            overrun_ = true;
    }
    raw_.erase(0, i);
    if (hangUpError != 0)
        markGone(hangUpError);
}

void LinuxSerialDevice::flushTransmit() {
    while (!gone_ && !transmit_.empty()) {
        ssize_t n = ::write(fd_, transmit_.data(), transmit_.size());
        if (n > 0) {
            transmit_.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        markGone(n == 0 ? EIO : errno);
    }
}

std::uint8_t LinuxSerialDevice::lineStatus() {
    readAhead();
    flushTransmit();
    std::uint8_t status = 0;
    if (!received_.empty())
        status |= LsrDataReady | received_.front().errors;
    if (overrun_) {
        status |= LsrOverrun;
        overrun_ = false;
    }
    if (transmit_.empty()) {
        status |= LsrHoldingEmpty;
        int queued = 0;
        if (gone_ || !outputQueue_ || ::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued == 0)
            status |= LsrTransmitterEmpty;
    }
    return status;
}

std::uint8_t LinuxSerialDevice::readByte() {
    if (received_.empty())
        readAhead();
    if (received_.empty())
        return 0;
    std::uint8_t b = received_.front().byte;
    received_.pop_front();
    return b;
}

void LinuxSerialDevice::writeByte(std::uint8_t b) {
    if (gone_)
        return;
    if (transmit_.size() < MaxTransmitBytes)
        transmit_ += static_cast<char>(b);
    flushTransmit();
}

void LinuxSerialDevice::setModemControl(std::uint8_t mcr) {
    if (gone_ || !modemLines_)
        return;
    int bits = 0;
    if (::ioctl(fd_, TIOCMGET, &bits) != 0) {
        modemLines_ = errno != ENOTTY && errno != EINVAL;
        return;
    }
    bits = (mcr & McrDtr) ? (bits | TIOCM_DTR) : (bits & ~TIOCM_DTR);
    bits = (mcr & McrRts) ? (bits | TIOCM_RTS) : (bits & ~TIOCM_RTS);
    ::ioctl(fd_, TIOCMSET, &bits);
}

bool serialDeviceOpens(const std::string& devicePath) {
    int fd = openDevice(devicePath);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace vok
