// A serial device is held as Linux serial programs hold one: flock and a
// UUCP lock file, stale lock files cleared, a busy device named with its
// holder, a refused open with its reason, a device that goes away closed
// and unlocked at once. Other programs are child processes here.
#include "platform/linux_serial.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vok {
namespace {

namespace fs = std::filesystem;

// Builds the expected content of a lock file: the PID right-aligned in ten columns, then a
// newline. PID 1234 becomes six spaces, "1234" and the line end.
std::string lockText(pid_t pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return text;
}

// A file that cannot be opened reads as empty, so callers need no separate check for a missing
// one.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Takes the name from the kernel, which cuts it to 15 characters, so a long test binary name still
// matches what another process can read about this one.
std::string ownName() {
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// Another program: a child process named `name` that runs `setUp` and
// then waits until it is told to end.
class OtherProgram {
  public:
    // Two pipes keep parent and child in step: the child writes to `ready` once setUp has run,
    // then blocks on `hold`. When the constructor returns, the files and locks that setUp took are
    // therefore in place. If a pipe cannot be made, pid stays -1.
    OtherProgram(const char* name, const std::function<void()>& setUp) {
        int ready[2], hold[2];
        if (::pipe(ready) != 0 || ::pipe(hold) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_NAME, name);
            ::close(ready[0]);
            ::close(hold[1]);
            // Runs in the child alone. Descriptors opened here and not closed remain open, with
            // their locks, until the child ends.
            setUp();
            char c = 1;
            (void)!::write(ready[1], &c, 1);
            (void)!::read(hold[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        // Waits for the child's byte. A child that dies early closes its end of the pipe, so this
        // read returns instead of hanging.
        char c = 0;
        (void)!::read(ready[0], &c, 1);
        ::close(ready[0]);
        release_ = hold[1];
    }
    ~OtherProgram() { end(); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    // Closing the write end makes the child's read return at end of file; the child exits and
    // waitpid collects it, so its locks are gone on return. A process forked later inherits a copy
    // of that write end and keeps the child waiting while it lives. Of two OtherPrograms the later
    // one must therefore end first, as the reverse order of destruction ensures.
    void end() {
        // Makes a second call harmless, such as the destructor's after a test has ended the
        // program itself.
        if (release_ < 0)
            return;
        ::close(release_);
        release_ = -1;
        ::waitpid(pid, nullptr, 0);
    }
    pid_t pid = -1;

  private:
    // Write end of the pipe that holds the child; -1 when no child was started or it has been
    // ended.
    int release_ = -1;
};

// What an open by another program (a child, after `before`) reports.
SerialProblem openElsewhere(
    const std::string& path, const std::string& lockDir,
    const std::function<void()>& before = [] {}) {
    // The child fills in a SerialProblem in its own memory, so its fields travel back through this
    // pipe as text.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        // Must come before the open, since a caller may use it to give up the rights the open is
        // tested against.
        before();
        SerialProblem p;
        // The child leaves through _exit, which skips the destructor of `device`: the kernel
        // closes the descriptor, but no lock file is removed on that path.
        auto device = LinuxSerialDevice::open(path, &p, lockDir);
        std::ostringstream out;
        // An empty name is sent as "-". The reader splits at white space, so a missing field would
        // move the next one into its place.
        out << static_cast<int>(p.fault) << ' ' << p.error << ' ' << p.holderPid << ' '
            << (p.holderName.empty() ? "-" : p.holderName) << ' '
            << (p.accessGroup.empty() ? "-" : p.accessGroup);
        std::string text = out.str();
        (void)!::write(pipeFds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    char buffer[256] = {};
    std::size_t length = 0;
    ssize_t n = 0;
    // Reads until end of file, because the text may arrive in pieces. That end comes only when no
    // write end is left open, so the parent closed its own copy first.
    while ((n = ::read(pipeFds[0], buffer + length, sizeof buffer - 1 - length)) > 0)
        length += static_cast<std::size_t>(n);
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    std::istringstream in(std::string(buffer, length));
    // Stays 0 when the child ended without writing anything.
    int fault = 0;
    SerialProblem p;
    in >> fault >> p.error >> p.holderPid >> p.holderName >> p.accessGroup;
    p.fault = static_cast<SerialFault>(fault);
    if (p.holderName == "-")
        p.holderName.clear();
    if (p.accessGroup == "-")
        p.accessGroup.clear();
    return p;
}

// A pseudo-terminal plays the serial port: the test keeps the master side and opens the slave's
// path as the device. Lock files go to a temporary directory, away from those of real programs.
class SerialLockTest : public testing::Test {
  protected:
    void SetUp() override {
        // O_NOCTTY keeps the terminal from becoming the controlling one. The slave can be opened
        // only after grantpt and unlockpt.
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        // ptsname returns a static buffer that a later call may overwrite, so the path is copied
        // into a string.
        slavePath = ::ptsname(master);
        char pattern[] = "/tmp/vokpc-lock-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        lockDir = pattern;
        lockFile = uucpLockFile(lockDir, slavePath);
    }
    void TearDown() override {
        if (master >= 0)
            ::close(master);
        fs::remove_all(lockDir);
    }

    // Set back to -1 by a test that closes the master itself, so that TearDown does not close the
    // number again.
    int master = -1;
    std::string slavePath, lockDir, lockFile;
};

TEST_F(SerialLockTest, LockFilesAreNamedAfterTheDevice) {
    fs::create_symlink(slavePath, lockDir + "/ttyUSB0");
    // clang-format off
    struct Case { std::string device; std::string lock; };
    // The name is the path below /dev with slashes turned into underscores. A symbolic link is
    // followed first, so that both names of one device lead to the same lock. "/dev/pts/" has nine
    // characters, so substr(9) leaves the number.
    const Case cases[] = {
        {"/dev/ttyS0",         "/var/lock/LCK..ttyS0"},
        {"/dev/ttyUSB0",       "/var/lock/LCK..ttyUSB0"},
        {"/dev/pts/7",         "/var/lock/LCK..pts_7"},
        {lockDir + "/ttyUSB0", "/var/lock/LCK..pts_" + slavePath.substr(9)},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(uucpLockFile("/var/lock", c.device), c.lock) << c.device;
}

TEST_F(SerialLockTest, AnOpenPortIsLockedAndAnotherProgramIsToldWhoHoldsIt) {
    SerialProblem problem;
    auto device = LinuxSerialDevice::open(slavePath, &problem, lockDir);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(problem.fault, SerialFault::None);
    EXPECT_EQ(readFile(lockFile), lockText(::getpid())) << "ten characters and a newline";

    // Asked from a child, because a second open within this process would share the lock instead
    // of being refused.
    SerialProblem other = openElsewhere(slavePath, lockDir);
    EXPECT_EQ(other.fault, SerialFault::Busy);
    EXPECT_EQ(other.holderPid, ::getpid());
    EXPECT_EQ(other.holderName, ownName());

    // A program that keeps its lock files elsewhere meets the flock.
    other = openElsewhere(slavePath, lockDir + "/elsewhere");
    EXPECT_EQ(other.fault, SerialFault::Busy);
    EXPECT_EQ(other.holderPid, ::getpid()) << "found through /proc/locks";

    // Closing gives up both the lock file and the flock, so the next program gets in.
    device.reset();
    EXPECT_FALSE(fs::exists(lockFile));
    EXPECT_EQ(openElsewhere(slavePath, lockDir).fault, SerialFault::None);
}

// The locks belong to the process and not to a single port: the second open succeeds, and only the
// last close lets go.
TEST_F(SerialLockTest, TwoPortsOfThisProgramOnOneDeviceShareTheLock) {
    auto first = LinuxSerialDevice::open(slavePath, nullptr, lockDir);
    auto second = LinuxSerialDevice::open(slavePath, nullptr, lockDir);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first.reset();
    EXPECT_EQ(readFile(lockFile), lockText(::getpid())) << "the second port still holds it";
    EXPECT_EQ(openElsewhere(slavePath, lockDir + "/elsewhere").fault, SerialFault::Busy)
        << "and its flock";
    second.reset();
    EXPECT_FALSE(fs::exists(lockFile));
}

TEST_F(SerialLockTest, StaleLockFilesAreReplacedAndLiveHoldersRespected) {
    // Alive during the whole test but without the port open, which is what sets it apart from
    // `user` further down.
    OtherProgram sleeper("sleeper", [] {});
    // Ended and collected at once, so its PID no longer names a process.
    pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    pid_t zombie = ::fork(); // ended, not yet collected
    if (zombie == 0)
        ::_exit(0);
    // The state follows the bracketed name in the stat file, and Z marks a zombie. Ending takes a
    // moment, so this polls for about a second at most.
    for (int i = 0; i < 1000 && readFile("/proc/" + std::to_string(zombie) + "/stat").find(") Z") ==
                                    std::string::npos;
         ++i)
        ::usleep(1000);
    // The older lock file form: the raw bytes of an int and no text.
    int binaryPid = sleeper.pid;
    std::string binary(reinterpret_cast<const char*>(&binaryPid), sizeof binaryPid);

    // clang-format off
    // An old lock file is one written before its holder was killed and its
    // PID given to another process.
    struct Case { std::string content; bool old; bool opens; pid_t holder; const char* what; };
    // `holder` is the PID the refusal must report, 0 where none is known. A file that names no
    // process blocks the port at any age, because nothing shows that its holder has gone.
    const Case cases[] = {
        {lockText(ended),        false, true,  0,           "an ended process"},
        {lockText(zombie),       false, true,  0,           "a zombie"},
        {"  999999999\n",        false, true,  0,           "no such process"},
        {lockText(sleeper.pid),  false, false, sleeper.pid, "a live process"},
        {binary,                 false, false, sleeper.pid, "a live process, old binary form"},
        {"garbage\n",            false, false, 0,           "a lock file that names no process"},
        {lockText(sleeper.pid),  true,  true,  0,           "an old PID now of a process without the port"},
        {"garbage\n",            true,  false, 0,           "an old lock file that names no process"},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::ofstream(lockFile, std::ios::binary) << c.content;
        // One minute back is before `sleeper` was started, so the PID in the file must have
        // belonged to an earlier process.
        if (c.old)
            fs::last_write_time(lockFile,
                                fs::file_time_type::clock::now() - std::chrono::minutes(1));
        SerialProblem problem;
        auto device = LinuxSerialDevice::open(slavePath, &problem, lockDir);
        EXPECT_EQ(device != nullptr, c.opens) << c.what;
        if (c.opens) {
            EXPECT_EQ(readFile(lockFile), lockText(::getpid())) << c.what;
        } else {
            EXPECT_EQ(problem.fault, SerialFault::Busy) << c.what;
            EXPECT_EQ(problem.holderPid, c.holder) << c.what;
            EXPECT_EQ(problem.holderName, c.holder ? "sleeper" : "") << c.what;
            EXPECT_EQ(readFile(lockFile), c.content) << c.what << ": left alone";
            // A different lock directory takes the lock file out of the question, so only a flock
            // left over from the refused open could make this busy.
            EXPECT_EQ(openElsewhere(slavePath, lockDir + "/elsewhere").fault, SerialFault::None)
                << c.what << ": the refused open let its flock go";
        }
        // Closed before the file is removed, so each case starts without a lock of this process.
        device.reset();
        fs::remove(lockFile);
    }
    ::waitpid(zombie, nullptr, 0);

    // An old lock file stays while a program has the port open: the one
    // it names, or another one it may have handed the port to.
    const std::string port = slavePath;
    // Opens the port without taking a lock, so only its open descriptor shows that the port is in
    // use.
    OtherProgram user("user", [&port] { (void)!::open(port.c_str(), O_RDWR | O_NOCTTY); });
    // With `user` the file names the process that has the port; with `sleeper` it names one that
    // has not, yet the port is still in use and the file must stay.
    for (pid_t named : {user.pid, sleeper.pid}) {
        std::ofstream(lockFile, std::ios::binary) << lockText(named);
        fs::last_write_time(lockFile, fs::file_time_type::clock::now() - std::chrono::minutes(1));
        SerialProblem problem;
        EXPECT_EQ(LinuxSerialDevice::open(slavePath, &problem, lockDir), nullptr) << named;
        // The holder reported is the one the file names, even when another process has the port
        // open.
        EXPECT_EQ(problem.holderPid, named);
        EXPECT_EQ(readFile(lockFile), lockText(named));
    }
}

TEST_F(SerialLockTest, WithoutAUsableLockDirectoryFlockAloneGuards) {
    // One directory does not exist, and in the other no files can be created, not even by root.
    // The open must succeed in both cases.
    for (const char* dir : {"/nonexistent-vokpc-locks", "/proc"}) {
        SerialProblem problem;
        auto device = LinuxSerialDevice::open(slavePath, &problem, dir);
        ASSERT_NE(device, nullptr) << dir;
        SerialProblem other = openElsewhere(slavePath, dir);
        EXPECT_EQ(other.fault, SerialFault::Busy) << dir;
        EXPECT_EQ(other.holderPid, ::getpid()) << dir;
    }
}

TEST_F(SerialLockTest, AProgramThatOnlyFlocksTheDeviceIsNamed) {
    std::string path = slavePath;
    // A flock lasts as long as its open descriptor, so this one is held until the child ends.
    OtherProgram holder("holder", [path] {
        int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        ::flock(fd, LOCK_EX);
    });
    SerialProblem problem;
    EXPECT_EQ(LinuxSerialDevice::open(slavePath, &problem, lockDir), nullptr);
    EXPECT_EQ(problem.fault, SerialFault::Busy);
    EXPECT_EQ(problem.holderPid, holder.pid);
    EXPECT_EQ(problem.holderName, "holder");
    EXPECT_FALSE(fs::exists(lockFile)) << "no lock file is left by a refused open";
    // Waits for the child to be gone, so its flock cannot still refuse the open that follows.
    holder.end();
    EXPECT_NE(LinuxSerialDevice::open(slavePath, &problem, lockDir), nullptr);
}

// As root every device opens, so the refused user is a child that gives
// the rights up first.
TEST_F(SerialLockTest, APortTheUserMayNotOpenSaysSoAndNamesTheGroup) {
    const bool root = ::geteuid() == 0;
    auto asUser = [root] {
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups.
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(1);
    };
    // With no permission bits at all, even the owner of the device is refused unless it is root.
    ASSERT_EQ(::chmod(slavePath.c_str(), 0), 0);
    SerialProblem p = openElsewhere(slavePath, lockDir, asUser);
    EXPECT_EQ(p.fault, SerialFault::NoPermission);
    EXPECT_EQ(p.error, EACCES);
    EXPECT_EQ(p.accessGroup, "dialout") << "no group may open it: the usual one is named";

    const group* uucp = ::getgrnam("uucp");
    // Giving the device to another group needs root, and not every system has a group called uucp.
    if (root && uucp != nullptr) {
        ASSERT_EQ(::chown(slavePath.c_str(), 0, uucp->gr_gid), 0);
        ASSERT_EQ(::chmod(slavePath.c_str(), 0660), 0);
        p = openElsewhere(slavePath, lockDir, asUser);
        EXPECT_EQ(p.fault, SerialFault::NoPermission);
        EXPECT_EQ(p.accessGroup, "uucp") << "the device's own group";
    }
    EXPECT_FALSE(fs::exists(lockFile));
}

TEST_F(SerialLockTest, ADeviceThatGoesAwayIsClosedAndUnlockedAtOnce) {
    auto device = LinuxSerialDevice::open(slavePath, nullptr, lockDir);
    ASSERT_NE(device, nullptr);
    SerialWaitSet before = serialWaitSet();
    // The wait set covers the open devices of the whole process, so exactly one entry also shows
    // that no other port is still open.
    ASSERT_EQ(before.readFds.size(), 1u);
    ::close(master);
    master = -1;

    // A wait sees the hang-up; the device then leaves the wait set, so the
    // next wait sleeps instead of waking at once again and again.
    std::vector<pollfd> fds{{before.readFds[0], POLLIN, 0}};
    // Closing the master hangs up the slave. poll reports POLLHUP although only POLLIN was asked
    // for.
    ASSERT_EQ(::poll(fds.data(), fds.size(), 1000), 1);
    EXPECT_TRUE(fds[0].revents & POLLHUP);
    // Takes the descriptor out of the wait set but does not yet close the device or remove its
    // lock file.
    noteSerialEvents(fds);
    EXPECT_TRUE(serialWaitSet().readFds.empty());
    EXPECT_TRUE(fs::exists(lockFile)) << "nothing has been read yet";

    // Asking for the line status makes the device notice the loss. It then closes and unlocks
    // itself while the object lives on and keeps EIO as the reason.
    device->lineStatus();
    EXPECT_TRUE(device->gone());
    EXPECT_EQ(device->goneError(), EIO);
    EXPECT_FALSE(fs::exists(lockFile)) << "let go at once, not when the program ends";
    EXPECT_TRUE(serialWaitSet().readFds.empty());
}

} // namespace
} // namespace vok
