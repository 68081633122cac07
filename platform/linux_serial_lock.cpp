// UUCP lock files and the holders of a device, read from /proc.
#include "platform/linux_serial_lock.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace vok {

namespace {

// Old lock files hold the PID as a binary int of this size.
constexpr ssize_t BinaryPidBytes = 4;
constexpr std::size_t LockTextBytes = 16;
// How long a program may hold a lock file before it has the device open.
constexpr time_t LockSettleSeconds = 10;

// The PID a lock file names; 0 when it names none (empty, unreadable or
// not a number), -1 when there is no file.
pid_t lockFileOwner(const std::string& lockFile) {
    int fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? -1 : 0;
    char text[LockTextBytes] = {};
    ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n == BinaryPidBytes) {
        int binary = 0;
        std::memcpy(&binary, text, sizeof binary);
        return binary > 0 ? binary : 0;
    }
    if (n <= 0)
        return 0;
    char* end = nullptr;
    long pid = std::strtol(text, &end, 10);
    if (end == text || pid <= 0 || pid > INT_MAX)
        return 0;
    return static_cast<pid_t>(pid);
}

bool isNumber(const char* text) {
    if (*text == '\0')
        return false;
    for (; *text != '\0'; ++text)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

// The process that holds the flock on an inode, from /proc/locks.
pid_t flockHolder(dev_t fileSystem, ino_t inode) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, where;
        long pid = 0;
        fields >> number >> kind;
        if (kind != "FLOCK") // "->" marks a process still waiting for it
            continue;
        fields >> mode >> access >> pid >> where;
        unsigned major = 0, minor = 0;
        unsigned long node = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%lu", &major, &minor, &node) == 3 &&
            makedev(major, minor) == fileSystem && node == inode && pid != ::getpid())
            return static_cast<pid_t>(pid);
    }
    return 0;
}

enum class DeviceUse { Open, NotOpen, Unknown };

// Whether a process has the device open, from its descriptors; Unknown
// when they cannot be read (another user's process).
DeviceUse deviceUse(const std::string& pidText, dev_t device) {
    std::string fdDir = "/proc/" + pidText + "/fd";
    DIR* fds = ::opendir(fdDir.c_str());
    if (fds == nullptr)
        return DeviceUse::Unknown;
    DeviceUse use = DeviceUse::NotOpen;
    while (dirent* fd = ::readdir(fds)) {
        struct stat st {};
        std::string link = fdDir + "/" + fd->d_name;
        if (isNumber(fd->d_name) && ::stat(link.c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
            st.st_rdev == device) {
            use = DeviceUse::Open;
            break;
        }
    }
    ::closedir(fds);
    return use;
}

// A process with the device open, found through its descriptors.
pid_t openerOf(dev_t device) {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr)
        return 0;
    pid_t found = 0;
    while (dirent* entry = ::readdir(proc)) {
        if (!isNumber(entry->d_name) || std::atol(entry->d_name) == ::getpid())
            continue;
        if (deviceUse(entry->d_name, device) == DeviceUse::Open) {
            found = static_cast<pid_t>(std::atol(entry->d_name));
            break;
        }
    }
    ::closedir(proc);
    return found;
}

// A lock file whose PID was given to another process after its holder was
// killed: old enough that its holder had time to open the device, and
// neither the process it names nor any other has the device open. Kept
// when the named process cannot be looked into.
bool lockOutlivedItsHolder(const std::string& lockFile, pid_t owner, dev_t device) {
    struct stat st {};
    if (::stat(lockFile.c_str(), &st) != 0 || ::time(nullptr) - st.st_mtime < LockSettleSeconds)
        return false;
    return deviceUse(std::to_string(owner), device) == DeviceUse::NotOpen && openerOf(device) == 0;
}

} // namespace

std::string uucpLockFile(const std::string& lockDir, const std::string& devicePath) {
    std::string path = devicePath;
    if (char* real = ::realpath(devicePath.c_str(), nullptr)) {
        path = real;
        std::free(real);
    }
    // The name without its first directory (/dev/), the rest flattened.
    std::size_t cut = path.find('/', 1);
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    for (char& c : name)
        if (c == '/')
            c = '_';
    return lockDir + "/LCK.." + name;
}

UucpLock takeUucpLock(const std::string& lockFile, dev_t device, pid_t& holder) {
    holder = 0;
    // Written whole under a private name, then linked into place, so no
    // reader ever sees a lock file without its PID.
    std::string temporary = lockFile + "." + std::to_string(::getpid());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return UucpLock::Unavailable;
    char text[LockTextBytes];
    int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
    bool written = ::write(fd, text, static_cast<std::size_t>(length)) == length;
    written = ::close(fd) == 0 && written;
    UucpLock result = UucpLock::Unavailable;
    // One stale lock file is cleared out of the way; a second one in the
    // meantime belongs to a program that won the race.
    for (int attempt = 0; written && attempt < 2; ++attempt) {
        if (::link(temporary.c_str(), lockFile.c_str()) == 0) {
            result = UucpLock::Taken;
            break;
        }
        if (errno != EEXIST)
            break;
        pid_t owner = lockFileOwner(lockFile);
        if (owner == ::getpid()) {
            result = UucpLock::Taken;
            break;
        }
        if (owner == 0 || (owner > 0 && processRunning(owner) &&
                           !lockOutlivedItsHolder(lockFile, owner, device))) {
            holder = owner > 0 ? owner : 0;
            result = UucpLock::Held;
            break;
        }
        ::unlink(lockFile.c_str());
    }
    ::unlink(temporary.c_str());
    return result;
}

void dropUucpLock(const std::string& lockFile) {
    if (lockFileOwner(lockFile) == ::getpid())
        ::unlink(lockFile.c_str());
}

bool processRunning(pid_t pid) {
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno != EPERM))
        return false;
    // An ended process stays in the table until its parent collects it.
    std::ifstream status("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(status)), std::istreambuf_iterator<char>());
    std::size_t nameEnd = text.rfind(") ");
    if (nameEnd == std::string::npos || nameEnd + 2 >= text.size())
        return true;
    char state = text[nameEnd + 2];
    return state != 'Z' && state != 'X';
}

std::string processName(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

pid_t deviceHolder(dev_t fileSystem, ino_t inode, dev_t device) {
    // The taker of a flock may have ended and left it to a child.
    pid_t pid = flockHolder(fileSystem, inode);
    return pid != 0 && processRunning(pid) ? pid : openerOf(device);
}

} // namespace vok
